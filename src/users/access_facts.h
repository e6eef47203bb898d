#pragma once

#include "core/config/config.h"
#include "store/user_record.h"

namespace tarq {

// What the base and topic access rules look at in a user's record.
AccessFacts access_facts(const UserRecord& user);

}  // namespace tarq
