#include "community/time_bank.h"

#include <algorithm>
#include <string>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/time_limits.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

int ask_amount(Context& c, int number, std::string_view prompt) {
  show_string(c, number, prompt);
  std::string answer;
  input_line_empty(c, answer, 4, kInputDigits);
  return parse_int(trim(answer));
}

}  // namespace

int time_bank_deposit_limit(int max_bank, int banked, int minutes_left) {
  return std::max(0, std::min(max_bank - banked, minutes_left - 1));
}

void time_bank_menu(Context& c) {
  if (cfg().MaxTimeBank <= 0) {
    put_text(c, "\0036The time bank is not enabled.\0030\n");
    return;
  }
  while (!c.hung_up) {
    const int banked = c.user.time_bank;
    const int most = time_bank_deposit_limit(cfg().MaxTimeBank, banked, time_left(c));
    show_string(c, 242, "\0035You have %s deposited.", {std::to_string(banked)});
    show_string(c, 243, "\0036You may deposit up to %s minutes.", {std::to_string(most)});
    show_string(c, 244, "\0037You may withdraw up to %s minutes.", {std::to_string(banked)});
    show_string(c, 245, "\n%pD)eposit W)ithdraw Q)uit: <");
    const int key = get_hotkey(c, "DWQ\r");
    if (key == 'D') {
      const int amount = ask_amount(c, 246, "%pAmount to deposit? Q)uit: <");
      if (amount < 1 || amount > most) continue;
      c.user.time_bank += amount;
      c.extra_minutes -= amount;
      show_string(c, 247, "\0037%s minutes deposited.", {std::to_string(amount)});
    } else if (key == 'W') {
      const int amount = ask_amount(c, 248, "%pAmount to withdraw? Q)uit: <");
      if (amount < 1 || amount > c.user.time_bank) continue;
      c.user.time_bank -= amount;
      c.extra_minutes += amount;
      show_string(c, 249, "\0036%s minutes withdrawn.", {std::to_string(amount)});
    } else {
      return;
    }
    save_session_user(c);
  }
}

}  // namespace tarq
