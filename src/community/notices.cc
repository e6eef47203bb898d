#include "community/notices.h"

#include <cstdarg>
#include <cstdio>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/text_codes.h"
#include "session/line_input.h"
#include "session/output.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {

std::string notice_file_path(int user) {
  return join_path(join_path(cfg().Data, "ONELINE"), std::to_string(user) + ".TXT");
}

void forget_user_notices(int user) {
  if (user <= 0) return;
  FileLockGuard lock;
  if (auto path = resolve_case(notice_file_path(user))) file_delete(*path);
}

int send_notice_text(int user, std::string_view text) {
  if (user <= 0) return -1;
  std::string line(text.substr(0, kMessageTextMax));
  // A line break inside would split one notice into several kept lines.
  for (char& ch : line)
    if (ch == '\n' || ch == '\r') ch = ' ';
  int channel = find_user_channel(user);
  if (channel >= 0) {
    post_message_text(channel, kMessageNotice, 0, line);
    return 0;
  }
  // Kept notices are shown with text codes expanded (a sysop may write them
  // by hand); a '%' that came in the notice shows as itself, as it does
  // when the notice is delivered at once.
  std::string kept;
  for (char ch : line) {
    if (ch == '%') kept += '%';
    kept += ch;
  }
  FileLockGuard lock;
  std::string folder = join_path(cfg().Data, "ONELINE");
  if (!make_folders(folder)) return -1;
  std::string path = notice_file_path(user);
  if (auto existing = resolve_case(path)) path = *existing;
  return append_file(path, kept + "\r\n");
}

std::string notice_safe_text(std::string_view text) {
  std::string safe;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // A colour code goes with its colour character.
    if (byte == static_cast<unsigned char>(kHeart)) ++i;
    else if (byte >= 32 && byte != 127) safe += text[i];
  }
  return safe;
}

int send_caller_notice(std::string_view from, int to, std::string_view text) {
  return send_notice_text(to, "\0036Notice from " + notice_safe_text(from) + ":\0030 " + notice_safe_text(text));
}

void notice_dialogue(Context& c) {
  put_text(c, expand_codes(c, "\n%pSend a notice to (handle or #): ", {}));
  std::string name;
  input_line_empty(c, name, 40, 0);
  if (trim(name).empty()) return;
  const int to = find_user(name);
  if (to <= 0) {
    put_text(c, "\0036No such user.\0030\n");
    return;
  }
  put_text(c, expand_codes(c, "%pNotice: ", {}));
  std::string text;
  input_line_empty(c, text, kNoticeTextMax, 0);
  if (trim(text).empty()) return;
  const bool online = find_user_channel(to) >= 0;
  if (send_caller_notice(c.user.handle, to, trim(text)) != 0) {
    put_text(c, "\0036The notice could not be sent.\0030\n");
  } else {
    put_text(c, online ? "\0033Notice sent.\0030\n" : "\0033Notice kept for the next call.\0030\n");
  }
}

int send_notice(int user, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kMessageTextMax, fmt, ap);
  va_end(ap);
  return send_notice_text(user, text);
}

void show_notices(Context& context) {
  std::string text;
  bool found = false;
  {
    // Read and delete in one step, so a notice appended in between is not lost.
    FileLockGuard lock;
    if (auto path = resolve_case(notice_file_path(context.user.number))) {
      if (auto content = read_whole_file(*path)) {
        text = std::move(*content);
        found = true;
        file_delete(*path);
      }
    }
  }
  if (found) {
    newline(context);
    std::string_view rest = text;
    while (!rest.empty() && !context.output.aborted) {
      size_t end = rest.find('\n');
      std::string_view line = trim_right(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      put_text_unless_aborted(context, expand_codes(context, line, {}) + "\n");
    }
  }
  show_messages(context);
}

}  // namespace tarq
