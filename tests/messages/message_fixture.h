#pragma once

// A board with one topic of message bases and three users; the caller is
// Alice (user 1, level 10) in the menus fixture's loopback session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../menus/menu_fixture.h"
#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "plain_board.h"
#include "store/record_store.h"
#include "users/user_db.h"

namespace tarq::message_test {

// Base indexes of the fixture's configuration.
inline constexpr int kGeneral = 0;     // public
inline constexpr int kSecret = 1;      // Private = 1
inline constexpr int kAnonymous = 2;   // NameUsed = 2
inline constexpr int kOtherTopic = 3;  // group B

class MessageBoard : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    std::filesystem::create_directories(dir_ + "/upload");
    conf_.Upload = dir_ + "/upload";
    conf_.Topics = {TopicGroup{'A', 'M', "Chatter"}, TopicGroup{'B', 'M', "Other talk"}};
    conf_.Bases.clear();
    add_base("GENERAL", "General", 'A');
    add_base("SECRET", "Secret", 'A').Private = 1;
    add_base("ANON", "Whispers", 'A').NameUsed = 2;
    add_base("OTHER", "Elsewhere", 'B');
    publish();
    file_lock_init(conf_.Data);
    alice = add_user("Alice", "Alice Liddell", 10);
    bob = add_user("Bob", "Robert Paulson", 10);
    carol = add_user("Carol", "Carol Danvers", 10);
    UserRecord me;
    ASSERT_EQ(load_user(alice, me), 0);
    ctx().user = me;
    ctx().place.current_group = 'A';
    ctx().place.current_base = kGeneral;
  }

  BaseDef& add_base(const std::string& file, const std::string& name, char group) {
    return message_test::add_base(conf_, file, name, group);
  }

  static int add_user(const std::string& handle, const std::string& real_name, int level) {
    UserRecord r;
    new_user_defaults(r);
    r.handle = handle;
    r.real_name = real_name;
    r.security_level = level;
    r.flags &= ~kUserFlagFullScreenEditor;  // line editor: driven by typed lines
    return append_user(r);
  }

  // Stores a message directly; returns its position.
  static int put(const std::string& store, int from_user, const std::string& from_name, int to_user,
                 const std::string& to_name, const std::string& title, const std::string& body = "Hello\r\n",
                 uint32_t flags = 0, uint32_t reply_to = 0) {
    BaseRecord r;
    r.from_user = from_user;
    r.from_name = from_name;
    r.to_user = to_user;
    r.to_name = to_name;
    r.title = title;
    r.flags = flags;
    r.reply_to = reply_to;
    return db_append(store, r, body);
  }

  static BaseRecord record(const std::string& store, int position) {
    BaseRecord r;
    EXPECT_EQ(db_read(store, position, r), 0);
    return r;
  }

  // Waits for the session thread to return (the body ended by itself).
  bool wait_returned(int timeout_ms = 5000) {
    for (int i = 0; i < timeout_ms / 10 && !returned_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return returned_;
  }

  std::string since(size_t from) const { return seen_.substr(from); }

  // Reads what is still on its way (until 150 ms pass without a byte).
  void drain() {
    char buf[65536];
    while (socket_wait_readable(pair_.client.get(), 150) == 1) {
      long n = socket_receive(pair_.client.get(), buf, sizeof buf);
      if (n <= 0) return;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }

  int alice = 0, bob = 0, carol = 0;
};

}  // namespace tarq::message_test
