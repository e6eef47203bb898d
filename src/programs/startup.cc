#include "programs/startup.h"
#include "core/platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "files/file_entries.h"
#include "files/folder_catalogue.h"
#include "legacy/legacy_import.h"
#include "legacy/legacy_report.h"
#include "core/entry/setup.h"
#include "core/entry/starter_board.h"
#include "core/platform/crash.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/instance_lock.h"
#include "core/platform/log.h"
#include "core/platform/signals.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "session/string_table.h"
#include "users/first_user.h"

namespace tarq {

namespace {

// A new board listens for SSH callers here too (the sysop may set 0: off).
constexpr int kStarterSshPort = 2222;
// A fresh board serves its web terminal here.
constexpr int kStarterWebPort = 8023;

std::string absolute_folder(const std::string& dir) {
  std::string native = native_path(dir);
  if (native.empty()) return native;
  std::error_code ec;
  std::string abs = std::filesystem::absolute(native, ec).lexically_normal().string();
  if (ec) return native;
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  return abs;
}

int save_or_warn(const Config& c, FileVersion* written = nullptr) {
  int r = config_save(c, written);
  if (r != 0) fprintf(stderr, "Cannot write %s.\n", join_path(program_dir(), "TARQ.INI").c_str());
  return r;
}

// Takes the board folder for this server. False (after one line saying why)
// when another server runs on it or the lock file cannot be opened.
bool take_board(InstanceLock& lock) {
  make_folders(program_dir());
  const std::string path = join_path(program_dir(), kInstanceLockName);
  if (lock.acquire(path)) return true;
  if (lock.error()) {
    fprintf(stderr, "Cannot open %s; the server does not start.\n", path.c_str());
  } else {
    const std::string who = lock.holder().empty() ? "it is starting, board " + program_dir() : lock.holder();
    fprintf(stderr, "Another server is running on this board: %s. This one does not start.\n", who.c_str());
  }
  return false;
}

// Makes the folders and files that hold callers' data private to the
// board's user, as a board created now would have them (an older board, or
// one unpacked from elsewhere, may be readable by every local account), and
// logs what it changed.
void log_made_private(const Config& c) {
  PrivateCount total;
  std::string where;
  auto note = [&](const std::string& name, PrivateCount n) {
    if (n.folders + n.files == 0) return;
    total.folders += n.folders;
    total.files += n.files;
    where += (where.empty() ? "" : ", ") + name;
  };
  for (const std::string* folder : {&c.Data, &c.Database, &c.Temp, &c.Upload}) {
    if (!folder->empty()) note(*folder, make_private(*folder));  // a second pass over one folder finds nothing
  }
  for (const char* name : {"TARQ.INI", "TARQ.ERR", kInstanceLockName}) {
    std::string path = join_path(program_dir(), name);
    if (make_file_private(resolve_case(path).value_or(path))) note(path, {0, 1});
  }
  if (total.folders + total.files > 0) {
    log_line(0, "Made private to the board's user: %d folder%s and %d file%s in %s", total.folders,
             total.folders == 1 ? "" : "s", total.files, total.files == 1 ? "" : "s", where.c_str());
  }
}

// Prints the import's result (the summary line only for /IMPORT) and
// writes it to BBS.LOG.
void report_import(const LegacyImportResult& result, const std::string& folder, bool summary) {
  const std::string line = legacy_summary_line(result, folder);
  if (summary) fputs(line.c_str(), stdout);
  log_line(0, "%.*s", static_cast<int>(line.size() - 1), line.c_str());
  for (const std::string& note : legacy_note_lines(result)) {
    fputs(note.c_str(), stdout);
    log_line(0, "Legacy import: %.*s", static_cast<int>(note.size() - 1), note.c_str());
  }
  fflush(stdout);
}

}  // namespace

void apply_run_overrides(const Options& opts, Config& c) {
  if (opts.port >= 0) c.Port = opts.port;
  if (opts.nodes > 0) c.Nodes = opts.nodes;
}

int not_available(const char* what) {
  fprintf(stderr, "%s is not available in this build.\n", what);
  return 1;
}

std::optional<int> run_startup(int argc, char** argv, Options& opts, InstanceLock* server_lock) {
  // 1-2. Program directory, then the options (/DIR replaces it at once).
  const std::string exe_dir = get_program_dir();
  set_program_dir(exe_dir);
  opts = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (opts.usage) {
    fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opts.dir_given) set_program_dir(absolute_folder(opts.dir));

  // 3-5. Signals and the crash report, the lock, the clock. Whatever is
  // created from here on is private to the board's user.
  platform_init_signals();
  create_private_by_default();
  crash_install(program_dir());
  srand(static_cast<unsigned>(time(nullptr)));
  set_program_start_time(now_seconds());
  if (server_lock && !take_board(*server_lock)) return 1;

  // 6. Configuration; a first run writes a fresh TARQ.INI.
  Config c;
  FileVersion source;
  bool fresh_board = false;
  if (config_load(c, &source) != 0) {
    make_folders(program_dir());
    fresh_board = !detect_legacy_install(program_dir());
    if (!fresh_board) {
      printf("Importing Halvex files found in %s ...\n", program_dir().c_str());
      fflush(stdout);
      ensure_folders(c);
      file_lock_init(c.Data);
      log_set_folder(c.Data);
      report_import(legacy_import(program_dir(), true, c), program_dir(), false);
      ensure_folders(c);
    }
    if (fresh_board) {
      add_starter_sections(c);
      add_starter_doors(c, exe_dir);
      c.SSH.Port = kStarterSshPort;
      c.Web.Port = kStarterWebPort;  // the web terminal, on this machine only until Bind is changed
    }
    save_or_warn(c, &source);
  }
  file_lock_init(c.Data);
  log_set_folder(c.Data);
  log_set_limit(static_cast<int64_t>(c.LogLimitKB) * 1024);
  log_made_private(c);

  // 7. The import action.
  if (opts.import) {
    const std::string folder = absolute_folder(opts.import_folder);
    if (!is_directory(folder)) {
      fprintf(stderr, "No folder %s; nothing was imported.\n", folder.c_str());
      return 1;
    }
    ensure_folders(c);
    // Into a new folder: the starter board first, so that the screens and
    // menus the installation lacks are there; its own files replace those
    // of the same names.
    if (fresh_board) install_starter_board(c);
    LegacyImportResult imported = legacy_import(folder, true, c);
    ensure_folders(c);  // the folders of the file bases just imported
    // The bases' conference numbers as the next start would give them, so
    // that a second import leaves the same TARQ.INI as the first.
    number_qwk_conferences(c);
    if (save_or_warn(c) != 0) return 1;
    report_import(imported, folder, true);
    return 0;
  }

  // 8-9. Command-line overrides for this run, then the folders.
  const Config as_in_file = c;
  apply_run_overrides(opts, c);
  ensure_folders(c);
  file_lock_init(c.Data);
  if (fresh_board) {
    if (install_starter_board(c) < 0) {
      fprintf(stderr, "The starter board was not installed; the board has no menus yet.\n");
    }
  }

  // 10. The first account and the QWK conference numbers.
  bool numbered = number_qwk_conferences(c);
  if (numbered) {
    // The file keeps its own port and channel count, not this run's.
    Config numbered_file = c;
    numbered_file.Port = as_in_file.Port;
    numbered_file.Nodes = as_in_file.Nodes;
    save_or_warn(numbered_file, &source);
  }
  config_publish(c, source);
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
