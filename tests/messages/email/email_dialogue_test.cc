#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "community/notices.h"
#include "core/platform/fs.h"
#include "email_fixture.h"
#include "messages/email/email_lists.h"

namespace tarq::email_test {
namespace {

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

using ResolveAddressee = EmailBoard;

struct ResolveCase {
  const char* label;
  std::function<void(EmailBoard&)> setup;
  int caller_level;
  std::string text;
  int EmailBoard::*want;  // nullptr: refused
  size_t forwarded;
  const char* message;
};

TEST_F(ResolveAddressee, ForwardingAndWhoMayBeWritten) {
  const int zed = add_user("Zed", 10);
  UserRecord gone = user(zed);
  gone.handle.clear();
  ASSERT_EQ(save_user(gone), 0);
  auto none = [](EmailBoard&) {};
  const ResolveCase cases[] = {
      {"unknown name", none, 10, "Nobody", nullptr, 0, "Unknown user."},
      {"deleted user by name", none, 10, "Zed", nullptr, 0, "Unknown user."},
      {"deleted user by number", none, 10, std::to_string(zed), nullptr, 0, "Unknown user."},
      {"plain", none, 10, "bob", &EmailBoard::bob, 0, nullptr},
      {"by number", none, 10, std::to_string(bob), &EmailBoard::bob, 0, nullptr},
      {"to oneself", none, 10, "Alice", &EmailBoard::alice, 0, nullptr},
      {"forwarded", [](EmailBoard& b) { set_forward(b.bob, "Dave"); }, 10, "Bob", &EmailBoard::dave, 1, nullptr},
      {"forwarded by number", [](EmailBoard& b) { set_forward(b.bob, std::to_string(b.dave)); }, 10, "Bob",
       &EmailBoard::dave, 1, nullptr},
      {"chain of two",
       [](EmailBoard& b) {
         set_forward(b.bob, "Carol");
         set_forward(b.carol, "Dave");
       },
       10, "Bob", &EmailBoard::dave, 2, nullptr},
      {"loop stops after four hops",
       [](EmailBoard& b) {
         set_forward(b.bob, "Carol");
         set_forward(b.carol, "Bob");
       },
       10, "Bob", &EmailBoard::bob, 4, nullptr},
      {"forward to oneself", [](EmailBoard& b) { set_forward(b.bob, "bob"); }, 10, "Bob", &EmailBoard::bob, 0, nullptr},
      {"forward to nobody", [](EmailBoard& b) { set_forward(b.bob, "Ghost"); }, 10, "Bob", &EmailBoard::bob, 0, nullptr},
      {"forward to a deleted user", [zed](EmailBoard& b) { set_forward(b.bob, std::to_string(zed)); }, 10, "Bob",
       &EmailBoard::bob, 0, nullptr},
      {"low level to user 1", none, 5, "1", &EmailBoard::root, 0, nullptr},
      {"low level to the SysOp name", none, 5, "sam sysop", &EmailBoard::sam, 0, nullptr},
      {"low level to another", none, 5, "Bob", nullptr, 0, "You may only send email to the SysOp."},
      {"low level, forwarded to the SysOp", [](EmailBoard& b) { set_forward(b.bob, "Sam Sysop"); }, 5, "Bob",
       &EmailBoard::sam, 1, nullptr},
      {"low level, SysOp forwards elsewhere", [](EmailBoard& b) { set_forward(b.sam, "Carol"); }, 5, "Sam Sysop",
       nullptr, 1, "You may only send email to the SysOp."},
  };
  for (const ResolveCase& c : cases) {
    for (int u : {bob, carol, dave, sam}) set_forward(u, "");
    c.setup(*this);
    ctx().user.security_level = c.caller_level;
    output();
    UserRecord out;
    const int got = resolve_addressee(ctx(), c.text, out);
    const std::string shown = output();
    const int want = c.want ? this->*c.want : 0;
    EXPECT_EQ(got, want) << c.label;
    if (want) {
      EXPECT_EQ(out.number, want) << c.label;
    }
    EXPECT_EQ(occurrences(shown, "Mail forwarded."), c.forwarded) << c.label << shown;
    if (c.message) {
      EXPECT_NE(shown.find(c.message), std::string::npos) << c.label << shown;
    }
  }
}

using SendEmail = EmailBoard;

TEST_F(SendEmail, ForwardedMailWithCarbonCopy) {
  set_forward(bob, "Dave");
  start([](Context& c) { send_email(c); });
  key("Select: ", "L");
  answer("Enter user name or number.", "Bob");
  ASSERT_TRUE(expect("Mail forwarded."));
  ASSERT_TRUE(expect("To: "));
  ASSERT_TRUE(expect("Dave"));
  answer("Title: ", "Lunch");
  answer("/S=Save", "See you at noon");
  type("/S\r");
  ASSERT_TRUE(expect("Sent to "));
  ASSERT_TRUE(expect("Dave."));
  key("Send carbon-copies?", "Y");
  answer("CC to (Enter to finish): ", "Carol");
  ASSERT_TRUE(expect("Carol."));
  answer("CC to (Enter to finish): ", "");
  ASSERT_TRUE(wait_returned());

  std::vector<BaseRecord> all = mails();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].to_user, dave);
  EXPECT_EQ(all[1].to_user, carol);
  for (const BaseRecord& r : all) {
    EXPECT_EQ(r.title, "Lunch");
    EXPECT_EQ(r.from_user, alice);
    EXPECT_EQ(r.from_name, "Alice");
    EXPECT_EQ(r.flags, kRecordPrivate);
    EXPECT_EQ(db_body(kEmailStore, r), "See you at noon\r\n");
  }
  EXPECT_EQ(count_unread_email(dave), 1);
  EXPECT_EQ(count_unread_email(carol), 1);
  EXPECT_EQ(count_unread_email(bob), 0);
  EXPECT_EQ(user(alice).emails_sent, 1);
  EXPECT_NE(log_text().find("Alice sent email to Dave"), std::string::npos);
}

