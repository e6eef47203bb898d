#include "store/store_files.h"

#include <fcntl.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "store/record_store.h"

namespace tarq {

namespace {

// NAME.SEQ: "TQSQ", u32 hwm, u32 epoch, u32 zero, u64 gen, u32 check of bytes
// 0-23, u32 zero, then the ring of u32 positions.
constexpr unsigned char kSeqMagic[4] = {'T', 'Q', 'S', 'Q'};
constexpr size_t kSeqHeader = 32;
constexpr size_t kSeqRingOffset = kSeqHeader;

std::atomic<PackProbe> g_probe{nullptr};
std::atomic<int> g_probe_step{0};

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// FNV-1a, enough to tell a damaged header from a good one.
uint32_t check_of(const unsigned char* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The stem NAME with the database folder, the name part upper-cased unless
// NAME is an absolute path (then used unchanged).
std::string stem_path(std::string_view name) {
  if (!name.empty() && name[0] == '/') return std::string(name);
  return join_path(cfg().Database, to_upper(name));
}

}  // namespace

std::string store_file(std::string_view name, const char* ext) {
  std::string path = stem_path(name) + "." + ext;
  if (std::optional<std::string> found = resolve_case(path)) return *found;
  return path;
}

std::string store_lock_key(std::string_view name) { return stem_path(name); }

std::string store_own_file(std::string_view name, const char* ext) {
  return stem_path(name) + "." + ext;
}

StoreSeq seq_read(const std::string& path) {
  StoreSeq seq;
  UniqueFd fd = open_fd(path, O_RDONLY);
  if (!fd.valid()) return seq;
  unsigned char head[kSeqHeader];
  if (read_at(fd.get(), head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return seq;
  if (std::memcmp(head, kSeqMagic, 4) != 0 || get32(head + 24) != check_of(head, 24)) return seq;
  seq.hwm = get32(head + 4);
  seq.epoch = get32(head + 8);
  seq.gen = get32(head + 16) | static_cast<uint64_t>(get32(head + 20)) << 32;
  unsigned char ring[kSeqRing * 4];
  if (read_at(fd.get(), ring, sizeof ring, kSeqRingOffset) == static_cast<int64_t>(sizeof ring)) {
    for (size_t i = 0; i < kSeqRing; ++i) seq.ring[i] = get32(ring + 4 * i);
    seq.ring_valid = true;
  }
  return seq;
}

int seq_write_header(const std::string& path, const StoreSeq& seq) {
  UniqueFd fd = open_fd(path, O_RDWR | O_CREAT);
  if (!fd.valid()) return -1;
  unsigned char head[kSeqHeader] = {};
  std::memcpy(head, kSeqMagic, 4);
  put32(head + 4, seq.hwm);
  put32(head + 8, seq.epoch);
  put32(head + 16, static_cast<uint32_t>(seq.gen));
  put32(head + 20, static_cast<uint32_t>(seq.gen >> 32));
  put32(head + 24, check_of(head, 24));
  // A new or short file gets its whole ring, so later reads find it whole.
  if (fd_length(fd.get()) < static_cast<int64_t>(kSeqRingOffset + kSeqRing * 4)) {
    unsigned char ring[kSeqRing * 4] = {};
    if (write_at(fd.get(), ring, sizeof ring, kSeqRingOffset) != static_cast<int64_t>(sizeof ring)) return -1;
  }
  return write_at(fd.get(), head, sizeof head, 0) == static_cast<int64_t>(sizeof head) ? 0 : -1;
}

void seq_note_write(const std::string& path, uint32_t position) {
  StoreSeq seq = seq_read(path);
  // A missing or short file is first written whole, ring included.
  if (!seq.ring_valid && seq_write_header(path, seq) != 0) return;
  seq.gen += 1;
  UniqueFd fd = open_fd(path, O_RDWR);
  if (!fd.valid()) return;
  // The ring slot before the count: cut short between the two, gen stays as
  // it was and the slot is simply written again next time.
  unsigned char slot[4];
  put32(slot, position);
  if (write_at(fd.get(), slot, sizeof slot, kSeqRingOffset + 4 * (seq.gen % kSeqRing)) != 4) return;
  seq_write_header(path, seq);
}

void store_recover(std::string_view name) {
  std::string marker = store_own_file(name, "PAK");
  if (!file_exists(marker)) return;
  // The marker is written only once both work files are complete, so the
  // pack is finished forward: whatever has not been renamed yet is renamed.
  std::string idx = store_file(name, "IDX");
  std::string bin = store_file(name, "BIN");
  bool ok = true;
  if (file_exists(bin + ".TMP")) ok = file_replace(bin + ".TMP", bin) == 0;
  if (ok && file_exists(idx + ".TMP")) ok = file_replace(idx + ".TMP", idx) == 0;
  if (ok) file_delete(marker);
}

void store_settle(std::string_view name) {
  if (!file_exists(store_own_file(name, "PAK"))) return;
  FileLockGuard lock(store_lock_key(name));
  store_recover(name);
}

StoreReadHold::StoreReadHold(std::string_view name) {
  const std::string key = store_lock_key(name);
  guard_.emplace(key, LockMode::kRead);
  // A commit marker seen here was left by a pack cut short: finish it under
  // the write lock, then read.
  if (!file_exists(store_own_file(name, "PAK"))) return;
  guard_.reset();
  store_settle(name);
  guard_.emplace(key, LockMode::kRead);
}

bool read_slot(int fd, int64_t position, BaseRecord* out) {
  unsigned char buf[kBaseRecordSize];
  if (position <= 0) return false;
  if (read_at(fd, buf, sizeof buf, slot_offset(position)) != static_cast<int64_t>(sizeof buf)) return false;
  *out = decode_base_record(buf);
  return true;
}

bool write_slot(int fd, int64_t position, const BaseRecord& rec) {
  BaseRecordBytes bytes = encode_base_record(rec);
  return write_at(fd, bytes.data(), bytes.size(), slot_offset(position)) == static_cast<int64_t>(bytes.size());
}

int64_t whole_slots(int64_t length) {
  if (length <= 0) return 0;
  int64_t n = length / static_cast<int64_t>(kBaseRecordSize);
  return n > INT32_MAX ? INT32_MAX : n;
}

void db_set_pack_probe(PackProbe probe) {
  g_probe_step.store(0);
  g_probe.store(probe);
}

void pack_probe_step() {
  if (PackProbe probe = g_probe.load()) probe(g_probe_step.fetch_add(1) + 1);
}

}  // namespace tarq
