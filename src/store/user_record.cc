#include "store/user_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/config/config.h"
#include "core/util/little_endian.h"

namespace tarq {

namespace {

constexpr UserTextField kUserTextFields[] = {
    {"handle", 4, 41, &UserRecord::handle},
    {"real_name", 45, 41, &UserRecord::real_name},
    {"password", 86, 21, &UserRecord::password},
    {"address", 107, 41, &UserRecord::address},
    {"city", 148, 31, &UserRecord::city},
    {"state", 179, 11, &UserRecord::state},
    {"zip", 190, 11, &UserRecord::zip},
    {"voice_phone", 201, 21, &UserRecord::voice_phone},
    {"data_phone", 222, 21, &UserRecord::data_phone},
    {"expiration", 264, 12, &UserRecord::expiration},
    {"last_call_date", 620, 12, &UserRecord::last_call_date},
    {"macro_a", 680, 80, &UserRecord::macro_a},
    {"macro_b", 760, 80, &UserRecord::macro_b},
    {"forward_to", 852, 41, &UserRecord::forward_to},
    {"first_call_date", 924, 12, &UserRecord::first_call_date},
    {"last_address", 940, 48, &UserRecord::last_address},
    {"password_hash", kPasswordHashOffset, kPasswordHashWidth, &UserRecord::password_hash},
};

constexpr UserIntField kIntFields[] = {
    {"number", 0, &UserRecord::number},
    {"security_level", 244, &UserRecord::security_level},
    {"daily_minutes", 248, &UserRecord::daily_minutes},
    {"access_flags", 252, &UserRecord::access_flags},
    {"flags", 256, &UserRecord::flags},
    {"credits", 260, &UserRecord::credits},
    {"page_length", 276, &UserRecord::page_length},
    {"video_mode", 280, &UserRecord::video_mode},
    {"calls", 612, &UserRecord::calls},
    {"total_minutes", 616, &UserRecord::total_minutes},
    {"minutes_today", 632, &UserRecord::minutes_today},
    {"files_downloaded", 636, &UserRecord::files_downloaded},
    {"kb_downloaded", 640, &UserRecord::kb_downloaded},
    {"files_uploaded", 644, &UserRecord::files_uploaded},
    {"kb_uploaded", 648, &UserRecord::kb_uploaded},
    {"emails_sent", 652, &UserRecord::emails_sent},
    {"posts", 656, &UserRecord::posts},
    {"birth_month", 660, &UserRecord::birth_month},
    {"birth_day", 664, &UserRecord::birth_day},
    {"birth_year", 668, &UserRecord::birth_year},
    {"verify_birthday", 672, &UserRecord::verify_birthday},
    {"ratio_exempt", 676, &UserRecord::ratio_exempt},
    {"time_bank", 848, &UserRecord::time_bank},
    {"new_scan_days", 896, &UserRecord::new_scan_days},
    {"list_style", 900, &UserRecord::list_style},
    {"sort_alphabetical", 904, &UserRecord::sort_alphabetical},
    {"auto_posts", 908, &UserRecord::auto_posts},
    {"ld_rate", 912, &UserRecord::ld_rate},
    {"ld_minutes", 916, &UserRecord::ld_minutes},
    {"language", 920, &UserRecord::language},
};

// Every field lies inside the record and no two overlap.
constexpr bool fields_fit() {
  struct Span { size_t begin, end; };
  Span spans[std::size(kUserTextFields) + std::size(kIntFields) + 6] = {};
  size_t n = 0;
  for (const auto& f : kUserTextFields) spans[n++] = {f.offset, f.offset + f.width};
  for (const auto& f : kIntFields) spans[n++] = {f.offset, f.offset + 4};
  spans[n++] = {kUserExtraOffset, kUserExtraOffset + kUserExtraCount * kExtraWidth};
  spans[n++] = {kUserColorsOffset, kUserColorsOffset + kUserColorCount};
  spans[n++] = {kUserLastNewScanOffset, kUserLastNewScanOffset + 4};
  spans[n++] = {kPasswordFlagsOffset, kPasswordFlagsOffset + 4};
  spans[n++] = {kUserCharsetOffset, kUserCharsetOffset + 1};
  spans[n++] = {kUserQwkNodeOffset, kUserQwkNodeOffset + 1};
  for (size_t i = 0; i < n; ++i) {
    if (spans[i].end > kUserRecordSize) return false;
    for (size_t j = i + 1; j < n; ++j)
      if (spans[i].begin < spans[j].end && spans[j].begin < spans[i].end) return false;
  }
  return true;
}
static_assert(fields_fit(), "USERS.DAT field table overlaps or overflows the record");


// At most width - 1 bytes, stopping at an embedded NUL; the rest stays zero.
void put_text(uint8_t* p, size_t width, const std::string& value) {
  size_t n = std::min(value.size(), width - 1);
  for (size_t i = 0; i < n && value[i] != '\0'; ++i) p[i] = static_cast<uint8_t>(value[i]);
}

std::string get_text(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width - 1 && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string_view field_in_place(const uint8_t* record, size_t offset, size_t width) {
  const char* p = reinterpret_cast<const char*>(record + offset);
  const void* nul = std::memchr(p, 0, width - 1);
  return std::string_view(p, nul ? static_cast<const char*>(nul) - p : width - 1);
}

}  // namespace

std::span<const UserTextField> user_text_fields() { return kUserTextFields; }
std::span<const UserIntField> user_int_fields() { return kIntFields; }

void encode_user(const UserRecord& r, std::span<uint8_t, kUserRecordSize> out) {
  uint8_t* b = out.data();
  std::fill(out.begin(), out.end(), 0);
  for (const auto& f : kUserTextFields) put_text(b + f.offset, f.width, r.*f.member);
  for (const auto& f : kIntFields) put_u32(b + f.offset, static_cast<uint32_t>(r.*f.member));
  for (size_t i = 0; i < kUserExtraCount; ++i)
    put_text(b + kUserExtraOffset + i * kExtraWidth, kExtraWidth, r.extra[i]);
  for (size_t i = 0; i < kUserColorCount; ++i) b[kUserColorsOffset + i] = r.colors[i];
  // Times beyond 32 bits cannot be stored; 0 means "use new_scan_days".
  int64_t scan = r.last_new_scan;
  put_u32(b + kUserLastNewScanOffset,
          scan > 0 && scan <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(scan) : 0);
  put_u32(b + kPasswordFlagsOffset, r.must_change_password ? kPasswordMustChange : 0);
  b[kUserCharsetOffset] = r.charset;
  b[kUserQwkNodeOffset] = r.qwk_node ? 1 : 0;
}

UserRecordBytes encode_user(const UserRecord& record) {
  UserRecordBytes bytes;
  encode_user(record, bytes);
  return bytes;
}

UserRecord decode_user(std::span<const uint8_t, kUserRecordSize> in) {
  const uint8_t* b = in.data();
  UserRecord r;
  for (const auto& f : kUserTextFields) r.*f.member = get_text(b + f.offset, f.width);
  for (const auto& f : kIntFields) r.*f.member = static_cast<int32_t>(get_u32(b + f.offset));
  for (size_t i = 0; i < kUserExtraCount; ++i)
    r.extra[i] = get_text(b + kUserExtraOffset + i * kExtraWidth, kExtraWidth);
  for (size_t i = 0; i < kUserColorCount; ++i) r.colors[i] = b[kUserColorsOffset + i];
  r.last_new_scan = get_u32(b + kUserLastNewScanOffset);
  r.must_change_password = (get_u32(b + kPasswordFlagsOffset) & kPasswordMustChange) != 0;
  r.charset = b[kUserCharsetOffset];
  r.qwk_node = b[kUserQwkNodeOffset] ? 1 : 0;
  return r;
}

bool is_sysop(const UserRecord& user) { return is_sysop_level(user.security_level); }

}  // namespace tarq

namespace tarq {

// The handle and the real name are the text table's first two rows.
std::string_view record_handle(const uint8_t* record) {
  return field_in_place(record, kUserTextFields[0].offset, kHandleWidth);
}

std::string_view record_real_name(const uint8_t* record) {
  return field_in_place(record, kUserTextFields[1].offset, kRealNameWidth);
}

}  // namespace tarq
