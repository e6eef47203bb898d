// db_pack: purge and compact a store without holding the file lock for long.
//
// The new files are written beside the old ones (NAME.IDX.TMP, NAME.BIN.TMP)
// in chunks. A chunk of slots is read outside the lock and checked under a
// short hold, where the slots another channel wrote in place since the read
// are read again; a hold does no bulk reading. Bodies are copied outside the
// lock. Slots that other channels write after they were copied are found
// through the write ring of NAME.SEQ and copied again; records appended
// meanwhile are copied as the tail. The swap itself happens under one hold:
// the last few appends, the high-water number, then the commit marker
// NAME.PAK and the two renames. A pack killed before the marker leaves the old
// store (the work files are ignored and replaced by the next pack); killed
// after it, the next operation on the store finishes the renames.
//
// What is purged is the caller's PackRules: the store itself knows only the
// deleted and permanent flags.
//
// Lookups by number bisect, so numbers must grow with the position. Every
// store written here keeps that; a damaged index that repeats or lowers a
// number has such records renumbered by the pack (the next number above the
// record before), so no lookup can reach the wrong record afterwards.

#include <fcntl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "store/record_store.h"
#include "store/store_files.h"

namespace tarq {

namespace {

// Slots read per step: outside the lock, each step then checked under one
// short hold, so fewer steps mean fewer holds a busy machine can stretch.
constexpr int64_t kChunk = 2048;
constexpr int64_t kTailUnderLock = 512;   // appends copied during the swap hold
constexpr int kRoundsBeforeForcing = 3;   // passes before a re-check runs under the lock
constexpr size_t kCopyBuffer = 64 * 1024;
constexpr int64_t kSlot = static_cast<int64_t>(kBaseRecordSize);

struct PackJob {
  std::string name;
  const PackRules* rules = nullptr;
  bool collect_files = false;  // the caller wants the file names of dropped records
  std::string idx, bin, tmp_idx, tmp_bin, seq_path, marker;
  UniqueFd old_idx, old_bin, new_idx, new_bin;
  uint32_t epoch = 0;
  uint64_t gen_seen = 0;  // in-place writes up to here are in the new files
  int64_t whole_seen = 0;  // old slots seen whole under the lock: appends done
  bool need_verify = false;
  bool superseded = false;  // a newer pack owns the work files now
  std::vector<uint8_t> purge;      // by old position - 1: dropped by the purge rule
  std::vector<uint32_t> new_pos;   // by old position - 1: new position, 0 dropped
  int64_t copied = 0;              // old slots handled
  int64_t new_count = 0;
  int64_t new_bin_length = 0;
  uint32_t max_number = 0;
  uint32_t last_kept = 0;          // number of the last record in the new index
  std::vector<uint32_t> new_number;  // by old position - 1: number given by the pack, 0 kept
  int64_t renumbered = 0;
  std::vector<std::string> dropped_files;  // file names of dropped records
  std::set<std::string> kept_files;        // bare and upper-cased, still referenced
  std::vector<char> buffer;
};

bool probed_write(int fd, const void* data, size_t length, int64_t offset) {
  pack_probe_step();
  return write_at(fd, data, length, offset) == static_cast<int64_t>(length);
}

bool probed_sync(int fd) {
  pack_probe_step();
  return fd_sync(fd) == 0;
}

// Reads slots first..last of the old index into raw; returns how many whole
// slots arrived. Lock held.
int64_t read_old_slots(PackJob& job, int64_t first, int64_t last, std::vector<unsigned char>& raw) {
  raw.resize(static_cast<size_t>((last - first + 1) * kSlot));
  int64_t got = read_at(job.old_idx.get(), raw.data(), raw.size(), slot_offset(first));
  return got < 0 ? 0 : got / kSlot;
}

void note_number(PackJob& job, uint32_t number) {
  if (number <= kMaxRecordNumber) job.max_number = std::max(job.max_number, number);
}

// Slots first..last of the old index as they are now, into raw: read outside
// the lock when made, then brought up to date by settle() under it. Only
// slots up to whole_seen are read outside: an append still in progress
// leaves a slot half written. An in-place write after gen_from may have torn
// the first read; those slots (or the chunk, when the ring no longer names
// them all) are read again under the lock.
class ChunkRead {
 public:
  ChunkRead(PackJob& job, int64_t first, int64_t last, uint64_t gen_from, std::vector<unsigned char>& raw)
      : job_(job), first_(first), last_(last), gen_from_(gen_from), raw_(raw) {
    if (last <= job.whole_seen) early_ = read_old_slots(job, first, last, raw);
    pack_probe_step();  // other channels may write before the hold
  }
  // Lock held; seq is the store's SEQ read under it. Returns how many whole
  // slots raw holds.
  int64_t settle(const StoreSeq& seq) {
    const int64_t want = last_ - first_ + 1;
    if (early_ < want || !seq.ring_valid || seq.gen < gen_from_ || seq.gen - gen_from_ > kSeqRing) {
      return read_old_slots(job_, first_, last_, raw_);
    }
    for (uint64_t g = gen_from_ + 1; g <= seq.gen; ++g) {
      const int64_t p = seq.ring[g % kSeqRing];
      if (p < first_ || p > last_) continue;
      unsigned char* at = raw_.data() + (p - first_) * kSlot;
      if (read_at(job_.old_idx.get(), at, static_cast<size_t>(kSlot), slot_offset(p)) != kSlot) {
        return read_old_slots(job_, first_, last_, raw_);
      }
    }
    return early_;
  }

