// Arbitrary bytes as a store's NAME.IDX and NAME.BIN: counting, reading,
// bodies, finding and packing never crash or read out of range, and what a
// pack leaves is whole records only.
//
// Input: byte 0 picks the store (bit 0: the mail store) and the pack limit
// (bits 1-3); bytes 1-2 are the length of the index part; the rest is the
// body file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "messages/email/email_pack.h"
#include "store/record_store.h"

namespace {

const std::string& folder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* dir = [] {
    char templ[] = "/tmp/tarq-store-fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    tarq::Config c;
    tarq::config_set_defaults(c);
    c.Database = templ;
    c.Upload = std::string(templ) + "/UPLOAD";
    c.MailHoldDays = 30;
    tarq::config_publish(c);
    tarq::file_lock_init(templ);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return new std::string(templ);
  }();
  return *dir;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 256 * 1024) return 0;
  const std::string& dir = folder();
  const char* name = (data[0] & 1) ? "EMAIL" : "FUZZ";
  int max_live = (data[0] >> 1) & 7;
  size_t idx_len = std::min<size_t>(data[1] | data[2] << 8, size - 3);
  for (const char* ext : {".IDX", ".BIN", ".PTR", ".SEQ", ".PAK", ".IDX.TMP", ".BIN.TMP"}) {
    tarq::file_delete(dir + "/" + name + ext);
  }
  put(dir + "/" + name + ".IDX", data + 3, idx_len);
  put(dir + "/" + name + ".BIN", data + 3 + idx_len, size - 3 - idx_len);

  int count = tarq::db_count(name);
  if (count != static_cast<int>(idx_len / tarq::kBaseRecordSize)) std::abort();
  // Lookups by number assume numbers that increase, as the store writes
  // them; before a pack, in a hostile index that repeats or lowers numbers,
  // one number names several records, so only safety is checked there.
  bool increasing = true;
  uint32_t last_number = 0;
  for (int p = 1; p <= count; ++p) {
    tarq::BaseRecord rec;
    if (tarq::db_read(name, p, rec) != 0) std::abort();
    if (rec.number <= last_number) increasing = false;
    last_number = rec.number;
    std::string body = tarq::db_body(name, rec);
    if (body.size() > size) std::abort();
    int found = tarq::db_find(name, rec.number);
    tarq::BaseRecord at;
    if (found > 0 && (tarq::db_read(name, found, at) != 0 || at.number != rec.number)) std::abort();
  }
  tarq::db_pointer_get(name, data[0] + 1);

  // The mail store is packed by the mail rules (age, attachments), the other by its limit.
  int packed = (data[0] & 1) ? tarq::pack_email_store() : tarq::db_pack(name, max_live);
  if (packed == 0) {
    int after = tarq::db_count(name);
    if (after > count) std::abort();
    if (tarq::file_length(dir + "/" + name + ".IDX") % tarq::kBaseRecordSize != 0 && after > 0) std::abort();
    // A pack leaves numbers that grow with the position (renumbering a
    // damaged index), so from here every lookup by number is exact; only a
    // record at the very top of the number range, with more behind it, can
    // stop that, as no number is left for those.
    std::vector<tarq::BaseRecord> packed(static_cast<size_t>(after));
    bool topped = false;
    for (int p = 1; p <= after; ++p) {
      tarq::BaseRecord& rec = packed[static_cast<size_t>(p - 1)];
      if (tarq::db_read(name, p, rec) != 0 || (rec.flags & tarq::kRecordDeleted)) std::abort();
      if (p < after && rec.number >= tarq::kMaxRecordNumber) topped = true;
    }
    last_number = 0;
    for (int p = 1; p <= after; ++p) {
      const tarq::BaseRecord& rec = packed[static_cast<size_t>(p - 1)];
      if (!topped && rec.number <= last_number) std::abort();
      last_number = rec.number;
      if (!topped && tarq::db_find(name, rec.number) != p) std::abort();
      std::string body = tarq::db_body(name, rec);
      if (!topped && body.size() != static_cast<size_t>(rec.body_length) && !body.empty()) std::abort();
      if (body.size() > size) std::abort();
    }
    increasing = !topped;
  }
  tarq::BaseRecord fresh;
  int pos = tarq::db_append(name, fresh, "new body");
  if (pos > 0 && increasing && tarq::db_body(name, fresh) != "new body") std::abort();
  return 0;
}
