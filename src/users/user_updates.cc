#include "users/user_updates.h"

#include <array>
#include <mutex>
#include <optional>

#include "users/user_sessions.h"

namespace tarq {

namespace {

struct PendingUpdate {
  UserRecord record;
  bool deleted = false;
};

std::mutex g_lock;
std::array<std::optional<PendingUpdate>, kChannelCount> g_pending;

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
}

int offer_user_update(const Context& editor, const UserRecord& record, bool deleted) {
  const int channel = find_user_channel(record.number);
  if (channel < 0 || channel == editor.channel) return -1;
  Context* target = channel_context(channel);
  if (!target) return -1;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    PendingUpdate& slot = g_pending[static_cast<size_t>(channel)].emplace();
    slot.record = record;
    slot.deleted = deleted;
  }
  if (deleted) request_logoff(*target, kLogoffBySysop);
  else wake_session(*target);
  return channel;
}

bool apply_user_update(Context& c) {
  if (c.channel < 0 || c.channel >= kChannelCount) return false;
  std::optional<PendingUpdate> update;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    update.swap(g_pending[static_cast<size_t>(c.channel)]);
  }
  // A change for another account (the session has since changed hands) is dropped.
  if (!update || update->record.number != c.user.number || c.user.number <= 0) return false;
  if (update->deleted) {
    c.user.number = 0;
    return true;
  }
  copy_edited_user_fields(c.user, update->record);
  // The level the session keeps on file follows the sysop's change.
  if (c.stored_security_level >= 0) c.stored_security_level = update->record.security_level;
  return true;
}

}  // namespace tarq
