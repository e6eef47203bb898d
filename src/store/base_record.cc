#include "store/base_record.h"

#include <cstring>

#include "core/util/little_endian.h"

namespace tarq {

namespace {

// The layout of NAME.IDX. Gaps between the fields (130, 177, 225, 273) are
// reserved and stay zero.
struct TextField {
  size_t offset;
  size_t width;
  std::string BaseRecord::*member;
};
struct U32Field {
  size_t offset;
  uint32_t BaseRecord::*member;
};
struct I32Field {
  size_t offset;
  int32_t BaseRecord::*member;
};

constexpr TextField kBaseTextFields[] = {
    {8, kTitleWidth, &BaseRecord::title},
    {89, kNameWidth, &BaseRecord::from_name},
    {136, kNameWidth, &BaseRecord::origin},
    {184, kNameWidth, &BaseRecord::to_name},
    {232, kNameWidth, &BaseRecord::target_base},
    {292, kRecordFileNameWidth, &BaseRecord::file_name},
    {372, kMessageIdWidth, &BaseRecord::message_id},
};

constexpr U32Field kU32Fields[] = {
    {0, &BaseRecord::number},        {4, &BaseRecord::flags},
    {180, &BaseRecord::network},     {288, &BaseRecord::counter},
    {356, &BaseRecord::file_size},   {360, &BaseRecord::body_offset},
    {368, &BaseRecord::reply_to},
};

constexpr I32Field kI32Fields[] = {
    {132, &BaseRecord::from_user},
    {228, &BaseRecord::to_user},
    {276, &BaseRecord::script_value},
    {364, &BaseRecord::body_length},
};

constexpr size_t kPostedOffset = 280;


}  // namespace

void encode_base_record(const BaseRecord& rec, unsigned char* out) {
  std::memset(out, 0, kBaseRecordSize);
  for (const U32Field& f : kU32Fields) put_u32(out + f.offset, rec.*f.member);
  for (const I32Field& f : kI32Fields) put_u32(out + f.offset, static_cast<uint32_t>(rec.*f.member));
  put_u64(out + kPostedOffset, static_cast<uint64_t>(rec.posted));
  for (const TextField& f : kBaseTextFields) {
    const std::string& text = rec.*f.member;
    size_t n = text.size() < f.width - 1 ? text.size() : f.width - 1;
    std::memcpy(out + f.offset, text.data(), n);
  }
}

BaseRecordBytes encode_base_record(const BaseRecord& rec) {
  BaseRecordBytes bytes;
  encode_base_record(rec, bytes.data());
  return bytes;
}

BaseRecord decode_base_record(const unsigned char* in) {
  BaseRecord rec;
  for (const U32Field& f : kU32Fields) rec.*f.member = get_u32(in + f.offset);
  for (const I32Field& f : kI32Fields) rec.*f.member = static_cast<int32_t>(get_u32(in + f.offset));
  rec.posted = static_cast<int64_t>(get_u64(in + kPostedOffset));
  for (const TextField& f : kBaseTextFields) {
    const char* start = reinterpret_cast<const char*>(in + f.offset);
    const void* nul = std::memchr(start, 0, f.width - 1);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : f.width - 1;
    (rec.*f.member).assign(start, n);
  }
  return rec;
}

}  // namespace tarq
