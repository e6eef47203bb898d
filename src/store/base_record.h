#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarq {

// One record of a store's NAME.IDX: a message, an email or a file entry.
inline constexpr size_t kBaseRecordSize = 432;

// Bits of BaseRecord::flags.
inline constexpr uint32_t kRecordDeleted = 1;
inline constexpr uint32_t kRecordPrivate = 2;
inline constexpr uint32_t kRecordPermanent = 4;   // never purged by db_pack
inline constexpr uint32_t kRecordOffline = 8;     // file bases: not on disk
inline constexpr uint32_t kRecordScriptFlag = 16;  // owned by the script `dbflag`
inline constexpr uint32_t kRecordRead = 32;       // email: the addressee read it
inline constexpr uint32_t kRecordWithheld = 64;   // listings and export skip it

// Widths of the text fields on disk, NUL included: a field holds at most
// width - 1 bytes.
inline constexpr size_t kTitleWidth = 81;
inline constexpr size_t kNameWidth = 41;  // from_name, origin, to_name, target_base
// The longest title and addressee a record holds.
inline constexpr size_t kTitleMax = kTitleWidth - 1;
inline constexpr size_t kAddresseeMax = kNameWidth - 1;
inline constexpr size_t kRecordFileNameWidth = 64;
inline constexpr size_t kMessageIdWidth = 60;

struct BaseRecord {
  uint32_t number = 0;  // stable identifier, assigned by db_append
  uint32_t flags = 0;
  std::string title;
  std::string from_name;
  int32_t from_user = 0;
  std::string origin;
  uint32_t network = 0;  // 1-based QWK network it came from, 0 local
  std::string to_name;
  int32_t to_user = 0;
  std::string target_base;  // NEWUPLDS only: the file base it is meant for
  int32_t script_value = 0;
  int64_t posted = 0;  // Unix seconds
  uint32_t counter = 0;
  std::string file_name;  // file entry's name, or an attachment in Upload
  uint32_t file_size = 0;
  uint32_t body_offset = 0;  // in NAME.BIN
  int32_t body_length = 0;   // 0: no body
  uint32_t reply_to = 0;
  std::string message_id;

  bool operator==(const BaseRecord&) const = default;
};

using BaseRecordBytes = std::array<unsigned char, kBaseRecordSize>;

// Field by field, little-endian. Text longer than its field is cut; bytes
// behind a text's NUL and the reserved bytes are written as zero.
void encode_base_record(const BaseRecord& rec, unsigned char* out);
BaseRecordBytes encode_base_record(const BaseRecord& rec);
// Any 432 bytes decode: a text field ends at its first NUL and never holds
// more than width - 1 bytes.
BaseRecord decode_base_record(const unsigned char* in);

}  // namespace tarq
