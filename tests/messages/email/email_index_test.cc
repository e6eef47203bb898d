#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "core/platform/fs.h"
#include "email_fixture.h"
#include "messages/email/email_pack.h"

namespace tarq::email_test {
namespace {

using UnreadIndex = EmailBoard;

void expect_counts(const std::vector<std::pair<int, int>>& user_and_count, const char* label) {
  for (auto [u, n] : user_and_count) EXPECT_EQ(count_unread_email(u), n) << label << " user " << u;
}

TEST_F(UnreadIndex, FollowsStoresReadsAndDeletes) {
  EXPECT_EQ(count_unread_email(bob), 0);  // no store at all
  const int p1 = send_system_email(alice, "Alice", bob, "one", "a\r\n");
  const int p2 = send_system_email(alice, "Alice", bob, "two", "b\r\n");
  send_system_email(bob, "Bob", carol, "three", "c\r\n");
  ASSERT_GT(p1, 0);
  ASSERT_GT(p2, 0);
  EXPECT_EQ(count_unread_email(bob), 2);
  EXPECT_EQ(count_unread_email(carol), 1);
  EXPECT_EQ(count_unread_email(alice), 0);

  const std::vector<BaseRecord> all = mails();
  email_update(all[0].number, [](BaseRecord& r) {
    r.flags |= kRecordRead;
    return true;
  });
  EXPECT_EQ(count_unread_email(bob), 1);
  // Deleting mail already read changes nothing; deleting unread mail counts.
  email_update(all[0].number, [](BaseRecord& r) {
    r.flags |= kRecordDeleted;
    return true;
  });
  EXPECT_EQ(count_unread_email(bob), 1);
  email_update(all[2].number, [](BaseRecord& r) {
    r.flags |= kRecordDeleted;
    return true;
  });
  EXPECT_EQ(count_unread_email(carol), 0);
  // Readdressing moves the count.
  email_update(all[1].number, [&](BaseRecord& r) {
    r.to_user = dave;
    return true;
  });
  EXPECT_EQ(count_unread_email(bob), 0);
  EXPECT_EQ(count_unread_email(dave), 1);
}

TEST_F(UnreadIndex, SystemEmailToNoUserStoresNothing) {
  EXPECT_EQ(send_system_email(1, "SysOp", 999, "x", "y"), -1);
  EXPECT_EQ(send_system_email(1, "SysOp", 0, "x", "y"), -1);
  EXPECT_TRUE(mails().empty());
}

struct Tamper {
  const char* label;
  std::function<void(EmailBoard&)> change;
  int bob_after, carol_after;  // unread counts once the change is made
};

// Whatever changed the store or the index behind its back, the next count
// is right again. Each case starts from three unread mails to Bob and one to
// Carol.
TEST_F(UnreadIndex, RebuiltAfterChangesItDidNotSee) {
  const std::string unr = unread_index_path();
  const Tamper cases[] = {
      {"index deleted", [&](EmailBoard&) { file_delete(unr); }, 3, 1},
      {"index cut short",
       [&](EmailBoard&) {
         UniqueFd fd = open_fd(unr, O_RDWR);
         fd_truncate(fd.get(), fd_length(fd.get()) - 4);
       },
       3, 1},
      {"index header damaged", [&](EmailBoard&) { menu_test::write_file(unr, std::string(64, '\xff')); }, 3, 1},
      {"read flag set by db_write",
       [&](EmailBoard&) {
         BaseRecord r;
         ASSERT_EQ(db_read(kEmailStore, 1, r), 0);
         r.flags |= kRecordRead;
         ASSERT_EQ(db_write(kEmailStore, 1, r), 0);
       },
       2, 1},
      {"mail added by db_append",
       [&](EmailBoard& b) {
         BaseRecord r;
         r.flags = kRecordPrivate;
         r.to_user = b.bob;
         ASSERT_GT(db_append(kEmailStore, r, "x"), 0);
       },
       4, 1},
      {"store packed",
       [&](EmailBoard&) {
         BaseRecord r;
         ASSERT_EQ(db_read(kEmailStore, 2, r), 0);
         r.flags |= kRecordDeleted;
         ASSERT_EQ(db_write(kEmailStore, 2, r), 0);
         ASSERT_EQ(pack_email_store(), 0);
       },
       2, 1},
      {"store removed", [&](EmailBoard&) { file_delete(store_file_path()); }, 0, 0},
  };
  for (const Tamper& t : cases) {
    file_delete(store_file_path());
    file_delete(unr);
    for (int i = 0; i < 3; ++i) put_mail(alice, "Alice", bob, "Bob", "t" + std::to_string(i));
    put_mail(bob, "Bob", carol, "Carol", "c");
    expect_counts({{bob, 3}, {carol, 1}}, "before");
    t.change(*this);
    expect_counts({{alice, 0}, {bob, t.bob_after}, {carol, t.carol_after}, {dave, 0}}, t.label);
    // And it keeps following changes made through it afterwards.
    put_mail(alice, "Alice", bob, "Bob", "after");
    expect_counts({{bob, t.bob_after + 1}}, t.label);
  }
}

TEST_F(UnreadIndex, UserNumbersOutsideTheTable) {
  put_mail(alice, "Alice", kUnreadIndexMaxUser + 5, "Far", "far away");
  put_mail(alice, "Alice", -3, "Nobody", "negative");
  EXPECT_EQ(count_unread_email(kUnreadIndexMaxUser + 5), 1);
  EXPECT_EQ(count_unread_email(-3), 0);
  EXPECT_EQ(count_unread_email(0), 0);
  // The index did not grow to cover the far user.
  EXPECT_LT(file_length(unread_index_path()), 4096);
}

using UnreadIndexConcurrency = EmailBoard;

TEST_F(UnreadIndexConcurrency, ParallelStoresAndReadsStayCounted) {
  constexpr int kPerThread = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        put_mail(alice, "Alice", t % 2 ? bob : carol, "x", "m");
        if (i % 3 == 0) {
          std::vector<BaseRecord> all = mails();
          if (!all.empty()) {
            email_update(all[static_cast<size_t>(i) % all.size()].number, [](BaseRecord& r) {
              r.flags |= kRecordRead;
              return true;
            });
          }
        }
        count_unread_email(bob);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mails().size(), 4u * kPerThread);
  for (int u : {bob, carol}) EXPECT_EQ(count_unread_email(u), unread_in_store(u)) << "after threads, user " << u;
}

}  // namespace
}  // namespace tarq::email_test
