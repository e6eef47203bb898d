#include "core/platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {
std::mutex g_folder_mutex;
std::string g_folder;
constexpr size_t kMaxLogText = 1023;
}  // namespace

void log_set_folder(const std::string& data_folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_folder = data_folder;
}

void log_text(int channel, const std::string& text) {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    folder = g_folder;
  }
  std::string body = text.substr(0, kMaxLogText);
  // A line break inside the text would forge a second log line.
  for (char& c : body) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string line = date_time_iso(now_seconds()) + format(" [%02d] ", channel) + body + "\r\n";
  FileLockGuard guard;
  std::string path = resolve_case(join_path(folder, "BBS.LOG")).value_or(join_path(folder, "BBS.LOG"));
  append_file(path, line);
}

void log_line(int channel, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kMaxLogText, fmt, ap);
  va_end(ap);
  log_text(channel, text);
}

}  // namespace tarq
