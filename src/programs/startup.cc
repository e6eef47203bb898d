#include "programs/startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "files/file_entries.h"
#include "files/folder_catalogue.h"
#include "core/entry/setup.h"
#include "core/entry/starter_board.h"
#include "core/platform/crash.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/signals.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "session/string_table.h"
#include "users/first_user.h"

namespace tarq {

namespace {

std::string absolute_folder(const std::string& dir) {
  std::string native = native_path(dir);
  if (native.empty()) return native;
  std::error_code ec;
  std::string abs = std::filesystem::absolute(native, ec).lexically_normal().string();
  if (ec) return native;
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  return abs;
}

int save_or_warn(const Config& c) {
  int r = config_save(c);
  if (r != 0) fprintf(stderr, "Cannot write %s.\n", join_path(program_dir(), "TARQ.INI").c_str());
  return r;
}

}  // namespace

int not_available(const char* what) {
  fprintf(stderr, "%s is not available in this build.\n", what);
  return 1;
}

std::optional<int> run_startup(int argc, char** argv, Options& opts) {
  // 1-2. Program directory, then the options (/DIR replaces it at once).
  const std::string exe_dir = get_program_dir();
  set_program_dir(exe_dir);
  opts = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (opts.usage) {
    fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opts.dir_given) set_program_dir(absolute_folder(opts.dir));

  // 3-5. Signals and the crash report, the lock, the clock.
  platform_init_signals();
  crash_install(program_dir());
  srand(static_cast<unsigned>(time(nullptr)));
  set_program_start_time(now_seconds());

  // 6. Configuration; a first run writes a fresh TARQ.INI.
  Config c;
  bool fresh_board = false;
  if (config_load(c) != 0) {
    make_folders(program_dir());
    fresh_board = !detect_legacy_install(program_dir());
    if (!fresh_board) {
      printf("Halvex files found in %s; the legacy import is not available in this build.\n",
             program_dir().c_str());
    }
    save_or_warn(c);
  }
  file_lock_init(c.Data);
  log_set_folder(c.Data);

  // 7. The import action.
  if (opts.import) {
    ensure_folders(c);
    return not_available("The legacy import");
  }

  // 8-9. Command-line overrides for this run, then the folders.
  if (opts.port >= 0) c.Port = opts.port;
  if (opts.nodes > 0) c.Nodes = opts.nodes;
  ensure_folders(c);
  file_lock_init(c.Data);
  if (fresh_board) {
    if (install_starter_board(c) < 0) {
      fprintf(stderr, "The starter board was not installed; the board has no menus yet.\n");
    }
  }

  // 10. The first account and the QWK conference numbers.
  bool numbered = number_qwk_conferences(c);
  config_publish(c);
  if (numbered) save_or_warn(cfg());
  if (fresh_board) {
    // The starter file area's files get their catalogue entries.
    for (int b : file_bases()) catalogue_base_folder(b, cfg().SysOp.empty() ? "SysOp" : cfg().SysOp, 1);
  }
  ensure_first_user();

  // 11. The string tables.
  load_string_tables();
  return std::nullopt;
}

}  // namespace tarq
