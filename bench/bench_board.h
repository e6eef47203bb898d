// A throw-away board for a benchmark: a temporary folder with the board's
// sub-folders, a configuration naming them, the file locks and the log in
// its Data folder. The folder is removed when the benchmark program ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"

namespace tarq::bench {

// Sets up the folder named after `name` (/tmp/tarq-<name>-XXXXXX) and fills
// `c` with defaults and its paths; the caller may change more and then calls
// publish_bench_board. Returns the folder.
inline std::string make_bench_board(const char* name, Config& c) {
  static std::string dir;  // one board per program: removed at its exit
  std::string templ = std::string("/tmp/tarq-") + name + "-XXXXXX";
  if (!mkdtemp(templ.data())) std::abort();
  dir = templ;
  for (const char* sub : {"data", "db", "main", "text", "upload", "temp"})
    std::filesystem::create_directory(dir + "/" + sub);
  config_set_defaults(c);
  c.Data = dir + "/data";
  c.Database = dir + "/db";
  c.Main = dir + "/main";
  c.Text = dir + "/text";
  c.Upload = dir + "/upload";
  c.Temp = dir + "/temp";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return dir;
}

inline void publish_bench_board(const Config& c) {
  config_publish(c);
  file_lock_init(c.Data);
  log_set_folder(c.Data);
}

}  // namespace tarq::bench
