#include "qwk/dup_list.h"

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// The lock of one list's file.
std::string lock_key(const std::string& path) { return "dup:" + path; }

std::vector<uint32_t> parse_hashes(std::string_view text) {
  std::vector<uint32_t> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() != 8) continue;
    uint32_t v = 0;
    bool ok = true;
    for (char c : line) {
      int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (d < 0) {
        ok = false;
        break;
      }
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (ok) out.push_back(v);
  }
  return out;
}

}  // namespace

std::string dup_list_path(const std::string& name) {
  const std::string folder = join_path(cfg().Data, "QNET");
  make_folders(folder);
  return join_path(folder, name + ".DUP");
}

DupList load_dup_list(const std::string& name) {
  DupList list;
  list.path = dup_list_path(name);
  FileLockGuard lock(lock_key(list.path));
  if (auto text = read_whole_file(list.path)) {
    std::vector<uint32_t> hashes = parse_hashes(*text);
    list.lines_on_disk = hashes.size();
    list.known.insert(hashes.begin(), hashes.end());
  }
  return list;
}

int dup_check_add(DupList& list, uint32_t hash) { return list.known.insert(hash).second ? 0 : 1; }

void dup_forget(DupList& list, uint32_t hash) { list.known.erase(hash); }

int dup_record(DupList& list, uint32_t hash) {
  FileLockGuard lock(lock_key(list.path));
  if (append_file(list.path, format("%08x\r\n", hash)) != 0) return -1;
  ++list.lines_on_disk;
  return 0;
}

int save_dup_list(DupList& list) {
  if (list.lines_on_disk <= kDupListKeep) return 0;
  FileLockGuard lock(lock_key(list.path));
  auto text = read_whole_file(list.path);
  if (!text) return -1;
  std::vector<uint32_t> hashes = parse_hashes(*text);
  list.lines_on_disk = hashes.size();
  if (hashes.size() <= kDupListKeep) return 0;
  std::string out;
  out.reserve(kDupListKeep * 10);
  for (size_t i = hashes.size() - kDupListKeep; i < hashes.size(); ++i) out += format("%08x\r\n", hashes[i]);
  if (write_file_atomic(list.path, out) != 0) return -1;
  list.lines_on_disk = kDupListKeep;
  return 0;
}

}  // namespace tarq
