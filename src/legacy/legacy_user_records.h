#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// USERFILE.DAT of the predecessor: records of 1048 bytes from offset 0. Only
// the handle, the real name, the password and the security level come over.
inline constexpr size_t kLegacyUserRecord = 1048;
inline constexpr size_t kLegacyUserMinBytes = 400;  // a record is read while this much of it is in the file

struct LegacyUser {
  int slot = 0;           // the record's place in the file, from 1
  std::string handle;     // trimmed, never empty
  std::string real_name;  // trimmed; control bytes removed
  std::string password;   // trimmed, as typed; empty when the record has none
  int security_level = 0; // 0-255
  bool operator==(const LegacyUser&) const = default;
};

// The users of the file in file order; deleted slots (empty handle) are
// skipped. No file is touched.
std::vector<LegacyUser> read_userfile(std::string_view bytes);

}  // namespace tarq
