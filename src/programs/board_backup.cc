#include "programs/board_backup.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "store/record_store.h"
#include "programs/startup.h"
#include "store/store_files.h"
#include "users/user_db.h"

namespace tarq {

namespace {

// The extensions of a store's own files; a pack's .TMP files and its marker
// are settled before the copy and never copied.
bool is_store_part(const std::string& ext) {
  return equals_nocase(ext, "IDX") || equals_nocase(ext, "BIN") || equals_nocase(ext, "PTR") ||
         equals_nocase(ext, "SEQ");
}

bool is_scratch(const std::string& name) {
  const std::string upper = to_upper(name);
  if (upper == "TARQ.LCK" || upper == to_upper(kInstanceLockName)) return true;
  auto ends = [&](const char* tail) {
    const std::string t(tail);
    return upper.size() >= t.size() && upper.compare(upper.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".TMP") || ends(".PAK");
}

struct Copier {
  std::string board;
  std::string destination;
  // Folders are told apart by device and inode, so that a configured path
  // spelt another way ("./DB", "DB/") is still the same folder.
  using FolderId = std::pair<uint64_t, uint64_t>;  // also a file's identity
  std::set<FolderId> skipped;  // Temp, and the destination itself
  std::set<FolderId> done;     // folders already walked
  FolderId database{};
  BackupResult& result;

  static FolderId id_of(const std::string& path) {
    const FileVersion v = file_version(path);
    return {v.device, v.inode};
  }

  // Where a board path lands in the copy: below the board folder it keeps its
  // place; a configured folder outside it goes under "outside/" with its
  // full path, and the sysop puts it back by hand.
  std::string target_of(const std::string& path) const {
    if (path == board) return destination;
    if (path.size() > board.size() && path.compare(0, board.size(), board) == 0 && path[board.size()] == '/') {
      return join_path(destination, path.substr(board.size() + 1));
    }
    return join_path(join_path(destination, "outside"), path.substr(1));
  }

  void copy_one(const std::string& from) {
    const std::string to = target_of(from);
    const size_t slash = to.rfind('/');
    make_folders(to.substr(0, slash));
    if (copy_file(from, to) != 0) {
      fprintf(stderr, "Cannot copy %s\n", from.c_str());
      ++result.failed;
      return;
    }
    ++result.files;
  }

  void walk(const std::string& folder) {
    const FolderId id = id_of(folder);
    if (skipped.count(id) || !done.insert(id).second) return;
    make_folders(target_of(folder));
    const std::vector<DirEntry> entries = list_folder(folder);
    // The stores of this folder: each stem with an index file.
    std::set<std::string> stems;
    for (const DirEntry& e : entries) {
      const size_t dot = e.name.rfind('.');
      if (!e.is_folder && dot != std::string::npos && equals_nocase(e.name.substr(dot + 1), "IDX")) {
        stems.insert(to_upper(e.name.substr(0, dot)));
      }
    }
    for (const std::string& stem : stems) {
      // The name the server gives this store, so that the lock is the one
      // it takes: a base's bare name in the Database folder, else the path.
      const std::string name = id == database ? stem : join_path(folder, stem);
      StoreLock lock(name);
      store_settle(name);
      for (const DirEntry& e : list_folder(folder)) {
        const size_t dot = e.name.rfind('.');
        if (e.is_folder || dot == std::string::npos) continue;
        if (to_upper(e.name.substr(0, dot)) == stem && is_store_part(e.name.substr(dot + 1))) {
          copy_one(join_path(folder, e.name));
        }
      }
      ++result.stores;
    }
    const FolderId users = id_of(users_file_path());
    for (const DirEntry& e : entries) {
      const std::string path = join_path(folder, e.name);
      if (e.is_folder) {
        walk(path);
        continue;
      }
      if (is_scratch(e.name)) continue;
      const size_t dot = e.name.rfind('.');
      if (dot != std::string::npos && stems.count(to_upper(e.name.substr(0, dot))) &&
          is_store_part(e.name.substr(dot + 1))) {
        continue;  // copied with its store above
      }
      if (id_of(path) == users) {
        UsersLock lock;
        copy_one(path);
      } else {
        FileLockGuard lock;
        copy_one(path);
      }
    }
  }
};

}  // namespace

int backup_board(const std::string& destination, BackupResult& result) {
  if (destination.empty() || is_directory(destination) || file_exists(destination)) return -1;
  if (!make_folders(destination)) return -1;
  const Config& c = cfg();
  Copier copier{program_dir(), destination, {}, {}, Copier::id_of(c.Database), result};
  if (!c.Temp.empty() && is_directory(c.Temp)) copier.skipped.insert(Copier::id_of(c.Temp));
  copier.skipped.insert(Copier::id_of(destination));
  copier.walk(program_dir());
  // Configured folders outside the board folder (an absolute Data or
  // Database path, a file base's folder).
  std::vector<std::string> folders = {c.Main, c.Scripts, c.Data, c.Text, c.Database, c.Upload, c.Doors};
  for (const BaseDef& b : c.Bases) folders.push_back(b.Path);
  for (const std::string& folder : folders) {
    if (!folder.empty() && is_directory(folder)) copier.walk(folder);
  }
  return 0;
}

}  // namespace tarq
