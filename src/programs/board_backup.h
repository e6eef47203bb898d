#pragma once

#include <string>

namespace tarq {

// What a backup copied.
struct BackupResult {
  int stores = 0;  // record stores, each copied whole under its own lock
  int files = 0;   // every file copied, the stores' files included
  int failed = 0;  // files that could not be copied (named on stderr)
};

// Copies the board (the program folder and the configured folders that lie
// outside it) into `destination`, a folder that must not exist yet, while a
// server may run on the board. Each record store's files are copied under
// that store's lock, after a pack left half done is settled, so each store
// is whole; USERS.DAT under its own lock; every other file under the general
// lock. The stores are each consistent on their own, not one moment of the
// whole board. Left out: the Temp folder, the server's lock files and a
// pack's temporary files. The copies keep their modes (private files stay
// private). -1 when the destination exists or cannot be created.
int backup_board(const std::string& destination, BackupResult& result);

}  // namespace tarq
