#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarq {

// One account of USERS.DAT. The file is a headerless sequence of 1244-byte
// records; user n starts at byte (n - 1) * 1244. Integers are 32-bit
// little-endian, text fields NUL-terminated within their width, and every byte
// not listed below is zero.
//
// Layout (offset, width):
//     0   4  number              |  276   4  page_length
//     4  41  handle              |  280   4  video_mode
//    45  41  real_name           |  284 8x41 extra[8]
//    86  21  password            |  612   4  calls
//   107  41  address             |  616   4  total_minutes
//   148  31  city                |  620  12  last_call_date
//   179  11  state               |  632   4  minutes_today
//   190  11  zip                 |  636..656 file/kb/email/post counters
//   201  21  voice_phone         |  660..668 birth month, day, year
//   222  21  data_phone          |  672   4  verify_birthday
//   244   4  security_level      |  676   4  ratio_exempt
//   248   4  daily_minutes       |  680  80  macro_a
//   252   4  access_flags        |  760  80  macro_b
//   256   4  flags               |  840  7x1 colors
//   260   4  credits             |  848   4  time_bank
//   264  12  expiration          |  852  41  forward_to
//                                |  896..920 new_scan_days .. language
//                                |  924  12  first_call_date
//                                |  936   4  last_new_scan (unsigned time)
//                                |  940  48  last_address
//   988 256  reserved, used as follows:
//     988   4  password_flags: bit 0 = the password must be changed at the
//              next login (set for the generated first-account password)
//     992 128  password_hash: NUL-terminated crypt string (salted yescrypt of
//              the upper-cased password). The field at 86 stays empty; it is
//              only read from imported records that still carry a clear text.
//    1120   1  charset: the character set the caller chose for the terminal
//              (kCharsetCp437 or kCharsetUtf8 of core/util/cp437.h); 0 when
//              none was chosen, and the guess made at connect stands
//    1121   1  qwk_node: 1 = the account is a QWK network node (a downstream
//              system exchanging network mail: its packets carry no email,
//              carry HEADERS.DAT, message ids and colour codes, and its
//              replies keep their origin); set in the user editor
//    1122 122  zero
//
// Apart from this codec, only the functions of users/passwords.h read or write
// password and password_hash; the must-change flag is set by whoever issues a
// generated password and cleared by set_password.

inline constexpr size_t kUserRecordSize = 1244;
inline constexpr size_t kUserExtraCount = 8;
inline constexpr size_t kUserColorCount = 7;

// Widths of the text fields, NUL included.
inline constexpr size_t kHandleWidth = 41;
inline constexpr size_t kRealNameWidth = 41;
inline constexpr size_t kPasswordWidth = 21;
inline constexpr size_t kExtraWidth = 41;

// The handle and the real name in a raw USERS.DAT record, read in place
// without decoding the record (what a search by name needs): at most the
// field's width - 1 bytes, ending at the first NUL.
std::string_view record_handle(const uint8_t* record);
std::string_view record_real_name(const uint8_t* record);
inline constexpr size_t kPasswordHashOffset = 992;
inline constexpr size_t kPasswordHashWidth = 128;
inline constexpr size_t kPasswordFlagsOffset = 988;
inline constexpr size_t kUserCharsetOffset = 1120;
inline constexpr size_t kUserQwkNodeOffset = 1121;

// Bits of `flags`.
inline constexpr int32_t kUserFlagFullScreenEditor = 1 << 5;
inline constexpr int32_t kUserFlagWelcomeMailSent = 1 << 13;
inline constexpr int32_t kUserFlagExpert = 1 << 23;

// Bit of the password_flags word.
inline constexpr uint32_t kPasswordMustChange = 1u << 0;

// Order of `colors`.
enum UserColor { kColorBase, kColorPrompt, kColorInput, kColorLine, kColorPulldown,
                 kColorPulldownSelect, kColorHeader };

struct UserRecord {
  int32_t number = 0;
  std::string handle;  // empty: a deleted account and a free slot
  std::string real_name;
  std::string password;  // legacy clear text only; see above
  std::string address;
  std::string city;
  std::string state;
  std::string zip;
  std::string voice_phone;
  std::string data_phone;
  int32_t security_level = 0;
  int32_t daily_minutes = 0;
  int32_t access_flags = 0;  // bit 0 = A .. bit 25 = Z
  int32_t flags = 0;
  int32_t credits = 0;
  std::string expiration;  // "YYYYMMDD", empty = never
  int32_t page_length = 0;
  int32_t video_mode = 0;
  std::array<std::string, kUserExtraCount> extra;
  int32_t calls = 0;
  int32_t total_minutes = 0;
  std::string last_call_date;
  int32_t minutes_today = 0;
  int32_t files_downloaded = 0;
  int32_t kb_downloaded = 0;
  int32_t files_uploaded = 0;
  int32_t kb_uploaded = 0;
  int32_t emails_sent = 0;
  int32_t posts = 0;
  int32_t birth_month = 0;
  int32_t birth_day = 0;
  int32_t birth_year = 0;
  int32_t verify_birthday = 0;
  int32_t ratio_exempt = 0;
  std::string macro_a;
  std::string macro_b;
  std::array<uint8_t, kUserColorCount> colors{};
  int32_t time_bank = 0;
  std::string forward_to;
  int32_t new_scan_days = 0;
  int32_t list_style = 0;
  int32_t sort_alphabetical = 0;
  int32_t auto_posts = 0;
  int32_t ld_rate = 0;
  int32_t ld_minutes = 0;
  int32_t language = 0;
  std::string first_call_date;
  int64_t last_new_scan = 0;  // stored as unsigned 32-bit seconds
  std::string last_address;

  // Kept in the reserved bytes; see the layout above.
  std::string password_hash;
  bool must_change_password = false;
  uint8_t charset = 0;  // a Charset of core/util/cp437.h; 0 = not chosen
  int32_t qwk_node = 0;  // 0 or 1; stored as one byte

  friend bool operator==(const UserRecord&, const UserRecord&) = default;
};

// True when the record's level is the sysop's (is_sysop_level).
bool is_sysop(const UserRecord& user);

// Describes the fixed-width fields once; the codec and anything that lists
// fields by name (editors, tests) walk these tables.
struct UserTextField {
  const char* name;
  size_t offset;
  size_t width;  // NUL included
  std::string UserRecord::*member;
};
struct UserIntField {
  const char* name;
  size_t offset;
  int32_t UserRecord::*member;
};
std::span<const UserTextField> user_text_fields();
std::span<const UserIntField> user_int_fields();
inline constexpr size_t kUserExtraOffset = 284;
inline constexpr size_t kUserColorsOffset = 840;
inline constexpr size_t kUserLastNewScanOffset = 936;

using UserRecordBytes = std::array<uint8_t, kUserRecordSize>;

// Text values longer than their field are cut to width - 1; a value is also
// cut at an embedded NUL. The number is written as it is in the record.
void encode_user(const UserRecord& record, std::span<uint8_t, kUserRecordSize> out);
UserRecordBytes encode_user(const UserRecord& record);
// Never fails: every text field ends at its first NUL or at width - 1 bytes.
UserRecord decode_user(std::span<const uint8_t, kUserRecordSize> in);

}  // namespace tarq