TEST_F(SendEmail, FailedStoreIsReportedNotSent) {
  // The store's folder is a file: nothing can be written there.
  menu_test::write_file(dir_ + "/blocked", "x");
  conf_.Database = dir_ + "/blocked/db";
  publish();
  start([this](Context& c) { send_email(c, std::to_string(bob)); });
  answer("Title: ", "Lost?");
  answer("/S=Save", "text");
  type("/S\r");
  ASSERT_TRUE(expect("could not be stored"));
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(seen_.find("Sent to"), std::string::npos);
  EXPECT_EQ(seen_.find("carbon"), std::string::npos);
  EXPECT_EQ(user(alice).emails_sent, 0);
  EXPECT_EQ(log_text().find("sent email"), std::string::npos);
}

TEST_F(SendEmail, AbortedTextStoresNothing) {
  start([this](Context& c) { send_email(c, "Bob"); });
  answer("Title: ", "Never");
  answer("/S=Save", "/A");
  key("Abort: Confirm?", "Y");
  ASSERT_TRUE(expect("Aborted."));
  ASSERT_TRUE(wait_returned());
  EXPECT_TRUE(mails().empty());
  EXPECT_EQ(log_text().find("sent email"), std::string::npos);
}

TEST_F(SendEmail, AddressBookChoice) {
  ASSERT_EQ(add_address_entry(alice, "Carol", "work"), kAddressAdded);
  ASSERT_EQ(add_address_entry(alice, "Bob", "friend"), kAddressAdded);
  start([](Context& c) { send_email(c); });
  key("Select: ", "A");
  ASSERT_TRUE(expect("friend"));
  key("Select (1-2)", "2");
  answer("Title: ", "Hi");
  answer("/S=Save", "x");
  type("/S\r");
  key("Send carbon-copies?", "N");
  ASSERT_TRUE(wait_returned());
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0].to_user, bob);
}

