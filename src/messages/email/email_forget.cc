#include "messages/email/email_forget.h"

#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "messages/email/email_index.h"
#include "messages/email/email_lists.h"
#include "store/record_store.h"

namespace tarq {

namespace {

// Zeroes the user's word where the store has one; no file is created or grown.
void clear_pointer(const std::string& store, int user) {
  StoreLock lock(store);
  if (db_pointer_get(store, user) != 0) db_pointer_set(store, user, 0);
}

}  // namespace

int forget_user_mail(int user) {
  if (user <= 0) return 0;
  std::vector<uint32_t> addressed;
  for_each_email([&](int, const BaseRecord& rec) {
    if (rec.to_user == user && !(rec.flags & kRecordDeleted)) addressed.push_back(rec.number);
  });
  int deleted = 0;
  for (uint32_t number : addressed) {
    bool changed = false;
    email_update(number, [&](BaseRecord& rec) {
      if (rec.to_user != user || (rec.flags & kRecordDeleted)) return false;
      rec.flags |= kRecordDeleted;
      changed = true;
      return true;
    });
    if (changed) ++deleted;
  }

  std::vector<std::string> stores = {kEmailStore, kNewUploadsStore};
  for (const BaseDef& def : cfg().Bases)
    if (!def.File.empty()) stores.push_back(def.File);
  for (const std::string& store : stores) clear_pointer(store, user);

  FileLockGuard lock;  // the address book's writers hold it
  file_delete(address_book_path(user));
  for (int list = 1; list <= kMailListCount; ++list) file_delete(mail_list_path(user, list));
  return deleted;
}

}  // namespace tarq
