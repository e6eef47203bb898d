#include "archive/zip_writer.h"

#include <time.h>

#include <optional>

#include "archive/crc32.h"
#include "archive/zip_format.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"

namespace tarq {

using namespace zipfmt;

namespace {

constexpr uint16_t kVersionNeeded = 10;  // 1.0: stored members
constexpr uint16_t kVersionMadeBy = 20;
constexpr uint64_t kMaxField32 = 0xFFFFFFFFu;
constexpr size_t kMaxMembers = 0xFFFF;

struct Written {
  std::string name;
  uint32_t crc;
  uint32_t size;
  uint32_t offset;
};

std::string local_header(const Written& w, DosTime t) {
  std::string h(kLocalSize, '\0');
  put32(h, 0, kLocalSig);
  put16(h, kLocalVersion, kVersionNeeded);
  put16(h, kLocalTime, t.time);
  put16(h, kLocalDate, t.date);
  put32(h, kLocalCrc, w.crc);
  put32(h, kLocalPacked, w.size);
  put32(h, kLocalSize32, w.size);
  put16(h, kLocalNameLen, static_cast<uint16_t>(w.name.size()));
  return h + w.name;
}

std::string central_entry(const Written& w, DosTime t) {
  std::string e(kCentralSize, '\0');
  put32(e, 0, kCentralSig);
  put16(e, kCentralMadeBy, kVersionMadeBy);
  put16(e, kCentralVersion, kVersionNeeded);
  put16(e, kCentralTime, t.time);
  put16(e, kCentralDate, t.date);
  put32(e, kCentralCrc, w.crc);
  put32(e, kCentralPacked, w.size);
  put32(e, kCentralSize32, w.size);
  put16(e, kCentralNameLen, static_cast<uint16_t>(w.name.size()));
  put32(e, kCentralLocalOffset, w.offset);
  return e + w.name;
}

std::string end_record(size_t count, uint64_t dir_size, uint64_t dir_offset) {
  std::string e(kEndSize, '\0');
  put32(e, 0, kEndSig);
  put16(e, kEndCountDisk, static_cast<uint16_t>(count));
  put16(e, kEndCount, static_cast<uint16_t>(count));
  put32(e, kEndDirSize, static_cast<uint32_t>(dir_size));
  put32(e, kEndDirOffset, static_cast<uint32_t>(dir_offset));
  return e;
}

}  // namespace

DosTime dos_time(int64_t unix_time) {
  time_t t = static_cast<time_t>(unix_time);
  struct tm tm;
  DosTime d;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    d.date = 1 << 5 | 1;  // 1980-01-01
    return d;
  }
  int year = tm.tm_year + 1900;
  if (year > 2107) year = 2107;
  d.time = static_cast<uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
  d.date = static_cast<uint16_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
  return d;
}

int zip_writer(const std::string& path, const std::vector<std::string>& files, std::string* problem) {
  auto fail = [&](const std::string& what) {
    if (problem) *problem = what;
    return -1;
  };
  if (files.size() > kMaxMembers) return fail("");
  AtomicFile out(path);
  if (!out.ok()) return fail("");
  const DosTime stamp = dos_time(now_seconds());

  std::vector<Written> members;
  uint64_t offset = 0;
  for (const std::string& file : files) {
    std::optional<std::string> data = read_whole_file(file);
    if (!data) return fail(file);
    Written w;
    w.name = std::string(file_name_part(file));
    if (offset > kMaxField32 || data->size() > kMaxField32) return fail(file);
    w.crc = crc32(*data);
    w.size = static_cast<uint32_t>(data->size());
    w.offset = static_cast<uint32_t>(offset);
    std::string header = local_header(w, stamp);
    if (!out.write(header) || !out.write(*data)) return fail("");
    offset += header.size() + data->size();
    members.push_back(std::move(w));
  }

  const uint64_t dir_offset = offset;
  for (const Written& w : members) {
    std::string entry = central_entry(w, stamp);
    if (!out.write(entry)) return fail("");
    offset += entry.size();
  }
  if (dir_offset > kMaxField32 || offset - dir_offset > kMaxField32) return fail("");
  if (!out.write(end_record(members.size(), offset - dir_offset, dir_offset))) return fail("");
  return out.commit() == 0 ? 0 : fail("");
}

}  // namespace tarq