TEST_F(SendEmail, FeedbackGoesToTheChosenTarget) {
  conf_.FeedbackTargets = {FeedbackDef{"The boss", sam}, FeedbackDef{"Technical", root}};
  conf_.CarbonCopy = 255;
  publish();
  start([](Context& c) { send_feedback(c); });
  key("Feedback: (1-2)", "2");
  answer("Title: ", "Bug");
  answer("/S=Save", "It broke");
  type("/S\r");
  ASSERT_TRUE(wait_returned());
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0].to_user, root);

  // Without targets the SysOp's account receives it.
  conf_.FeedbackTargets.clear();
  publish();
  returned_ = false;
  thread_.join();
  start([](Context& c) { send_feedback(c); });
  answer("Title: ", "Hello");
  answer("/S=Save", "x");
  type("/S\r");
  ASSERT_TRUE(wait_returned());
  ASSERT_EQ(mails().size(), 2u);
  EXPECT_EQ(mails()[1].to_user, sam);
}

TEST_F(SendEmail, ForcedFeedbackCannotBeSkipped) {
  conf_.FeedbackTargets = {FeedbackDef{"The boss", sam}};
  conf_.CarbonCopy = 255;
  publish();
  start([](Context& c) { send_forced_feedback(c); });
  key("Feedback: (1-1)", "Q");  // no way out of the choice
  key("Feedback: (1-1)", "\r");
  key("Feedback: (1-1)", "1");
  ASSERT_TRUE(expect("Title: [New user feedback]"));
  answer("Title: ", "");  // takes the offered title
  answer("/S=Save", "/A");
  key("Abort: Confirm?", "Y");
  ASSERT_TRUE(expect("You must leave feedback to the sysop."));
  answer("Title: ", "");
  answer("/S=Save", "Hello from a new caller");
  type("/S\r");
  ASSERT_TRUE(wait_returned());
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0].to_user, sam);
  EXPECT_EQ(mails()[0].title, "New user feedback");

  // A recipient that is no user ends it at once rather than asking forever.
  conf_.FeedbackTargets = {FeedbackDef{"Gone", 999}};
  publish();
  returned_ = false;
  thread_.join();
  start([](Context& c) { send_forced_feedback(c); });
  key("Feedback: (1-1)", "1");
  ASSERT_TRUE(expect("the recipient is not a user"));
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(mails().size(), 1u);
}

using ReadEmail = EmailBoard;

TEST_F(ReadEmail, NewMailMarkedReadAndSenderTold) {
  put_mail(bob, "Bob", alice, "Alice", "From Bob");
  put_mail(alice, "Alice", alice, "Alice", "Note to self");
  put_mail(carol, "Carol", bob, "Bob", "Not mine");
  put_mail(carol, "Carol", alice, "Alice", "Old", kRecordPrivate | kRecordRead);
  ASSERT_EQ(count_unread_email(alice), 2);
  start([](Context& c) { read_email(c, kEmailToCaller); });
  key("L)ocal Q)uit: ", "N");
  ASSERT_TRUE(expect("From Bob"));
  key("[1/2]", "\r");
  ASSERT_TRUE(expect("Note to self"));
  key("[2/2]", "\r");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(count_unread_email(alice), 0);
  EXPECT_EQ(count_unread_email(bob), 1);
  const std::string bobs = menu_test::read_file(notice_file_path(bob));
  EXPECT_NE(bobs.find("Alice read your email \"From Bob\"."), std::string::npos) << bobs;
  EXPECT_FALSE(file_exists(notice_file_path(alice)));
}

