#include "community/notices.h"

#include <cstdarg>
#include <cstdio>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/text_codes.h"
#include "session/output.h"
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
  FileLockGuard lock;
  std::string folder = join_path(cfg().Data, "ONELINE");
  if (!make_folders(folder)) return -1;
  std::string path = notice_file_path(user);
  if (auto existing = resolve_case(path)) path = *existing;
  return append_file(path, line + "\r\n");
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
