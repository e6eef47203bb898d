#include "core/platform/log.h"
#include "core/platform/clock.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {
std::mutex g_folder_mutex;
std::string g_folder;
int64_t g_limit = kDefaultLogLimit;
constexpr size_t kMaxLogText = 1023;
// Below this a limit would rotate on nearly every line.
constexpr int64_t kSmallestLogLimit = 4096;
}  // namespace

void log_set_folder(const std::string& data_folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_folder = data_folder;
}

void log_set_limit(int64_t bytes) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_limit = bytes > 0 ? std::max(bytes, kSmallestLogLimit) : kDefaultLogLimit;
}

void log_text(int channel, const std::string& text) {
  std::string folder;
  int64_t limit;
  {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    folder = g_folder;
    limit = g_limit;
  }
  // Control bytes are written as "\xNN": a line break would forge a second
  // line, and an escape or a C1 byte (0x80-0x9F, which terminals reading the
  // file as Latin-1 take for controls) would act on whoever views the log.
  std::string body;
  body.reserve(std::min(text.size(), kMaxLogText));
  for (char ch : std::string_view(text).substr(0, kMaxLogText)) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) {
      body += format("\\x%02X", b);
    } else {
      body += ch;
    }
  }
  std::string line = date_time_iso(now_seconds()) + format(" [%02d] ", channel) + body + "\r\n";
  FileLockGuard guard;
  std::string path = resolve_case(join_path(folder, "BBS.LOG")).value_or(join_path(folder, "BBS.LOG"));
  if (append_file(path, line) != 0) return;
  // Under the file lock, so one writer (of any process) moves the log and
  // the others append to the new one.
  if (file_length(path) > limit) {
    std::string old = join_path(folder, "BBS.OLD");
    file_replace(path, resolve_case(old).value_or(old));
  }
}

void log_line(int channel, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(kMaxLogText, fmt, ap);
  va_end(ap);
  log_text(channel, text);
}

}  // namespace tarq