TEST_F(ReadEmail, SentMailNotYetReadByItsAddressees) {
  put_mail(alice, "Alice", bob, "Bob", "Unread one");
  put_mail(alice, "Alice", carol, "Carol", "Read one", kRecordPrivate | kRecordRead);
  put_mail(bob, "Bob", carol, "Carol", "Someone else's");
  start([](Context& c) { read_email(c, kEmailFromCaller); });
  key("L)ocal Q)uit: ", "\r");  // Enter means New
  ASSERT_TRUE(expect("Unread one"));
  key("[1/1]", "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(seen_.find("Read one"), std::string::npos);
  // The sender's reading does not mark it read.
  EXPECT_EQ(count_unread_email(bob), 1);
}

TEST_F(ReadEmail, SearchFilters) {
  put_mail(bob, "Bob", alice, "Alice", "Garden party", kRecordPrivate, "bring cake\r\n");
  put_mail(carol, "Carol", alice, "Alice", "Minutes", kRecordPrivate, "the garden is done\r\n");
  put_mail(dave, "Dave", alice, "Alice", "Other", kRecordPrivate, "nothing\r\n");
  struct Case {
    const char* choice;
    const char* text;
    const char* first;
    const char* count;
  };
  const Case cases[] = {
      {"S", "garden", "Garden party", "[1/1]"},
      {"E", "garden", "Garden party", "[1/2]"},
      {"S", "carol", "Minutes", "[1/1]"},  // the sender's name
  };
  for (const Case& c : cases) {
    returned_ = false;
    if (thread_.joinable()) thread_.join();
    start([](Context& ctx) { read_email(ctx, kEmailToCaller); });
    key("L)ocal Q)uit: ", c.choice);
    answer("Search: ", c.text);
    ASSERT_TRUE(expect(c.first)) << c.choice << c.text;
    key(c.count, "Q");
    ASSERT_TRUE(wait_returned());
  }
}

TEST_F(ReadEmail, DeleteCountsAndAttachmentGoes) {
  menu_test::write_file(conf_.Upload + "/PIC.GIF", "gif");
  BaseRecord r;
  r.flags = kRecordPrivate;
  r.from_user = bob;
  r.from_name = "Bob";
  r.to_user = alice;
  r.title = "Picture";
  r.file_name = "PIC.GIF";
  ASSERT_GT(email_append(r, "see attached\r\n"), 0);
  start([](Context& c) { read_email(c, kEmailToCaller); });
  key("L)ocal Q)uit: ", "A");
  key("[1/1]", "D");
  key("Delete Attached File?", "Y");
  ASSERT_TRUE(expect("Marked for Deletion."));
  ASSERT_TRUE(wait_returned());
  EXPECT_FALSE(file_exists(conf_.Upload + "/PIC.GIF"));
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_TRUE(mails()[0].flags & kRecordDeleted);
  EXPECT_EQ(mails()[0].file_name, "");
  EXPECT_EQ(count_unread_email(alice), 0);
}

TEST_F(ReadEmail, DeletedMailLeavesTheView) {
  put_mail(bob, "Bob", alice, "Alice", "First");
  put_mail(carol, "Carol", alice, "Alice", "Second");
  put_mail(dave, "Dave", alice, "Alice", "Third");
  start([](Context& c) { read_email(c, kEmailToCaller); });
  key("L)ocal Q)uit: ", "A");
  key("[1/3]", "D");
  ASSERT_TRUE(expect("Marked for Deletion."));
  const size_t deleted_at = seen_.size();
  ASSERT_TRUE(expect("Second"));
  key("[1/2]", "1");  // the first place now holds the second mail
  ASSERT_TRUE(expect("Second"));
  key("[1/2]", "2");
  ASSERT_TRUE(expect("Third"));
  key("[2/2]", "1");
  ASSERT_TRUE(expect("Second"));
  key("[1/2]", "Q");
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(seen_.find("First", deleted_at), std::string::npos) << seen_.substr(deleted_at);
  EXPECT_EQ(seen_.find("/3]", deleted_at), std::string::npos);
  std::vector<BaseRecord> all = mails();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].flags & kRecordDeleted);
  EXPECT_FALSE(all[1].flags & kRecordDeleted);

  // Deleting the last one left ends the reader.
  returned_ = false;
  thread_.join();
  start([](Context& c) { read_email(c, kEmailToCaller); });
  key("L)ocal Q)uit: ", "A");
  key("[1/2]", "D");
  ASSERT_TRUE(expect("Marked for Deletion."));
  key("[1/1]", "D");
  ASSERT_TRUE(wait_returned());
  for (const BaseRecord& r : mails()) EXPECT_TRUE(r.flags & kRecordDeleted) << r.title;
}

