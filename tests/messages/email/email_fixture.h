#pragma once

// A board with a handful of users and a caller (Alice) in a session on a
// loopback socket, for the email dialogues. The line editor is used, so a
// text is typed as lines ended by "/S".

#include <filesystem>
#include <string>
#include <vector>

#include "../../menus/menu_fixture.h"
#include "core/platform/file_lock.h"
#include "messages/email/email.h"
#include "messages/email/email_index.h"
#include "store/record_store.h"
#include "store/store_files.h"
#include "users/user_db.h"

namespace tarq::email_test {

class EmailBoard : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    for (const char* sub : {"upload", "temp"}) std::filesystem::create_directories(dir_ + "/" + sub);
    conf_.Upload = dir_ + "/upload";
    conf_.Temp = dir_ + "/temp";
    conf_.SysOp = "Sam Sysop";
    conf_.EmailOthers = 10;
    conf_.CarbonCopy = 10;
    conf_.MultiMail = 10;
    conf_.EmailSysopAttach = 255;
    conf_.EmailOtherAttach = 255;
    publish();
    file_lock_init(conf_.Data);
    root = add_user("Root", 255);
    alice = add_user("Alice", 10);
    bob = add_user("Bob", 10);
    carol = add_user("Carol", 10);
    dave = add_user("Dave", 10);
    sam = add_user("Sam Sysop", 100);
    login_as(alice);
  }

  static int add_user(const std::string& handle, int level, const std::string& forward = {}) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = handle + " Realname";
    r.security_level = level;
    r.forward_to = forward;
    r.flags &= ~kUserFlagFullScreenEditor;
    return append_user(r);
  }
  static void set_forward(int user, const std::string& to) {
    UserRecord r;
    ASSERT_EQ(load_user(user, r), 0);
    r.forward_to = to;
    ASSERT_EQ(save_user(r), 0);
  }
  void login_as(int user) {
    UserRecord me;
    ASSERT_EQ(load_user(user, me), 0);
    ctx().user = me;
  }

  static std::string store_file_path() { return store_file(kEmailStore, "IDX"); }
  // Every email of the store, in store order.
  static std::vector<BaseRecord> mails() {
    std::vector<BaseRecord> out;
    for (EmailSlot& s : load_email_records()) out.push_back(s.rec);
    return out;
  }
  // The unread count found by reading the whole store.
  // The unread mail of `user` as the test sees the store: addressed to the
  // user, neither read nor deleted (the rule written out here, not taken from
  // the index's code).
  static int unread_in_store(int user) {
    int n = 0;
    for (const BaseRecord& r : mails()) n += r.to_user == user && (r.flags & (kRecordRead | kRecordDeleted)) == 0;
    return n;
  }
  static int put_mail(int from, const std::string& from_name, int to, const std::string& to_name,
                      const std::string& title, uint32_t flags = kRecordPrivate, const std::string& body = "Hi\r\n") {
    BaseRecord r;
    r.flags = flags;
    r.from_user = from;
    r.from_name = from_name;
    r.to_user = to;
    r.to_name = to_name;
    r.title = title;
    return email_append(r, body);
  }
  bool wait_returned(int timeout_ms = 5000) {
    for (int i = 0; i < timeout_ms / 10 && !returned_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return returned_;
  }
  // Types a line after `prompt` has shown.
  void answer(const std::string& prompt, const std::string& line) {
    ASSERT_TRUE(expect(prompt)) << "no '" << prompt << "' in:\n" << seen_.substr(mark_);
    type(line + "\r");
  }
  void key(const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(expect(prompt)) << "no '" << prompt << "' in:\n" << seen_.substr(mark_);
    type(keys);
  }

  // What the session printed since the last look, for calls made on the
  // test's own thread.
  std::string output() {
    flush_output(ctx());
    std::string got = testing_support::read_available(pair_.client.get(), 50);
    seen_ += got;
    mark_ = seen_.size();
    return got;
  }
  static UserRecord user(int n) {
    UserRecord r;
    EXPECT_EQ(load_user(n, r), 0);
    return r;
  }

  int root = 0, alice = 0, bob = 0, carol = 0, dave = 0, sam = 0;
};

}  // namespace tarq::email_test
