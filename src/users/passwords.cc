#include "users/passwords.h"

#include <crypt.h>

#include <memory>

#include "core/platform/random.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr const char* kHashScheme = "$y$";  // yescrypt, libxcrypt's default cost

// Equal length and bytes, in time that does not depend on where they differ.
bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// crypt_r of the upper-cased password with `setting` (a fresh salt or a stored
// hash). Empty on failure; libxcrypt marks failure with a leading '*'.
std::string hash_with(std::string_view password, const char* setting) {
  std::string key = to_upper(password);
  // struct crypt_data is 32 KB: too big for a session thread's stack.
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_r(key.c_str(), setting, data.get());
  std::string result;
  if (out != nullptr && out[0] == '$') result = out;
  return result;
}

}  // namespace

bool set_password(UserRecord& record, std::string_view password) {
  if (password.empty() || password.find('\0') != std::string_view::npos) return false;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt draws the salt from the kernel itself.
  if (crypt_gensalt_rn(kHashScheme, 0, nullptr, 0, setting, sizeof setting) == nullptr)
    return false;
  std::string hash = hash_with(password, setting);
  if (hash.empty() || hash.size() >= kPasswordHashWidth) return false;
  record.password_hash = std::move(hash);
  record.password.clear();
  record.must_change_password = false;
  return true;
}

bool check_password(const UserRecord& record, std::string_view password) {
  if (password.empty() || password.find('\0') != std::string_view::npos) return false;
  if (!record.password_hash.empty()) {
    std::string hash = hash_with(password, record.password_hash.c_str());
    return !hash.empty() && same_bytes(hash, record.password_hash);
  }
  return !record.password.empty() && equals_nocase(record.password, password);
}

bool password_is_legacy(const UserRecord& record) {
  return record.password_hash.empty() && !record.password.empty();
}

bool check_password_and_upgrade(UserRecord& record, std::string_view password) {
  if (!check_password(record, password)) return false;
  if (password_is_legacy(record)) set_password(record, password);
  return true;
}

std::string generate_password(size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static_assert(sizeof kAlphabet - 1 == 32, "the mask below needs 32 symbols");
  std::string out(length, '\0');
  if (!random_bytes(out.data(), out.size())) return {};
  for (char& c : out) c = kAlphabet[static_cast<unsigned char>(c) & 31];
  return out;
}

}  // namespace tarq