TEST_F(ReadEmail, AllMailOnlyForStaff) {
  put_mail(bob, "Bob", carol, "Carol", "Private");
  start([](Context& c) { read_email(c, kEmailAll); });
  ASSERT_TRUE(wait_returned());
  EXPECT_EQ(output().find("Email -"), std::string::npos);
}

TEST_F(ReadEmail, ReplyAndAddSenderToAddressBook) {
  put_mail(bob, "Bob", alice, "Alice", "Question");
  start([](Context& c) { read_email(c, kEmailToCaller); });
  key("L)ocal Q)uit: ", "N");
  key("[1/1]", "B");
  answer("Name/Note: ", "pal");
  key("[1/1]", "R");
  answer("Title: ", "");  // keeps the offered "Re: Question"
  key("Quote from previous text?", "N");
  answer("/S=Save", "Answer");
  type("/S\r");
  key("Send carbon-copies?", "N");
  key("[1/1]", "Q");
  ASSERT_TRUE(wait_returned());
  std::vector<AddressEntry> book = load_address_book(alice);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].name, "Bob");
  EXPECT_EQ(book[0].note, "pal");
  ASSERT_EQ(mails().size(), 2u);
  EXPECT_EQ(mails()[1].to_user, bob);
  EXPECT_EQ(mails()[1].title, "Re: Question");
}

using NewMailCheck = EmailBoard;

TEST_F(NewMailCheck, AnnouncesAndOffersToRead) {
  start([](Context& c) { check_new_mail(c, true); });
  ASSERT_TRUE(expect("No new mail."));
  ASSERT_TRUE(wait_returned());
  thread_.join();
  returned_ = false;

  put_mail(bob, "Bob", alice, "Alice", "First");
  put_mail(carol, "Carol", alice, "Alice", "Second");
  start([](Context& c) { check_new_mail(c, true); });
  ASSERT_TRUE(expect("You have 2 new mail waiting."));
  key("Read your mail now?", "Y");
  ASSERT_TRUE(expect("First"));  // the reader's first question was answered New
  key("[1/2]", "Q");
  ASSERT_TRUE(wait_returned());
}

using MultiMail = EmailBoard;

TEST_F(MultiMail, ListOfThreeDeliversThree) {
  set_forward(bob, "Dave");
  start([](Context& c) { quick_mail(c); });
  key("L)ist maintenance Q)uit: ", "L");
  key("Select List Number", "1");
  answer("Enter description for new list file.", "Friends");
  for (const char* who : {"Bob", "Carol", "Root"}) {
    key("C)lear Entire List Q)uit: ", "A");
    answer("User: ", who);
    ASSERT_TRUE(expect("Adding "));
  }
  key("C)lear Entire List Q)uit: ", "Q");
  key("L)ist maintenance Q)uit: ", "S");
  ASSERT_TRUE(expect("Friends"));
  key("Select List Number", "1");
  answer("Title: ", "Party");
  answer("/S=Save", "Saturday");
  type("/S\r");
  key("L)ist maintenance Q)uit: ", "Q");
  ASSERT_TRUE(wait_returned());

  MailList list;
  ASSERT_TRUE(load_mail_list(alice, 1, list));
  EXPECT_EQ(list.description, "Friends");
  EXPECT_EQ(list.names, (std::vector<std::string>{"Bob", "Carol", "Root"}));
  std::vector<BaseRecord> all = mails();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].to_user, dave);  // Bob's mail follows his forwarding
  EXPECT_EQ(all[1].to_user, carol);
  EXPECT_EQ(all[2].to_user, root);
  for (const BaseRecord& r : all) EXPECT_EQ(db_body(kEmailStore, r), "Saturday\r\n");
}

