#pragma once

#include <string_view>

#include "store/base_record.h"
#include "store/user_record.h"

namespace tarq {

// The storage side of private mail: appending to EMAIL on plain records,
// printing nothing, so offline packets, networks and other callers without a
// session store mail as the sending dialogue does.

// Appends one email from `from` to `to` built from `templ` (its title,
// attachment and reply link): private, unread, from and to the users'
// handles and numbers. The new record's position, or -1 when `to` is no user
// or the store refused it.
int store_email(const UserRecord& from, const UserRecord& to, const BaseRecord& templ, std::string_view body);

// Appends a private email from any name (the system's own mail). Its
// position, or -1 when the addressee's record cannot be read or the store
// refused it.
int send_system_email(int from_user, std::string_view from_name, int to_user, std::string_view title,
                      std::string_view body);

// Emails to `user` that are neither deleted nor read.
int count_unread_email(int user);

}  // namespace tarq
