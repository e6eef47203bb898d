#include "texts/sysop_menu.h"

#include <optional>

#include "console/config_editor.h"
#include "console/user_editor.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/clean_databases.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"

namespace tarq {

namespace {

constexpr int kBroadcastMax = 70;

// The tail of one file cut to start at a line feed when it was cut at all.
std::string tail_from_line(const std::string& path, int64_t bytes) {
  bool whole = false;
  std::optional<std::string> text = read_file_tail(path, bytes, &whole);
  if (!text) return {};
  if (whole) return *text;
  size_t lf = text->find('\n');
  return lf == std::string::npos ? *text : text->substr(lf);
}

void run_command(Context& c, const char* command) {
  if (auto run = services().run_command) run(c, command);
}

void broadcast(Context& c) {
  put_text(c, "Message: ");
  std::string text;
  input_line_empty(c, text, kBroadcastMax, 0);
  if (text.empty()) return;
  for (int ch = 0; ch <= cfg().Nodes && ch <= kMaxChannel; ++ch) {
    if (ch == c.channel || !channel_occupied(ch)) continue;
    post_message(ch, kMessageNotice, 0, "\0036Broadcast from %s: \0030%s", c.user.handle.c_str(), text.c_str());
  }
}

void disconnect(Context& c) {
  put_text(c, "Channel: ");
  std::string text;
  input_line_empty(c, text, 3, kInputDigits);
  const int ch = parse_int(text);
  if (ch < 1 || ch > cfg().Nodes || ch > kMaxChannel || ch == c.channel || !channel_occupied(ch)) return;
  if (Context* other = channel_context(ch)) request_logoff(*other, kLogoffBySysop);
}

void configuration(Context& c) {
  // As the kconfig command: remote editing only when the board allows it.
  if (c.local == 0 && !cfg().AllowRemoteSysop) {
    put_text(c, "\nThe configuration editor is available only at the console.\n");
    return;
  }
  config_editor(c);
}

void show_log(Context& c) {
  const std::string text = log_tail(cfg().Data);
  c.output.aborted = 0;
  put_text(c, text);
  c.output.aborted = 0;
}

}  // namespace

std::string log_tail(const std::string& data_folder, int64_t bytes) {
  const std::string log = join_path(data_folder, "BBS.LOG");
  std::string text = tail_from_line(log, bytes);
  const int64_t length = file_length(log);
  // Just after the log turned over, the lines before it are in BBS.OLD.
  if (length >= 0 && length < bytes) {
    std::string older = tail_from_line(join_path(data_folder, "BBS.OLD"), bytes - length);
    if (!older.empty() && older.back() != '\n') older += '\n';
    text = older + text;
  }
  return text;
}

void sysop_commands(Context& c) {
  if (!is_sysop_level(c.user.security_level)) return;
  for (;;) {
    put_textf(c, "\n\0034 SysOp Commands \0030\n");
    put_textf(c, "\0032U\0031) User editor        \0032W\0031) Who's online\n");
    put_textf(c, "\0032B\0031) Broadcast message  \0032K\0031) Disconnect a channel\n");
    put_textf(c, "\0032V\0031) Configuration      \0032M\0031) Run database maintenance\n");
    put_textf(c, "\0032E\0031) Edit a text file   \0032L\0031) View today's log\n");
    put_textf(c, "\0032Q\0031) Quit\0030\n: ");
    switch (get_hotkey(c, "UWBKVMELQ\r")) {
      case 'U': user_editor(c, 1); break;
      case 'W': run_command(c, "who"); break;
      case 'B': newline(c); broadcast(c); break;
      case 'K': newline(c); disconnect(c); break;
      case 'V': configuration(c); break;
      case 'M':
        put_text(c, "\nWorking...\n");
        flush_output(c);
        clean_databases();
        put_text(c, "Done.\n");
        break;
      case 'E': run_command(c, "editfile"); break;
      case 'L': newline(c); show_log(c); break;
      default: return;
    }
  }
}

}  // namespace tarq