TEST_F(MultiMail, ListsFollowWhoTheCallerMayWrite) {
  conf_.MultiMail = 5;
  publish();
  ctx().user.security_level = 5;
  // A list made by hand holds names the caller may not write to.
  std::filesystem::create_directories(conf_.Data + "/MLIST");
  menu_test::write_file(mail_list_path(alice, 2), "Hand made\r\nBob\r\nRoot\r\nNobody\r\n");
  start([](Context& c) { quick_mail(c); });
  key("L)ist maintenance Q)uit: ", "L");
  key("Select List Number", "2");
  key("C)lear Entire List Q)uit: ", "A");
  answer("User: ", "Carol");
  ASSERT_TRUE(expect("You may only send email to the SysOp."));
  key("C)lear Entire List Q)uit: ", "Q");
  key("L)ist maintenance Q)uit: ", "S");
  key("Select List Number", "2");
  answer("Title: ", "Hi");
  answer("/S=Save", "x");
  type("/S\r");
  key("L)ist maintenance Q)uit: ", "Q");
  ASSERT_TRUE(wait_returned());
  MailList list;
  ASSERT_TRUE(load_mail_list(alice, 2, list));
  EXPECT_EQ(list.names, (std::vector<std::string>{"Bob", "Root", "Nobody"}));
  std::vector<BaseRecord> all = mails();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].to_user, root);
}

TEST_F(MultiMail, OneCopyPerUser) {
  set_forward(bob, "Dave");
  start([](Context& c) { quick_mail(c); });
  key("L)ist maintenance Q)uit: ", "L");
  key("Select List Number", "1");
  answer("Enter description for new list file.", "Twice");
  for (const char* who : {"Carol", "carol", "4"}) {  // Carol is user 4 too
    key("C)lear Entire List Q)uit: ", "A");
    answer("User: ", who);
  }
  key("C)lear Entire List Q)uit: ", "Q");
  EXPECT_EQ(occurrences(seen_, "Carol is already on the list."), 2u) << seen_;
  key("L)ist maintenance Q)uit: ", "Q");
  ASSERT_TRUE(wait_returned());
  MailList list;
  ASSERT_TRUE(load_mail_list(alice, 1, list));
  EXPECT_EQ(list.names, (std::vector<std::string>{"Carol"}));

  // A list made by hand names Dave twice, once through Bob's forwarding.
  menu_test::write_file(mail_list_path(alice, 2), "By hand\r\nDave\r\nBob\r\nDAVE\r\nCarol\r\n");
  returned_ = false;
  thread_.join();
  start([](Context& c) { quick_mail(c); });
  key("L)ist maintenance Q)uit: ", "S");
  key("Select List Number", "2");
  answer("Title: ", "Once");
  answer("/S=Save", "each");
  type("/S\r");
  key("L)ist maintenance Q)uit: ", "Q");
  ASSERT_TRUE(wait_returned());
  std::vector<BaseRecord> all = mails();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].to_user, dave);
  EXPECT_EQ(all[1].to_user, carol);
}

TEST_F(MultiMail, RefusedBelowItsLevel) {
  ctx().user.security_level = 5;
  start([](Context& c) { quick_mail(c); });
  ASSERT_TRUE(expect("Multi-mail is not available at your security level."));
  ASSERT_TRUE(wait_returned());
}

}  // namespace
}  // namespace tarq::email_test
