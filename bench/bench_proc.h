// What /proc tells of a server process under load: its CPU and its memory.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/platform/fs.h"

namespace tarq::bench {

// A "Key:" field of /proc/PID/status in kB (VmRSS, VmHWM ...); -1 when absent.
inline long proc_status_kb(pid_t pid, const std::string& key) {
  std::optional<std::string> text = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  if (!text) return -1;
  const size_t at = text->find(key + ":");
  if (at == std::string::npos) return -1;
  return atol(text->c_str() + at + key.size() + 1);
}

// utime + stime of every thread of the process, in clock ticks; -1 when it
// cannot be read.
inline long proc_cpu_ticks(pid_t pid) {
  std::optional<std::string> text = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return -1;
  // The name may hold spaces: fields count from the last ')'. State is field
  // 3, utime 14 and stime 15.
  size_t at = text->rfind(')');
  if (at == std::string::npos) return -1;
  long utime = -1;
  for (int field = 3; field <= 15; ++field) {
    at = text->find(' ', at + 1);
    if (at == std::string::npos) return -1;
    if (field == 14) utime = atol(text->c_str() + at + 1);
    if (field == 15) return utime + atol(text->c_str() + at + 1);
  }
  return -1;
}

}  // namespace tarq::bench
