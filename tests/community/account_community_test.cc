#include <gtest/gtest.h>

#include <filesystem>

#include "../messages/message_fixture.h"
#include "community/account_defaults.h"
#include "community/autopost.h"
#include "community/notices.h"
#include "community/page_sysop.h"
#include "community/time_bank.h"
#include "community/vote_store.h"
#include "community/voting_booth.h"
#include "community/who_and_info.h"
#include "core/util/strings.h"
#include "core/platform/clock.h"
#include "users/passwords.h"
#include "users/user_db.h"
#include "users/user_sessions.h"

namespace tarq {
namespace {

using menu_test::read_file;
using menu_test::write_file;

class Community : public message_test::MessageBoard {
 public:
  void SetUp() override {
    MessageBoard::SetUp();
    UserRecord me;
    ASSERT_EQ(load_user(alice, me), 0);
    ASSERT_TRUE(set_password(me, "OLDPASS"));
    ASSERT_EQ(save_user(me), 0);
    set_session_user(ctx(), me);
    ctx().user.page_length = 0;  // no page pauses in the transcripts
  }
  // Runs `body` as the session and waits until it returned.
  void run(std::function<void(Context&)> body, const std::string& keys = "") {
    returned_ = false;
    start(body);
    if (!keys.empty()) type(keys);
    ASSERT_TRUE(wait_returned()) << seen_;
    thread_.join();
    drain();
  }
  void add_poll(const std::string& question, std::vector<std::string> answers, int level = 1) {
    PollDef p;
    p.Question = question;
    for (size_t i = 0; i < answers.size(); ++i) p.Answer[i] = answers[i];
    p.AnswerCount = static_cast<int>(answers.size());
    p.SL = level;
    conf_.Polls.push_back(p);
    publish();
  }
};

TEST_F(Community, VoteFileGrowsWithZeroBytesAndCounts) {
  add_poll("Tea or coffee?", {"Tea", "Coffee"});
  write_file(vote_file_path(0), std::string("\x01\x02\x02", 3));
  EXPECT_EQ(vote_file_path(0), conf_.Data + "/VOTE1.DAT");
  ASSERT_EQ(record_vote(0, 10, 1), 0);
  EXPECT_EQ(read_file(vote_file_path(0)), std::string("\x01\x02\x02\0\0\0\0\0\0\x01", 10));
  EXPECT_EQ(read_vote(0, 10), 1);
  EXPECT_EQ(read_vote(0, 5), 0) << "a zero byte is no vote";
  EXPECT_EQ(read_vote(0, 500), 0) << "past the end is no vote";
  EXPECT_EQ(read_vote(3, 1), 0) << "no file is no vote";
  auto counts = count_votes(0);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);
  // A caller may change the vote.
  ASSERT_EQ(record_vote(0, 10, 2), 0);
  EXPECT_EQ(count_votes(0)[1], 3);
  for (auto [poll, user, answer] : {std::tuple{-1, 1, 1}, {0, 0, 1}, {0, 1, 11}, {50, 1, 1}})
    EXPECT_EQ(record_vote(poll, user, answer), -1) << poll << " " << user << " " << answer;
}

TEST_F(Community, ForgottenAccountLeavesNoVotes) {
  add_poll("One?", {"Yes", "No"});
  add_poll("Two?", {"Yes", "No"});
  ASSERT_EQ(record_vote(0, 2, 1), 0);
  ASSERT_EQ(record_vote(0, 3, 2), 0);
  ASSERT_EQ(record_vote(1, 2, 2), 0);
  forget_user_votes(2);
  EXPECT_EQ(read_vote(0, 2), 0);
  EXPECT_EQ(read_vote(1, 2), 0);
  EXPECT_EQ(read_vote(0, 3), 2) << "other voters keep theirs";
  forget_user_votes(99);  // beyond every file: nothing grows
  EXPECT_EQ(std::filesystem::file_size(vote_file_path(0)), 3u);
}

TEST(VoteBars, PercentAndBlocks) {
  struct Case {
    int votes, total, percent, blocks;
  };
  for (const Case& c : {Case{1, 4, 25, 5}, {3, 4, 75, 15}, {0, 0, 0, 0}, {1, 25, 4, 0}, {1, 20, 5, 1}, {2, 2, 100, 20}}) {
    EXPECT_EQ(vote_percent(c.votes, c.total), c.percent) << c.votes << "/" << c.total;
    EXPECT_EQ(vote_bar_length(c.percent), c.blocks) << c.percent;
  }
}

TEST_F(Community, BoothVotesAndShowsResults) {
  add_poll("Tea or coffee?", {"Tea", "Coffee"});
  add_poll("Staff only?", {"Yes"}, 200);
  ASSERT_EQ(record_vote(0, bob, 1), 0);
  ASSERT_EQ(record_vote(0, carol, 2), 0);
  ASSERT_EQ(record_vote(0, 9, 2), 0);
  // Unanswered polls are offered; No leaves at once.
  run([](Context& c) { voting_booth(c, true); }, "N");
  EXPECT_NE(seen_.find("There are new poll questions in the voting booth."), std::string::npos) << seen_;
  EXPECT_EQ(seen_.find("Voting Booth"), std::string::npos);
  run([](Context& c) { voting_booth(c, false); }, "V12Q");
  EXPECT_EQ(seen_.find("Staff only?"), std::string::npos) << "a poll above the caller's level is not offered";
  EXPECT_EQ(read_vote(0, alice), 2);
  const std::string tea = format("  %2d. %-40.40s %4d  %3d%% ", 1, "Tea", 1, 25);
  ASSERT_NE(seen_.find(tea), std::string::npos) << seen_;
  EXPECT_EQ(seen_.substr(seen_.find(tea) + tea.size(), 6), std::string(5, '\xDB') + "\r") << "five blocks";
  EXPECT_NE(seen_.find(format("%4d  %3d%% ", 3, 75)), std::string::npos) << seen_;

  // Every offered poll answered: checkvote says nothing.
  size_t from = seen_.size();
  run([](Context& c) {
    voting_booth(c, true);
    put_text(c, "after\n");
  });
  ASSERT_TRUE(expect("after"));
  EXPECT_EQ(since(from).find("poll"), std::string::npos) << since(from);
}

TEST(AccountAnswers, PageLengthAndDepositLimit) {
  struct Page {
    const char* answer;
    int keep, lines;
  };
  for (const Page& p : {Page{"5", 24, 10}, {"0", 24, 0}, {"", 30, 30}, {"  ", 30, 30}, {"9", 24, 10}, {"10", 24, 10},
                        {"50", 24, 50}, {"-3", 24, 0}})
    EXPECT_EQ(page_length_of(p.answer, p.keep), p.lines) << '"' << p.answer << '"';
  struct Limit {
    int max_bank, banked, left, most;
  };
  for (const Limit& l : {Limit{60, 0, 30, 29}, {60, 50, 30, 10}, {60, 60, 30, 0}, {60, 0, 0, 0}, {60, 70, 30, 0}})
    EXPECT_EQ(time_bank_deposit_limit(l.max_bank, l.banked, l.left), l.most);
}

TEST_F(Community, TimeBankDepositsAndWithdraws) {
  conf_.MaxTimeBank = 60;
  publish();
  ctx().user.daily_minutes = 30;
  // Too much changes nothing; 20 is deposited; all 20 withdrawn.
  run([](Context& c) { time_bank_menu(c); }, "D45\rD20\rW20\rQ");
  EXPECT_TRUE(seen_.find("20 minutes deposited") != std::string::npos) << seen_;
  EXPECT_TRUE(seen_.find("20 minutes withdrawn") != std::string::npos) << seen_;
  EXPECT_EQ(ctx().user.time_bank, 0);
  EXPECT_EQ(ctx().extra_minutes, 0);
  UserRecord stored;
  ASSERT_EQ(load_user(alice, stored), 0);
  EXPECT_EQ(stored.time_bank, 0);

  run([](Context& c) { time_bank_menu(c); }, "D15\rQ");
  EXPECT_EQ(ctx().extra_minutes, -15);
  ASSERT_EQ(load_user(alice, stored), 0);
  EXPECT_EQ(stored.time_bank, 15) << "saved at once";

  conf_.MaxTimeBank = 0;
  publish();
  run([](Context& c) { time_bank_menu(c); });
  EXPECT_NE(seen_.find("The time bank is not enabled."), std::string::npos);
}

TEST_F(Community, PasswordChangeNeedsTheCurrentOne) {
  struct Case {
    const char* what;
    std::string keys;
    bool changed;
    bool verify_asked;
  };
  const Case cases[] = {
      {"wrong current password", "nope\r", false, false},
      {"new one too short", "oldpass\rab\r", false, false},
      {"verification differs", "oldpass\rnewpw\rother\r", false, true},
      {"changed", "oldpass\rnewpw\rNEWPW\r", true, true},
  };
  for (const Case& c : cases) {
    size_t from = seen_.size();
    run([](Context& s) { change_password(s); }, c.keys);
    const std::string out = since(from);
    EXPECT_EQ(out.find("Verify New Password") != std::string::npos, c.verify_asked) << c.what << out;
    EXPECT_EQ(out.find("Password change aborted.") == std::string::npos, c.changed) << c.what << out;
    UserRecord stored;
    ASSERT_EQ(load_user(alice, stored), 0);
    EXPECT_EQ(check_password(stored, "NEWPW"), c.changed) << c.what;
    EXPECT_EQ(check_password(stored, "OLDPASS"), !c.changed) << c.what;
    EXPECT_TRUE(stored.password.empty()) << "only the hash is kept";
  }
  EXPECT_NE(log_text().find("Password change refused for Alice"), std::string::npos);
  EXPECT_EQ(log_text().find("oldpass"), std::string::npos);
  EXPECT_EQ(log_text().find("NEWPW"), std::string::npos);
}

TEST_F(Community, AccountMenuSettingsAreSaved) {
  // Ten lines a page come last: the screen after it pauses twice (Enter goes on).
  run([](Context& c) { account_defaults(c); }, "2" "9" "F" "3" "5\r" "\r\r" "Q");
  UserRecord stored;
  ASSERT_EQ(load_user(alice, stored), 0);
  EXPECT_TRUE(stored.flags & kUserFlagExpert);
  EXPECT_EQ(stored.page_length, 10);
  EXPECT_TRUE(stored.flags & kUserFlagFullScreenEditor) << "flipped on (the fixture's users start without it)";
  EXPECT_EQ(stored.list_style, 1);
  EXPECT_NE(seen_.find("Alice's user account defaults"), std::string::npos);
  EXPECT_NE(seen_.find("[PAUSE]"), std::string::npos) << "the menu follows the page length";
  // ASCII on a telnet line switches colour off.
  ctx().user.page_length = 0;
  ctx().terminal.ansi = 1;
  run([](Context& c) { account_defaults(c); }, "11Q");
  EXPECT_EQ(ctx().terminal.ansi, 0);
  ASSERT_EQ(load_user(alice, stored), 0);
  EXPECT_EQ(stored.video_mode, 0);
}

TEST_F(Community, AutopostKeepsTheNewestSeven) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += (i > 1 ? std::string(kAutopostSeparator) : "") + "entry " + std::to_string(i) + "\n";
  write_file(autopost_file_path(), text);
  ASSERT_EQ(add_autopost("new\n"), 0);
  const auto entries = split_autoposts(read_file(autopost_file_path()), 100);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.front(), "entry 3\n");
  EXPECT_EQ(entries[6], "entry 9\n");
  EXPECT_EQ(entries.back(), "new\n");
  EXPECT_EQ(split_autoposts("", 16).size(), 0u);
}