 private:
  PackJob& job_;
  int64_t first_, last_;
  uint64_t gen_from_;
  std::vector<unsigned char>& raw_;
  int64_t early_ = 0;
};

// Copies old slot p again over its new slot, keeping the new body location.
// Lock held.
bool recopy(PackJob& job, int64_t p) {
  uint32_t np = job.new_pos[static_cast<size_t>(p - 1)];
  if (np == 0) return true;
  BaseRecord old_rec, new_rec;
  if (!read_slot(job.old_idx.get(), p, &old_rec) || !read_slot(job.new_idx.get(), np, &new_rec)) return false;
  if (uint32_t n = job.new_number[static_cast<size_t>(p - 1)]) old_rec.number = n;
  old_rec.body_offset = new_rec.body_offset;
  old_rec.body_length = new_rec.body_length;
  if (old_rec == new_rec) return true;
  BaseRecordBytes bytes = encode_base_record(old_rec);
  return probed_write(job.new_idx.get(), bytes.data(), bytes.size(), slot_offset(np));
}

// Checks that this pack still owns the store and brings the slots written in
// place since gen_seen into the new index. false stops the pack. Lock held;
// seq is the store's SEQ read under it.
bool catch_writes(PackJob& job, const StoreSeq& seq) {
  if (seq.epoch != job.epoch) {
    job.superseded = true;
    return false;
  }
  if (seq.gen == job.gen_seen || job.need_verify) return true;
  if (!seq.ring_valid || seq.gen < job.gen_seen || seq.gen - job.gen_seen > kSeqRing) {
    job.need_verify = true;  // the ring no longer holds them all
    return true;
  }
  for (uint64_t g = job.gen_seen + 1; g <= seq.gen; ++g) {
    int64_t p = seq.ring[g % kSeqRing];
    if (p >= 1 && p <= job.copied && !recopy(job, p)) return false;
  }
  job.gen_seen = seq.gen;
  return true;
}

bool catch_writes(PackJob& job) { return catch_writes(job, seq_read(job.seq_path)); }

// Copies one body into the new NAME.BIN through the fixed buffer, so memory
// does not grow with the size of the bodies.
bool copy_body(PackJob& job, BaseRecord& rec, int64_t bin_size) {
  int64_t length = rec.body_length;
  int64_t from = rec.body_offset;
  rec.body_offset = 0;
  rec.body_length = 0;
  // A body outside the old file is lost for this record alone.
  if (length <= 0 || !job.old_bin.valid() || from + length > bin_size) return true;
  if (job.new_bin_length + length > static_cast<int64_t>(UINT32_MAX)) return false;
  int64_t done = 0;
  while (done < length) {
    size_t n = static_cast<size_t>(std::min<int64_t>(length - done, static_cast<int64_t>(job.buffer.size())));
    if (read_at(job.old_bin.get(), job.buffer.data(), n, from + done) != static_cast<int64_t>(n)) return false;
    if (!probed_write(job.new_bin.get(), job.buffer.data(), n, job.new_bin_length + done)) return false;
    done += static_cast<int64_t>(n);
  }
  rec.body_offset = static_cast<uint32_t>(job.new_bin_length);
  rec.body_length = static_cast<int32_t>(length);
  job.new_bin_length += length;
  return true;
}

// Copies old slots first..last (each chunk read as ChunkRead says, bodies
// copied outside the lock) into the new files.
bool copy_slots(PackJob& job, int64_t first, int64_t last) {
  std::vector<unsigned char> raw;
  std::vector<unsigned char> out;
  for (int64_t s = first; s <= last; s += kChunk) {
    int64_t e = std::min(last, s + kChunk - 1);
    int64_t whole = 0, bin_size = 0;
    {
      ChunkRead chunk(job, s, e, job.gen_seen, raw);
      FileLockGuard lock(store_lock_key(job.name));
      const StoreSeq seq = seq_read(job.seq_path);
      // Before catch_writes moves gen_seen on: the chunk needs the writes
      // since its first read.
      if (seq.epoch == job.epoch) whole = chunk.settle(seq);
      if (!catch_writes(job, seq)) return false;
      job.whole_seen = std::max(job.whole_seen, whole_slots(fd_length(job.old_idx.get())));
      // A store that had no NAME.BIN may have got one from an append since.
      if (!job.old_bin.valid()) job.old_bin = open_fd(store_file(job.name, "BIN"), O_RDONLY);
      if (job.old_bin.valid()) bin_size = fd_length(job.old_bin.get());
    }
    out.clear();
    int64_t first_new = job.new_count + 1;
    for (int64_t p = s; p <= e; ++p) {
      if (static_cast<int64_t>(job.new_pos.size()) < p) {
        job.new_pos.resize(static_cast<size_t>(p), 0);
        job.new_number.resize(static_cast<size_t>(p), 0);
      }
      // A slot that cannot be read counts as deleted.
      if (p - s >= whole) continue;
      BaseRecord rec = decode_base_record(raw.data() + (p - s) * kSlot);
      note_number(job, rec.number);
      bool purged = p <= static_cast<int64_t>(job.purge.size()) && job.purge[static_cast<size_t>(p - 1)];
      if (purged || (rec.flags & kRecordDeleted)) {
        if (job.collect_files && !rec.file_name.empty()) job.dropped_files.push_back(rec.file_name);
        continue;
      }
      if (!copy_body(job, rec, bin_size)) return false;
      if ((rec.number <= job.last_kept || rec.number > kMaxRecordNumber) && job.last_kept < kMaxRecordNumber) {
        rec.number = job.last_kept + 1;
        job.new_number[static_cast<size_t>(p - 1)] = rec.number;
        note_number(job, rec.number);
        ++job.renumbered;
      }
      job.last_kept = std::max(job.last_kept, rec.number);
      if (job.collect_files && !rec.file_name.empty()) job.kept_files.insert(to_upper(bare_file_name(rec.file_name)));
      BaseRecordBytes bytes = encode_base_record(rec);
      out.insert(out.end(), bytes.begin(), bytes.end());
      job.new_pos[static_cast<size_t>(p - 1)] = static_cast<uint32_t>(++job.new_count);
    }
    if (!out.empty() && !probed_write(job.new_idx.get(), out.data(), out.size(), slot_offset(first_new))) return false;
    job.copied = e;
  }
  return true;
}

// Compares every copied slot with the old index again, chunk by chunk, when
// too many in-place writes came for the ring to name them.
bool verify_copied(PackJob& job) {
  std::vector<unsigned char> raw;
  uint64_t gen_start = 0;
  for (int64_t s = 1; s <= job.copied; s += kChunk) {
    int64_t e = std::min(job.copied, s + kChunk - 1);
    FileLockGuard lock(store_lock_key(job.name));
    StoreSeq seq = seq_read(job.seq_path);
    if (seq.epoch != job.epoch) {
      job.superseded = true;
      return false;
    }
    if (s == 1) gen_start = seq.gen;
    int64_t whole = read_old_slots(job, s, e, raw);
    for (int64_t p = s; p < s + whole; ++p) {
      if (job.new_pos[static_cast<size_t>(p - 1)] != 0 && !recopy(job, p)) return false;
    }
  }
  job.gen_seen = gen_start;
  job.need_verify = false;
  return true;
}

// Decides which of the first n slots the caller's rules drop.
bool decide_purge(PackJob& job, int64_t n) {
  const PackRules& rules = *job.rules;
  job.purge.assign(static_cast<size_t>(n), 0);
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 gone, 1 live, 2 live permanent
  std::vector<unsigned char> raw;
  int64_t live = 0;
  uint64_t gen = job.gen_seen;  // in-place writes up to here are in what was read
  for (int64_t s = 1; s <= n; s += kChunk) {
    int64_t e = std::min(n, s + kChunk - 1);
    int64_t whole;
    {
      ChunkRead chunk(job, s, e, gen, raw);
      FileLockGuard lock(store_lock_key(job.name));
      StoreSeq seq = seq_read(job.seq_path);
      if (seq.epoch != job.epoch) {
        job.superseded = true;
        return false;
      }
      whole = chunk.settle(seq);
      gen = seq.gen;
    }
    for (int64_t p = s; p < s + whole; ++p) {
      BaseRecord rec = decode_base_record(raw.data() + (p - s) * kSlot);
      note_number(job, rec.number);
      if (rec.flags & kRecordDeleted) continue;
      bool permanent = rec.flags & kRecordPermanent;
      if (!permanent && rules.expired && rules.expired(rec)) {
        job.purge[static_cast<size_t>(p - 1)] = 1;
        continue;
      }
      state[static_cast<size_t>(p - 1)] = permanent ? 2 : 1;
      ++live;
    }
  }
  // The newest max_live of the rest stay; permanent records count but stay.
  if (rules.max_live >= 1 && live > rules.max_live) {
    int64_t excess = live - rules.max_live;
    for (int64_t i = 0; i < n && excess > 0; ++i) {
      if (state[static_cast<size_t>(i)] == 1) {
        job.purge[static_cast<size_t>(i)] = 1;
        --excess;
      }
    }
  }
  return true;
}

// The swap: the last appends, the high-water number, the marker and the
// renames, all under one hold of the lock. true when done, false to go round
// again (*failed tells an error).
bool try_commit(PackJob& job, int round, bool* failed) {
  FileLockGuard lock(store_lock_key(job.name));
  *failed = true;
  if (!catch_writes(job)) return false;
  int64_t count_now = whole_slots(fd_length(job.old_idx.get()));
  if (count_now < job.copied) return false;  // the store was cut under us
  if (job.need_verify) {
    if (round < kRoundsBeforeForcing) {
      *failed = false;
      return false;
    }
    if (!verify_copied(job) || !catch_writes(job)) return false;
  }
  if (count_now - job.copied > kTailUnderLock && round < kRoundsBeforeForcing) {
    *failed = false;
    return false;
  }
  // The bulk was synced before this hold; the few records copied now are no
  // less durable than any append, and a sync here would stretch the hold.
  if (!copy_slots(job, job.copied + 1, count_now)) return false;

  StoreSeq seq = seq_read(job.seq_path);
  seq.hwm = std::max(seq.hwm, job.max_number);
  pack_probe_step();
  if (seq_write_header(job.seq_path, seq) != 0) return false;

  // The marker's presence is the commit; its bytes do not matter.
  pack_probe_step();
  {
    UniqueFd marker = open_fd(job.marker, O_WRONLY | O_CREAT | O_TRUNC);
    if (!marker.valid() || write_at(marker.get(), "pack\r\n", 6, 0) != 6) {
      file_delete(job.marker);
      return false;
    }
  }
  pack_probe_step();
  if (file_replace(job.tmp_bin, job.bin) != 0) {
    // Nothing is swapped yet: back to the old store.
    file_delete(job.marker);
    return false;
  }
  pack_probe_step();
  if (file_replace(job.tmp_idx, job.idx) != 0) return false;  // the next operation finishes it
  pack_probe_step();
  file_delete(job.marker);
  *failed = false;
  return true;
}

// Removes the work files unless a newer pack has taken them over.
void drop_work_files(PackJob& job) {
  if (job.superseded) return;
  FileLockGuard lock(store_lock_key(job.name));
  if (seq_read(job.seq_path).epoch != job.epoch) return;
  if (file_exists(job.marker)) return;  // committed: recovery finishes it
  file_delete(job.tmp_idx);
  file_delete(job.tmp_bin);
}

// Hands the caller the names of dropped records that no kept record shares.
void release_files(const PackJob& job) {
  std::set<std::string> released;
  for (const std::string& stored : job.dropped_files) {
    std::string key = to_upper(bare_file_name(stored));
    if (key.empty() || job.kept_files.count(key) || !released.insert(key).second) continue;
    job.rules->release_file(stored);
  }
}

}  // namespace

int db_pack(std::string_view name, int max_live, PackResult* result) {
  PackRules rules;
  rules.max_live = max_live;
  rules.result = result;
  return db_pack(name, rules);
}

int db_pack(std::string_view name, const PackRules& rules) {
  PackJob job;
  job.name = std::string(name);
  job.rules = &rules;
  job.collect_files = rules.release_file != nullptr;
  if (rules.result) *rules.result = PackResult{};
  int64_t count;
  {
    FileLockGuard lock(store_lock_key(name));
    store_settle(name);
    job.idx = store_file(name, "IDX");
    job.bin = store_file(name, "BIN");
    job.tmp_idx = job.idx + ".TMP";
    job.tmp_bin = job.bin + ".TMP";
    job.seq_path = store_own_file(name, "SEQ");
    job.marker = store_own_file(name, "PAK");
    job.old_idx = open_fd(job.idx, O_RDONLY);
    if (!job.old_idx.valid()) return 0;
    count = whole_slots(fd_length(job.old_idx.get()));
    if (count == 0) return 0;
    job.whole_seen = count;
    if (resolve_case(job.bin)) {
      job.old_bin = open_fd(job.bin, O_RDONLY);
      if (!job.old_bin.valid()) return -1;  // bodies there but unreadable: leave all as is
    }
    // Claim the work files: an older pack still running sees the new epoch
    // and gives up without touching them again.
    StoreSeq seq = seq_read(job.seq_path);
    job.epoch = seq.epoch + 1;
    seq.epoch = job.epoch;
    pack_probe_step();
    if (seq_write_header(job.seq_path, seq) != 0) return -1;
    job.gen_seen = seq.gen;
    file_delete(job.tmp_idx);
    file_delete(job.tmp_bin);
    job.new_idx = open_fd(job.tmp_idx, O_RDWR | O_CREAT | O_TRUNC);
    job.new_bin = open_fd(job.tmp_bin, O_RDWR | O_CREAT | O_TRUNC);
    if (!job.new_idx.valid() || !job.new_bin.valid()) {
      file_delete(job.tmp_idx);
      file_delete(job.tmp_bin);
      return -1;
    }
  }
  job.buffer.resize(kCopyBuffer);

  bool ok = decide_purge(job, count);
  // Writes made while the purge was decided are copied as they are.
  if (ok) {
    FileLockGuard lock(store_lock_key(job.name));
    StoreSeq seq = seq_read(job.seq_path);
    ok = seq.epoch == job.epoch;
    job.superseded = !ok;
    job.gen_seen = seq.gen;
  }
  ok = ok && copy_slots(job, 1, count);
  bool committed = false;
  for (int round = 0; ok && !committed; ++round) {
    if (job.need_verify) ok = verify_copied(job);
    // Appends made meanwhile are copied outside the lock while they are many.
    while (ok) {
      int64_t now_count = whole_slots(fd_length(job.old_idx.get()));
      if (now_count - job.copied <= kTailUnderLock) break;
      ok = copy_slots(job, job.copied + 1, now_count);
    }
    // Most of the syncing happens here, outside the lock.
    ok = ok && probed_sync(job.new_bin.get()) && probed_sync(job.new_idx.get());
    bool failed = false;
    if (ok) committed = try_commit(job, round, &failed);
    if (failed) ok = false;
  }
  if (!committed) {
    drop_work_files(job);
    return -1;
  }
  if (rules.result) *rules.result = PackResult{job.copied, job.new_count};
  if (job.collect_files) release_files(job);
  if (job.renumbered > 0) {
    log_line(0, "%s: %lld records with numbers out of order renumbered by the pack", job.name.c_str(),
             static_cast<long long>(job.renumbered));
  }
  return 0;
}

}  // namespace tarq
