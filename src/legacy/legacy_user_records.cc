#include "legacy/legacy_user_records.h"

#include <cstdint>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "store/user_record.h"

namespace tarq {

namespace {

std::string user_field(std::string_view record, size_t offset, size_t width, size_t dest_width) {
  return copy_trimmed_field(record.substr(offset), width, dest_width);
}

// A real name is shown to other callers: bytes that would steer their
// terminal are left out.
std::string without_control_bytes(std::string text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 32 && b != 127) out += c;
  }
  return out;
}

}  // namespace

std::vector<LegacyUser> read_userfile(std::string_view bytes) {
  std::vector<LegacyUser> users;
  int slot = 0;
  for (size_t at = 0; at < bytes.size() && bytes.size() - at >= kLegacyUserMinBytes; at += kLegacyUserRecord) {
    ++slot;
    std::string_view r = bytes.substr(at, kLegacyUserRecord);
    LegacyUser u;
    u.handle = user_field(r, 0, 40, kHandleWidth);
    if (u.handle.empty()) continue;
    u.slot = slot;
    u.real_name = std::string(trim(without_control_bytes(user_field(r, 40, 40, kRealNameWidth))));
    u.password = user_field(r, 189, 8, kPasswordWidth);
    u.security_level = static_cast<uint8_t>(r[373]);
    users.push_back(std::move(u));
  }
  return users;
}

}  // namespace tarq
