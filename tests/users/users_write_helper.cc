// Writes users into a Data folder for tests that look at USERS.DAT from
// outside this process.
//   users_write_helper sample DIR              five fully filled users
//   users_write_helper append DIR COUNT PREFIX COUNT new users PREFIX0.., their
//                                              numbers on standard output
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "users/passwords.h"
#include "users/user_db.h"

namespace {

using namespace tarq;

// Values a reader can predict from the user number and the field's offset
// or name alone.
UserRecord sample_user(int n) {
  UserRecord r;
  for (const auto& f : user_text_fields()) r.*f.member = std::string(f.name) + "-" + std::to_string(n);
  for (const auto& f : user_int_fields()) r.*f.member = n * 100000 + static_cast<int>(f.offset);
  for (size_t i = 0; i < kUserExtraCount; ++i)
    r.extra[i] = "extra" + std::to_string(i + 1) + "-" + std::to_string(n);
  for (size_t i = 0; i < kUserColorCount; ++i) r.colors[i] = static_cast<uint8_t>(n + i);
  r.last_new_scan = 3000000000LL + n;
  r.handle = "User" + std::to_string(n);
  if (n == 3) r.city = std::string(60, 'C');  // longer than its field
  set_password(r, "Secret" + std::to_string(n));
  r.must_change_password = n == 1;
  r.charset = static_cast<uint8_t>(n % 3);  // unset, CP437, UTF-8 in turn
  return r;
}

void use_folder(const std::string& dir) {
  Config c;
  config_set_defaults(c);
  c.Data = dir;
  config_publish(c);
  file_lock_init(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "sample") {
    use_folder(argv[2]);
    for (int n = 1; n <= 5; ++n) {
      UserRecord r = sample_user(n);
      if (append_user(r) != n) return 1;
    }
    return 0;
  }
  if (mode == "append" && argc > 4) {
    use_folder(argv[2]);
    int count = std::atoi(argv[3]);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the test starts when the first number arrives
    for (int i = 0; i < count; ++i) {
      UserRecord r;
      new_user_defaults(r);
      r.handle = argv[4] + std::to_string(i);
      std::printf("%d\n", append_user(r));
    }
    return 0;
  }
  std::fprintf(stderr, "usage: users_write_helper sample DIR | append DIR COUNT PREFIX\n");
  return 2;
}