TEST_F(Community, AutopostOfOneCallerCannotActOnAnother) {
  EXPECT_EQ(autopost_safe_text("50% off \x1b[2J\x03" "4red\r\n%handle\x03"), "50%% off [2Jred%%handle");
  conf_.Autopost = 10;
  publish();
  run([](Context& c) { autopost_board(c); }, "Y%handle is here\r\rY");
  const std::string file = read_file(autopost_file_path());
  EXPECT_NE(file.find("\0032Alice \0031("), std::string::npos) << file;
  EXPECT_NE(file.find("  %%handle is here\n"), std::string::npos) << file;
  // Another caller reading the board sees the text as it was written.
  ctx().user.handle = "Reader";
  size_t from = seen_.size();
  run([](Context& c) { autopost_board(c); }, "N");
  EXPECT_NE(since(from).find("%handle is here"), std::string::npos) << since(from);
  EXPECT_EQ(since(from).find("Reader is here"), std::string::npos);
}

TEST_F(Community, CallerNoticesCarryNoControlBytes) {
  ASSERT_EQ(send_caller_notice("Al\x03" "1ice", bob, "hi \x1b[2J%handle\x07\x03"), 0);
  const std::string kept = read_file(notice_file_path(bob));
  EXPECT_EQ(kept, "\0036Notice from Alice:\0030 hi [2J%%handle\r\n") << kept;
}

