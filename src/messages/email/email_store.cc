#include "messages/email/email_store.h"

#include "core/util/strings.h"
#include "messages/email/email_index.h"
#include "users/user_db.h"

namespace tarq {

int store_email(const UserRecord& from, const UserRecord& to, const BaseRecord& templ, std::string_view body) {
  if (to.number <= 0) return -1;
  BaseRecord rec = templ;
  rec.number = 0;
  rec.posted = 0;
  rec.flags = (rec.flags | kRecordPrivate) & ~(kRecordRead | kRecordDeleted);
  rec.from_name = from.handle;
  rec.from_user = from.number;
  rec.to_name = to.handle;
  rec.to_user = to.number;
  return email_append(rec, body);
}

int send_system_email(int from_user, std::string_view from_name, int to_user, std::string_view title,
                      std::string_view body) {
  UserRecord to;
  if (to_user <= 0 || load_user(to_user, to) != 0) return -1;
  BaseRecord rec;
  rec.flags = kRecordPrivate;
  rec.title = cut(title, kTitleWidth);
  rec.from_name = cut(from_name, kNameWidth);
  rec.from_user = from_user;
  rec.to_user = to_user;
  rec.to_name = cut(to.handle, kNameWidth);
  return email_append(rec, body);
}

int count_unread_email(int user) { return unread_email_count(user); }

}  // namespace tarq
