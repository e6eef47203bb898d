#include "users/user_updates.h"

#include "users/user_db.h"
#include "users/user_merge.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

// The fields of the user editor: every text and counter it shows a key for.
constexpr std::string UserRecord::*kEditedText[] = {
    &UserRecord::handle,      &UserRecord::real_name,  &UserRecord::address,    &UserRecord::city,
    &UserRecord::state,       &UserRecord::zip,        &UserRecord::voice_phone, &UserRecord::data_phone,
    &UserRecord::forward_to,  &UserRecord::expiration, &UserRecord::password,   &UserRecord::password_hash,
};
constexpr int32_t UserRecord::*kEditedNumbers[] = {
    &UserRecord::security_level, &UserRecord::access_flags,     &UserRecord::flags,
    &UserRecord::daily_minutes,  &UserRecord::credits,          &UserRecord::verify_birthday,
    &UserRecord::ratio_exempt,   &UserRecord::files_uploaded,   &UserRecord::kb_uploaded,
    &UserRecord::files_downloaded, &UserRecord::kb_downloaded,
};

}  // namespace

void copy_edited_user_fields(UserRecord& to, const UserRecord& from) {
  for (auto m : kEditedText) to.*m = from.*m;
  for (auto m : kEditedNumbers) to.*m = from.*m;
  to.extra = from.extra;
  to.must_change_password = from.must_change_password;
  to.qwk_node = from.qwk_node;
}

int offer_user_update(const Context& editor, const UserRecord& record, bool deleted) {
  const int channel = find_user_channel(record.number);
  if (channel < 0 || channel == editor.channel) return -1;
  Context* target = channel_context(channel);
  if (!target) return -1;
  post_session_task(*target, [record, deleted](Context& c) { apply_user_update(c, record, deleted); });
  if (deleted) request_logoff(*target, kLogoffBySysop);
  return channel;
}

bool apply_user_update(Context& c, const UserRecord& record, bool deleted) {
  if (record.number != c.user.number || c.user.number <= 0) return false;
  if (deleted) {
    c.user.number = 0;
    return true;
  }
  UserRecord& base = session_on_file(c);
  UserRecord disk;
  if (base.number == c.user.number && load_user(c.user.number, disk) == 0 && !disk.handle.empty()) {
    UserRecord merged = disk;
    merge_user_changes(base, session_user_as_stored(c), merged);
    base = disk;
    set_session_user(c, merged);
    return true;
  }
  copy_edited_user_fields(c.user, record);
  // The level the session keeps on file follows the sysop's change.
  if (c.stored_security_level >= 0) c.stored_security_level = record.security_level;
  return true;
}

}  // namespace tarq