TEST_F(Community, PagingIsLimitedPerCaller) {
  conf_.SysopAvailable = 0;
  conf_.SysOp = "Sam";
  publish();
  run([](Context& c) { EXPECT_FALSE(page_sysop(c)); });
  EXPECT_NE(seen_.find("Sam is not available for chat."), std::string::npos);
  EXPECT_EQ(seen_.find("."), seen_.find("...")) << "no ringing dots";
  EXPECT_EQ(log_text().find("paged the SysOp"), std::string::npos);

  conf_.SysopAvailable = 1;
  publish();
  // The sysop answers at once: the chat opens, and ends when the sysop closes it.
  ctx().chat_requested = 1;
  std::thread closer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    request_chat(ctx(), false);
  });
  run([](Context& c) { page_sysop(c); });
  closer.join();
  EXPECT_NE(log_text().find("Alice paged the SysOp"), std::string::npos);
  EXPECT_GT(page_wait_ms(alice, monotonic_ms()), kPageIntervalMs - 10000);
  EXPECT_EQ(page_wait_ms(bob, monotonic_ms()), 0) << "each caller has an interval of his own";
  size_t from = seen_.size();
  run([](Context& c) { EXPECT_FALSE(page_sysop(c)); });
  EXPECT_NE(since(from).find("you may page again in"), std::string::npos) << since(from);
  EXPECT_EQ(page_wait_ms(alice, monotonic_ms() + kPageIntervalMs), 0);
}

