#include "menus/menu_engine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "menu_fixture.h"
#include "menus/command_table.h"
#include "session/input.h"

namespace tarq {
namespace {

class MenuLoop : public menu_test::MenuSession {
 public:
  void run(const std::string& name = "MAIN") {
    start([name](Context& c) { run_menu(c, name); });
  }
};

// No display file: the generated list shows what the caller may use.
TEST_F(MenuLoop, GeneratedListHidesEntriesAboveLevel) {
  fb("MAIN.FB", "NOSCREEN\n\nA 10 1 who\nB 11 1 ^secret\nC 1 1 ^random\n");
  run();
  std::string first = until_prompt();
  EXPECT_NE(first.find("  (A) who\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("  (C) random\r\n"), std::string::npos) << "no leading ^ in the list";
  EXPECT_EQ(first.find("secret"), std::string::npos);
  EXPECT_NE(first.find("(MAIN) "), std::string::npos) << "the prompt names the menu";
}

// A notice for a caller who sits at the prompt shows without a key, on its
// own line, and the prompt comes back.
TEST_F(MenuLoop, AMessageQueuedAtThePromptShowsAtOnce) {
  fb("MAIN.FB", "NOSCREEN\n\nC 1 1 cls\n");
  run();
  until_prompt();
  {
    std::lock_guard<std::mutex> g(ctx().inbox_lock);
    ctx().inbox.messages.push_back(Message{kMessageNotice, 0, "Ben posted a message to you on General."});
  }
  wake_session(ctx());
  ASSERT_TRUE(expect("Ben posted a message to you on General.")) << seen_.substr(seen_.size() > 200 ? seen_.size() - 200 : 0);
  std::string again = until_prompt();
  EXPECT_NE(again.find("(MAIN) "), std::string::npos) << again;
  type("C");
  until_prompt();  // keys still work afterwards
  finish();
}

TEST_F(MenuLoop, DisplayFileAndExpertMode) {
  fb("MAIN.FB", "SCREEN\n\nC 1 1 cls\n");
  menu_test::write_file(conf_.Text + "/SCREEN.ASC", "Hello from the screen\r\n");
  ctx().user.flags |= kUserFlagExpert;
  run();
  std::string first = until_prompt();
  EXPECT_EQ(first.find("Hello from the screen"), std::string::npos) << "expert mode skips the menu";
  type("?");
  EXPECT_NE(until_prompt().find("Hello from the screen"), std::string::npos) << "? shows it anyway";
  type(" ");
  EXPECT_EQ(until_prompt().find("Hello from the screen"), std::string::npos);
  finish();
  ctx().user.flags &= ~kUserFlagExpert;
}

TEST_F(MenuLoop, MultiCharacterKeysOpenALine) {
  fb("MAIN.FB", "X\n\nR 1 5 ONE\nRN 1 5 TWO\n");
  fb("ONE.FB", "X\n\nR 1 5 ONE\nRN 1 5 TWO\n");
  fb("TWO.FB", "X\n\nQ 1 5 MAIN\n");
  run();
  until_prompt();
  type("r\r");
  until_prompt();
  type("rn\r");
  until_prompt();
  finish();
  EXPECT_EQ(menu_state(ctx()).current_fb, "TWO");
  EXPECT_EQ(menu_state(ctx()).previous_fb, "ONE");
}

TEST_F(MenuLoop, GotoReloadAndMissingMenus) {
  fb("MAIN.FB", "X\n\nG 1 5 GONE\nE 1 5\nS 1 5 SUB\n");
  fb("SUB.FB", "X\n\nQ 1 5 MAIN\n");
  run();
  until_prompt();
  type("s");
  until_prompt();
  EXPECT_EQ(menu_state(ctx()).current_fb, "SUB");
  type("q");
  until_prompt();
  type("g");  // GONE.FB is missing: logged, MAIN instead
  until_prompt();
  type("e");  // empty goto reloads the current menu
  until_prompt();
  finish();
  EXPECT_EQ(menu_state(ctx()).current_fb, "MAIN");
  EXPECT_EQ(menu_state(ctx()).previous_fb, "MAIN");
  EXPECT_NE(log_text().find("Function block GONE.FB not found"), std::string::npos) << log_text();
}

TEST_F(MenuLoop, MissingMainEndsTheLoop) {
  run("ELSEWHERE");
  EXPECT_TRUE(expect("MAIN.FB is missing from " + conf_.Scripts)) << seen_;
  thread_.join();
  EXPECT_TRUE(returned_);
  EXPECT_NE(log_text().find("Function block ELSEWHERE.FB not found"), std::string::npos);
  EXPECT_NE(log_text().find("Function block MAIN.FB not found"), std::string::npos);
}

TEST_F(MenuLoop, SysopMenuOnlyForSysop) {
  fb("MAIN.FB", "X\n\n");
  fb("SYSOP.FB", "X\n\nQ 1 5 MAIN\n");
  for (int level : {254, 255}) {
    ctx().user.security_level = level;
    run();
    until_prompt();
    type("/sysop\r");
    until_prompt();
    finish();
    EXPECT_EQ(menu_state(ctx()).current_fb, level == 255 ? "SYSOP" : "MAIN") << level;
    pair_ = testing_support::make_loopback_pair();
    ctx().socket = pair_.server.get();
    ctx().hung_up = 0;
  }
}

TEST_F(MenuLoop, UnknownCommandPauseAndLogDetail) {
  fb("MAIN.FB", "X\n\nU 1 1 nosuchthing arg\nP 1 1 ^cls\nH 50 1 cls\n");
  conf_.LogDetail = 1;
  publish();
  run();
  until_prompt();
  type("u");
  EXPECT_NE(until_prompt().find("Unknown command: nosuchthing arg"), std::string::npos);
  type("h");  // above the caller's level: silently nothing
  std::string silent = until_prompt();
  EXPECT_EQ(silent.find("Unknown"), std::string::npos);
  type("p");
  EXPECT_TRUE(expect("\f"));
  EXPECT_TRUE(expect("[PAUSE]")) << "a leading ^ pauses after the command";
  type("x");  // the key the pause waits for
  until_prompt();
  finish();
  std::string log = log_text();
  EXPECT_NE(log.find("Tester [MAIN] U"), std::string::npos) << log;
  EXPECT_NE(log.find("Tester: cls"), std::string::npos) << log;
  EXPECT_EQ(log.find("Tester [MAIN] H"), std::string::npos) << "refused keys are not logged";
}

// Output that the next menu would push off a 24-line screen is read first;
// short output stays on the screen above the menu without a pause.
TEST_F(MenuLoop, LongOutputIsReadBeforeTheMenu) {
  std::string callers;
  for (int i = 1; i <= 12; ++i) callers += "20250101|10:0" + std::to_string(i % 10) + "|1|" + std::to_string(i) + "|Caller" + std::to_string(i) + "|Town|1\r\n";
  menu_test::write_file(conf_.Data + "/CALLERS.LOG", callers);
  fb("MAIN.FB", "SCREEN\n\nL 1 1 listcallers 12\nS 1 1 listcallers 2\n");
  std::string screen;
  for (int i = 1; i <= 8; ++i) screen += "menu line " + std::to_string(i) + "\r\n";
  menu_test::write_file(conf_.Text + "/SCREEN.ASC", screen);
  ctx().user.page_length = 24;
  run();
  until_prompt();
  type("s");  // 6 lines of output, 8 of menu, 3 to the prompt: they fit
  std::string short_output = until_prompt();
  EXPECT_EQ(short_output.find("[PAUSE]"), std::string::npos) << short_output;
  EXPECT_NE(short_output.find("menu line 1"), std::string::npos);
  type("l");  // 16 lines of output do not fit above the menu
  ASSERT_TRUE(expect("Caller12"));
  ASSERT_TRUE(expect("[PAUSE]"));
  EXPECT_EQ(seen_.find("menu line 1", mark_), std::string::npos) << "the menu waits for the key";
  type("x");
  EXPECT_NE(until_prompt().find("menu line 1"), std::string::npos);
  finish();
  // A caller without page pauses is never stopped.
  pair_ = testing_support::make_loopback_pair();
  ctx().socket = pair_.server.get();
  ctx().hung_up = 0;
  ctx().user.page_length = 0;
  run();
  until_prompt();
  type("l");
  std::string continuous = until_prompt();
  EXPECT_EQ(continuous.find("[PAUSE]"), std::string::npos) << continuous;
  finish();
}

// Topic letters make digits base numbers; without them a digit is a key.
class MenuBases : public MenuLoop {
 public:
  void SetUp() override {
    MenuLoop::SetUp();
    menu_test::add_two_topics(conf_);
    publish();
  }
};

TEST_F(MenuBases, DigitsPickBasesWhenTopicsExist) {
  fb("MAIN.FB", "X\nA\n2 1 5 NEVER\n");
  run();
  until_prompt();
  EXPECT_EQ(ctx().place.current_group, 'A');
  type("3\r");
  until_prompt();
  type("9\r");  // out of range: nothing changes
  until_prompt();
  finish();
  EXPECT_EQ(ctx().place.current_base, 3) << "third accessible base of topic A";
  EXPECT_EQ(ctx().place.last_base_per_group[0], 3);
  EXPECT_EQ(menu_state(ctx()).current_fb, "MAIN") << "the digit key entry is not run";
}

TEST_F(MenuBases, DigitIsAKeyWithoutTopics) {
  fb("MAIN.FB", "X\n\n2 1 5 OTHER\n");
  fb("OTHER.FB", "X\n\n");
  run();
  until_prompt();
  type("2");
  until_prompt();
  finish();
  EXPECT_EQ(menu_state(ctx()).current_fb, "OTHER");
}

TEST_F(MenuBases, SelectBaseByNumber) {
  fb("MAIN.FB", "X\nA\n");
  start([](Context& c) {
    FunctionBlock& f = menu_state(c).fb;
    parse_function_block("X\nA\n", "MAIN", f);
    run_aux_function(c, "selectbase");
  });
  EXPECT_TRUE(expect("Current Topic: Talk"));
  EXPECT_TRUE(expect("Base A3"));
  EXPECT_TRUE(expect("Please Select (1-3)")) << seen_;
  EXPECT_EQ(seen_.find("Base A4"), std::string::npos);
  type("2");
  thread_.join();
  EXPECT_TRUE(returned_);
  EXPECT_EQ(ctx().place.current_base, 1);
}

class MenuPrograms : public MenuLoop {};

TEST_F(MenuPrograms, HxauxAndKeywords) {
  start([](Context& c) {
    EXPECT_EQ(run_menu_program(c, "HXAUX.EXE %1 cls", 3), 0);
    EXPECT_EQ(run_menu_program(c, "c:\\bbs\\hxaux %1 nosuch x", 3), -1);
    EXPECT_EQ(run_menu_program(c, "stack ^M", 4), 0);
    EXPECT_EQ(c.input.stuffed, "\r");
  });
  EXPECT_TRUE(expect("Unknown HXAUX function: nosuch"));
  thread_.join();
}

TEST_F(MenuPrograms, StdioProgramTalksToTheCaller) {
  start([](Context& c) {
    EXPECT_EQ(run_menu_program(c, "printf 'ch%1\\n'; read line; echo \"got $line\"; exit 3", 3), 3);
  });
  EXPECT_TRUE(expect("ch7\r\n")) << seen_;
  type("abc\r");
  EXPECT_TRUE(expect("got abc\r\n")) << seen_;
  thread_.join();
  EXPECT_EQ(ctx().in_door, 0);
  EXPECT_NE(log_text().find("Door returned 3"), std::string::npos);
}

TEST_F(MenuPrograms, SocketProgramGetsTheSocket) {
  start([](Context& c) { EXPECT_EQ(run_menu_program(c, "echo door-on-fd-3 >&3", 4), 0); });
  EXPECT_TRUE(expect("door-on-fd-3\n")) << seen_;
  thread_.join();
  EXPECT_NE(log_text().find("Tester running door: echo door-on-fd-3 >&3"), std::string::npos);
}

TEST_F(MenuPrograms, DroppedCallerEndsTheProgram) {
  start([](Context& c) { run_menu_program(c, "sleep 30", 3); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto begin = std::chrono::steady_clock::now();
  finish();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  EXPECT_EQ(ctx().in_door, 0);
}

}  // namespace
}  // namespace tarq
