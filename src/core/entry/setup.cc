#include "core/entry/setup.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

void ensure_folders(const Config& c) {
  for (const std::string* folder : {&c.Data, &c.Text, &c.Scripts, &c.Temp, &c.Database, &c.Upload, &c.Doors}) {
    if (!folder->empty()) make_folders(*folder);
  }
  for (const BaseDef& base : c.Bases) {
    if (!base.Path.empty()) make_folders(base.Path);
  }
}

bool runs_console_editor(const Options& opts) {
  return !opts.usage && !opts.import && !opts.qnet && !opts.pyrlmesh && !opts.backup;
}

bool detect_legacy_install(const std::string& folder) {
  for (const char* name : {"MAIN.FB", "DATABASE.CFG", "DEFAULT.S"}) {
    if (resolve_case(join_path(folder, name))) return true;
  }
  return false;
}

void console_progress(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stdout, fmt, ap);
  va_end(ap);
  fputc('\n', stdout);
  fflush(stdout);
}

namespace {
std::atomic<int64_t> g_start_time{0};
}

void set_program_start_time(int64_t t) { g_start_time.store(t); }
int64_t program_start_time() { return g_start_time.load(); }

}  // namespace tarq