TEST_F(Community, WhoListsTheChannelsInUse) {
  Context& other = channel_context_create(42);
  context_init(other, 42);
  other.in_use = 1;
  UserRecord bob_record;
  ASSERT_EQ(load_user(bob, bob_record), 0);
  ASSERT_TRUE(claim_user_session(other, bob_record));
  set_activity(other, "Reading mail");
  Context& arriving = channel_context_create(43);
  context_init(arriving, 43);
  arriving.in_use = 1;
  conf_.Nodes = 64;
  publish();
  run([](Context& c) { who_online(c); });
  EXPECT_NE(seen_.find(format("%-4d %-6d %-32.32s %-24.24s %s", 42, bob, "Bob", "Reading mail", "Telnet")),
            std::string::npos)
      << seen_;
  EXPECT_NE(seen_.find(format("%-4d %-6s %-32.32s", 43, "-", "(logging in)")), std::string::npos) << seen_;
  for (Context* c : {&other, &arriving}) {
    c->logged_on = 0;
    c->in_use = 0;
    close_message_queue(*c);
  }
}

TEST_F(Community, UserListSearches) {
  UserRecord u;
  EXPECT_TRUE(user_list_matches(u, ""));
  u.handle = "Robert";
  u.city = "Springfield";
  EXPECT_TRUE(user_list_matches(u, "rob"));
  EXPECT_TRUE(user_list_matches(u, "FIELD"));
  EXPECT_FALSE(user_list_matches(u, "alice"));
  run([](Context& c) { user_list(c, false); }, "Scaro\rQ");
  EXPECT_NE(seen_.find(format("%-4d %-24.24s", carol, "Carol")), std::string::npos) << seen_;
  const size_t search = seen_.find("Search Text");
  ASSERT_NE(search, std::string::npos);
  EXPECT_EQ(seen_.find("Bob", search), std::string::npos) << "only matches after a search";
}

}  // namespace
}  // namespace tarq
