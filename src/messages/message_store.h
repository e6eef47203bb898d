#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/base_record.h"
#include "store/user_record.h"

namespace tarq {

// The storage side of the message bases: who may see a message and posting,
// on plain records. Nothing here prints or needs a caller, so readers of
// offline packets and network imports use it as the dialogues do. A base
// index of -1 means the mail store EMAIL.

// The store a base index names: the base's File, or EMAIL for -1. Empty when
// the index names no configured base.
std::string message_store(int base);

// 1 when `viewer` may see the message, else 0. Deleted messages are never
// seen; a user above level 254 sees every other one; private messages, and
// everything in EMAIL or a private base, only by sender and addressee.
int can_see_message(const UserRecord& viewer, int base, const BaseRecord& record);

// Lines a post holds at most; the tagline fills up to it.
inline constexpr size_t kPostLineLimit = 200;

// What a post carries besides its poster and base.
struct PostFields {
  std::string to_name;             // cut to 40; empty posts to "All"
  int to_user = 0;                 // the addressee's number, 0 for none
  std::string title;               // cut to 80
  std::vector<std::string> lines;  // the text, a line each, without line ends
  uint32_t reply_to = 0;           // number of the answered message, 0 for none
};

enum class PostStatus {
  kStored,
  kNoSuchBase,   // no configured base, or not a message base
  kNotAllowed,   // the poster's level or flags may not write there
  kEmptyText,    // no lines: nothing to store
  kStoreFailed,  // the store refused the message; nothing was stored
};

struct PostResult {
  PostStatus status = PostStatus::kNoSuchBase;
  int position = 0;  // the new message's position when stored
  BaseRecord record;  // as stored (poster shown per the base's NameUsed)
};

// Whether `poster` may post on `base` (kStored when allowed), so a dialogue
// can refuse before asking for anything.
PostStatus may_post(const UserRecord& poster, int base);

// Stores a post on `base`: checks access, shows the poster as the base's
// NameUsed says (handle, real name or "Anonymous"), marks it private in a
// private base, appends the base's tagline while lines remain and tells the
// addressee (a user other than the poster) by notice. The poster's counters
// are left to count_post.
PostResult store_post(const UserRecord& poster, int base, const PostFields& fields);

// Counts a stored post for its poster: one post more and the configured
// credits. The credits given.
int count_post(UserRecord& poster);

}  // namespace tarq
