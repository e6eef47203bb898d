#include "users/access_facts.h"

namespace tarq {

AccessFacts access_facts(const UserRecord& user) {
  AccessFacts f;
  f.security_level = user.security_level;
  f.flags = static_cast<uint32_t>(user.access_flags);
  f.birth_year = user.birth_year;
  f.birth_month = user.birth_month;
  f.birth_day = user.birth_day;
  return f;
}

}  // namespace tarq
