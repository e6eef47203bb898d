#include "messages/email/email_index.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/platform/fs.h"
#include "store/record_store.h"
#include "store/store_files.h"

namespace tarq {

namespace {

constexpr unsigned char kMagic[4] = {'T', 'Q', 'U', 'R'};
constexpr uint32_t kVersion = 1;
constexpr int64_t kHeaderSize = 40;

struct Stamp {
  uint32_t slots = 0;
  uint32_t last_number = 0;
  uint32_t epoch = 0;
  uint64_t gen = 0;
  bool operator==(const Stamp&) const = default;
};

struct Header {
  Stamp stamp;
  uint32_t entries = 0;
};

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void put64(unsigned char* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t get64(const unsigned char* p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }

void encode_header(const Header& h, unsigned char* out) {
  for (int i = 0; i < kHeaderSize; ++i) out[i] = 0;
  for (int i = 0; i < 4; ++i) out[i] = kMagic[i];
  put32(out + 4, kVersion);
  put32(out + 8, h.stamp.slots);
  put32(out + 12, h.stamp.last_number);
  put32(out + 16, h.stamp.epoch);
  put64(out + 24, h.stamp.gen);
  put32(out + 32, h.entries);
}

// The header when the file holds a whole one with its whole table.
std::optional<Header> read_header(int fd) {
  unsigned char b[kHeaderSize];
  if (read_at(fd, b, sizeof b, 0) != kHeaderSize) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if (b[i] != kMagic[i]) return std::nullopt;
  }
  if (get32(b + 4) != kVersion) return std::nullopt;
  Header h;
  h.stamp.slots = get32(b + 8);
  h.stamp.last_number = get32(b + 12);
  h.stamp.epoch = get32(b + 16);
  h.stamp.gen = get64(b + 24);
  h.entries = get32(b + 32);
  if (h.entries > static_cast<uint32_t>(kUnreadIndexMaxUser) + 1) return std::nullopt;
  if (fd_length(fd) < kHeaderSize + 4 * static_cast<int64_t>(h.entries)) return std::nullopt;
  return h;
}

// What the store looks like now. Lock held.
Stamp current_stamp() {
  Stamp s;
  store_settle(kEmailStore);
  UniqueFd idx = open_fd(store_file(kEmailStore, "IDX"), O_RDONLY);
  if (idx.valid()) {
    int64_t slots = whole_slots(fd_length(idx.get()));
    s.slots = static_cast<uint32_t>(slots);
    BaseRecord last;
    if (slots > 0 && read_slot(idx.get(), slots, &last)) s.last_number = last.number;
  }
  StoreSeq seq = seq_read(store_own_file(kEmailStore, "SEQ"));
  s.epoch = seq.epoch;
  s.gen = seq.gen;
  return s;
}

bool indexed_user(int32_t user) { return user > 0 && user <= kUnreadIndexMaxUser; }

// Counts from every whole record of the store. Lock held.
std::vector<uint32_t> count_from_store() {
  std::vector<uint32_t> counts;
  for_each_email([&](int, const BaseRecord& rec) {
    if (!counts_as_unread(rec) || !indexed_user(rec.to_user)) return;
    if (counts.size() <= static_cast<size_t>(rec.to_user)) counts.resize(static_cast<size_t>(rec.to_user) + 1, 0);
    counts[static_cast<size_t>(rec.to_user)] += 1;
  });
  return counts;
}

int write_index(const Stamp& stamp, const std::vector<uint32_t>& counts) {
  std::string bytes(static_cast<size_t>(kHeaderSize) + 4 * counts.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  encode_header(Header{stamp, static_cast<uint32_t>(counts.size())}, p);
  for (size_t i = 0; i < counts.size(); ++i) put32(p + kHeaderSize + 4 * i, counts[i]);
  return write_file_atomic(unread_index_path(), bytes);
}

// Whether EMAIL.UNR describes the store as it is now. Lock held.
bool index_current(int fd, const Stamp& now) {
  std::optional<Header> h = read_header(fd);
  return h && h->stamp == now;
}

// Adds `delta` to the user's entry and records the store's new stamp; an
// index that was already behind is left for the next count to rebuild. The
// entry goes first: cut short before the header, the stamp is stale and the
// file is rebuilt. Lock held.
void apply_delta(bool was_current, int32_t user, int delta) {
  if (!was_current) return;
  UniqueFd fd = open_fd(unread_index_path(), O_RDWR);
  if (!fd.valid()) return;
  std::optional<Header> h = read_header(fd.get());
  if (!h) return;
  if (delta != 0 && indexed_user(user)) {
    const int64_t at = kHeaderSize + 4 * static_cast<int64_t>(user);
    unsigned char b[4] = {0, 0, 0, 0};
    uint32_t count = 0;
    if (static_cast<uint32_t>(user) < h->entries) {
      if (read_at(fd.get(), b, 4, at) != 4) return;
      count = get32(b);
    }
    // A count going below zero means the file was wrong; let it be rebuilt.
    if (delta < 0 && count < static_cast<uint32_t>(-delta)) return;
    put32(b, count + static_cast<uint32_t>(delta));
    if (static_cast<uint32_t>(user) >= h->entries) {
      // Entries between the old end and this one read as zero once written.
      std::string zeros(4 * (static_cast<size_t>(user) - h->entries), '\0');
      if (!zeros.empty() &&
          write_at(fd.get(), zeros.data(), zeros.size(), kHeaderSize + 4 * static_cast<int64_t>(h->entries)) !=
              static_cast<int64_t>(zeros.size())) {
        return;
      }
      h->entries = static_cast<uint32_t>(user) + 1;
    }
    if (write_at(fd.get(), b, 4, at) != 4) return;
  }
  h->stamp = current_stamp();
  unsigned char head[kHeaderSize];
  encode_header(*h, head);
  write_at(fd.get(), head, sizeof head, 0);
}

bool index_current_now(const Stamp& now) {
  UniqueFd fd = open_fd(unread_index_path(), O_RDONLY);
  return fd.valid() && index_current(fd.get(), now);
}

}  // namespace

bool counts_as_unread(const BaseRecord& rec) { return (rec.flags & (kRecordDeleted | kRecordRead)) == 0; }

std::string unread_index_path() { return store_own_file(kEmailStore, "UNR"); }

int email_append(BaseRecord& rec, std::string_view body) {
  StoreLock lock(kEmailStore);
  const bool was_current = index_current_now(current_stamp());
  int position = db_append(kEmailStore, rec, body);
  if (position > 0) apply_delta(was_current, rec.to_user, counts_as_unread(rec) ? 1 : 0);
  return position;
}

int email_update(uint32_t number, const std::function<bool(BaseRecord&)>& change) {
  StoreLock lock(kEmailStore);
  const bool was_current = index_current_now(current_stamp());
  bool changed = false;
  int32_t old_user = 0;
  int32_t new_user = 0;
  bool old_unread = false;
  bool new_unread = false;
  int position = db_update(kEmailStore, number, [&](BaseRecord& rec) {
    old_user = rec.to_user;
    old_unread = counts_as_unread(rec);
    changed = change(rec);
    new_user = rec.to_user;
    new_unread = counts_as_unread(rec);
    return changed;
  });
  if (position < 0 || !changed) return position;
  if (old_user == new_user) {
    apply_delta(was_current, old_user, static_cast<int>(new_unread) - static_cast<int>(old_unread));
  } else {
    apply_delta(was_current, old_user, old_unread ? -1 : 0);
    apply_delta(was_current, new_user, new_unread ? 1 : 0);
  }
  return position;
}

int unread_email_count(int user) {
  if (user <= 0) return 0;
  StoreLock lock(kEmailStore);
  const Stamp now = current_stamp();
  if (user > kUnreadIndexMaxUser) {
    int n = 0;
    for (int p = 1; p <= static_cast<int>(now.slots); ++p) {
      BaseRecord rec;
      if (db_read(kEmailStore, p, rec) == 0 && counts_as_unread(rec) && rec.to_user == user) ++n;
    }
    return n;
  }
  {
    UniqueFd fd = open_fd(unread_index_path(), O_RDONLY);
    if (fd.valid()) {
      std::optional<Header> h = read_header(fd.get());
      if (h && h->stamp == now) {
        if (static_cast<uint32_t>(user) >= h->entries) return 0;
        unsigned char b[4];
        if (read_at(fd.get(), b, 4, kHeaderSize + 4 * static_cast<int64_t>(user)) == 4) {
          return static_cast<int>(get32(b));
        }
      }
    }
  }
  std::vector<uint32_t> counts = count_from_store();
  write_index(now, counts);
  return static_cast<size_t>(user) < counts.size() ? static_cast<int>(counts[static_cast<size_t>(user)]) : 0;
}

void for_each_email(const std::function<void(int position, const BaseRecord& rec)>& each) {
  store_settle(kEmailStore);
  UniqueFd fd = open_fd(store_file(kEmailStore, "IDX"), O_RDONLY);
  if (!fd.valid()) return;
  const int64_t slots = whole_slots(fd_length(fd.get()));
  constexpr int64_t kBlock = 512;
  std::vector<unsigned char> block(static_cast<size_t>(kBlock) * kBaseRecordSize);
  for (int64_t first = 1; first <= slots; first += kBlock) {
    const int64_t n = std::min(kBlock, slots - first + 1);
    const int64_t got = read_at(fd.get(), block.data(), static_cast<size_t>(n) * kBaseRecordSize,
                                (first - 1) * static_cast<int64_t>(kBaseRecordSize));
    if (got < 0) return;
    const int64_t whole = got / static_cast<int64_t>(kBaseRecordSize);
    for (int64_t i = 0; i < whole; ++i) {
      each(static_cast<int>(first + i), decode_base_record(block.data() + i * kBaseRecordSize));
    }
    if (whole < n) return;
  }
}

std::vector<EmailSlot> load_email_records() {
  std::vector<EmailSlot> out;
  for_each_email([&](int position, const BaseRecord& rec) { out.push_back(EmailSlot{position, rec}); });
  return out;
}

int rebuild_unread_index() {
  StoreLock lock(kEmailStore);
  const Stamp now = current_stamp();
  return write_index(now, count_from_store());
}

}  // namespace tarq
