#include "irc/irc_names.h"

#include <algorithm>
#include <string_view>

#include "core/util/strings.h"

namespace tarq {

namespace {

bool is_special(char c) { return std::string_view("[]\\`_^{|}").find(c) != std::string_view::npos; }
bool nick_first(char c) { return is_ascii_letter(c) || is_special(c); }
bool nick_rest(char c) { return nick_first(c) || is_ascii_digit(c) || c == '-'; }

}  // namespace

std::string propose_nickname(std::string_view handle) {
  std::string nick;
  for (char c : handle) {
    if (nick.size() >= kProposedNickMax) break;
    if (is_ascii_letter(c) || is_ascii_digit(c) || std::string_view("_-[]{}").find(c) != std::string_view::npos) nick += c;
  }
  return nick.empty() ? "tarquser" : nick;
}

bool valid_nickname(std::string_view nick) {
  if (nick.empty() || nick.size() > kNicknameMax || !nick_first(nick[0])) return false;
  for (char c : nick.substr(1))
    if (!nick_rest(c)) return false;
  return true;
}

std::string next_nickname(std::string_view nick, int reply, int attempt, size_t limit) {
  limit = std::clamp<size_t>(limit, 2, kNicknameMax);
  if (reply == 432 || !valid_nickname(nick) || nick.size() > limit) {
    std::string base;
    for (char c : nick)
      if (base.size() < limit && (base.empty() ? nick_first(c) : nick_rest(c))) base += c;
    if (base.empty()) base = std::string("tarquser").substr(0, limit);
    if (base != nick) return base;
  }
  // Taken: one more "_" while there is room, then the attempt's digit last.
  std::string name(nick);
  if (name.size() < limit) return name + "_";
  const char digit = static_cast<char>('0' + attempt % 10);
  name.back() = digit;
  if (name == nick) name.back() = digit == '9' ? '0' : static_cast<char>(digit + 1);
  return name;
}

}  // namespace tarq
