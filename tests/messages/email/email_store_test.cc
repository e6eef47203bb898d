#include "messages/email/email_store.h"

#include <gtest/gtest.h>

#include "../plain_board.h"
#include "messages/email/email_index.h"

namespace tarq {
namespace {

class EmailStore : public message_test::PlainBoard {
 public:
  static BaseRecord mail(int position) {
    BaseRecord r;
    EXPECT_EQ(db_read(kEmailStore, position, r), 0);
    return r;
  }
};

TEST_F(EmailStore, StoresFromAndToTheUsers) {
  // A template carried over from another mail: its sender, addressee, number
  // and read/deleted marks are not the new mail's.
  BaseRecord templ;
  templ.title = "Lunch";
  templ.file_name = "MENU.TXT";
  templ.file_size = 12;
  templ.reply_to = 4;
  templ.from_name = "Someone Else";
  templ.from_user = 99;
  templ.to_name = "Nobody";
  templ.number = 77;
  templ.flags = kRecordRead | kRecordDeleted;
  const int position = store_email(user(alice), user(bob), templ, "Noon?\r\n");
  ASSERT_EQ(position, 1);
  BaseRecord r = mail(position);
  EXPECT_EQ(r.title, "Lunch");
  EXPECT_EQ(r.from_name, "Alice");
  EXPECT_EQ(r.from_user, alice);
  EXPECT_EQ(r.to_name, "Bob");
  EXPECT_EQ(r.to_user, bob);
  EXPECT_EQ(r.file_name, "MENU.TXT");
  EXPECT_EQ(r.file_size, 12u);
  EXPECT_EQ(r.reply_to, 4u);
  EXPECT_NE(r.number, 77u);
  EXPECT_EQ(r.flags & (kRecordPrivate | kRecordRead | kRecordDeleted), kRecordPrivate);
  EXPECT_EQ(db_body(kEmailStore, r), "Noon?\r\n");
  EXPECT_EQ(count_unread_email(bob), 1);
  EXPECT_EQ(count_unread_email(alice), 0);
}

TEST_F(EmailStore, RefusalsStoreNothing) {
  struct Case {
    const char* what;
    bool vanish_store;
    int to;  // 0: a record that names no user
  };
  const Case cases[] = {
      {"addressee is no user", false, 0},
      {"the store refuses", true, 2},
  };
  for (const Case& c : cases) {
    if (c.vanish_store) {
      conf_.Database = dir_ + "/vanished";
      publish();
    }
    UserRecord to = c.to > 0 ? user(c.to) : UserRecord{};
    EXPECT_EQ(store_email(user(alice), to, BaseRecord{}, "x\r\n"), -1) << c.what;
    EXPECT_EQ(count_unread_email(bob), 0) << c.what;
  }
  conf_.Database = dir_ + "/db";
  publish();
  EXPECT_EQ(db_count(kEmailStore), 0);
}

}  // namespace
}  // namespace tarq
