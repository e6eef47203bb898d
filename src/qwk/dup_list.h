#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarq {

// A duplicate list: the hashes of messages already imported, so a packet
// uploaded or fetched again posts nothing twice. The text file NAME.DUP in
// the QNET folder under Data, one "%08x" hash a line, oldest first; at most
// kDupListKeep are kept.
//
// Two imports may run at once (a caller's telnet upload beside the FTP
// server): each hash is appended to the file as soon as its message is
// stored, under the file lock, so neither loses the other's entries and a
// retry after an interrupted import finds what was already posted. The
// trim to kDupListKeep re-reads the file under the lock.
inline constexpr size_t kDupListKeep = 20000;

struct DupList {
  std::string path;
  std::unordered_set<uint32_t> known;
  size_t lines_on_disk = 0;
};

// The path of list `name` ("REPLIES", a network's Name); its folder is
// created when missing.
std::string dup_list_path(const std::string& name);

// Reads the list whole (an empty list when the file is missing).
DupList load_dup_list(const std::string& name);

// 1 when the hash is listed already; otherwise adds it (in memory) and
// returns 0.
int dup_check_add(DupList& list, uint32_t hash);

// Forgets a hash dup_check_add added when its message was not stored after
// all, so a later import may still bring it.
void dup_forget(DupList& list, uint32_t hash);

// Records on disk that a message with this hash was stored. 0 or -1.
int dup_record(DupList& list, uint32_t hash);

// Ends an import: when the file holds more than kDupListKeep lines, keeps
// its last kDupListKeep (re-read under the lock). 0 or -1.
int save_dup_list(DupList& list);

}  // namespace tarq
