#include "messages/message_view.h"

#include <gtest/gtest.h>

#include <optional>

#include "message_fixture.h"
#include "session/output.h"

namespace tarq {
namespace {

using message_test::kGeneral;

class MessageView : public message_test::MessageBoard {};

TEST_F(MessageView, HeaderShowsEveryField) {
  BaseRecord r;
  r.title = "Lunch";
  r.from_name = "Bob";
  r.from_user = 2;
  r.to_name = "";
  r.file_name = "MENU.ZIP";
  r.file_size = 1234;
  r.reply_to = 17;
  r.posted = 5000000000;  // beyond 32 bits: the year 2128
  put("GENERAL", 2, "Bob", 0, "All", "x");
  start([&](Context& c) { show_message_header(c, kGeneral, 7, r, false); });
  ASSERT_TRUE(wait_returned());
  ASSERT_TRUE(expect("17"));
  const std::string& shown = seen_;
  for (const char* part : {"Title: ", "Lunch", "2128", "(General #7)", "Bob #2", "To:", "All",
                           "MENU.ZIP", "1234 bytes", "(Press (T) to Transfer)", "(Replys: ", "17"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
}

TEST_F(MessageView, RandomTitles) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::vector<std::string> allowed;
  };
  const std::string long_line(100, 'x');
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"only blank lines", "  \r\n\t\r\n\r\n", {}},
      {"one line, trailing blanks go", "Hello there   \r\n", {"Hello there"}},
      {"last line without a line feed", "\r\nFirst\r\nSecond", {"First", "Second"}},
      {"a long line is cut to 80", long_line + "\n", {std::string(80, 'x')}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(conf_.Text + "/RNDTITLE.3");
    if (c.file) menu_test::write_file(conf_.Text + "/RNDTITLE.3", *c.file);
    for (int round = 0; round < 20; ++round) {
      std::string title = "unchanged";
      int got = pick_random_title(3, title);
      EXPECT_EQ(got, c.allowed.empty() ? 0 : 1) << c.what;
      if (c.allowed.empty()) {
        EXPECT_EQ(title, "unchanged") << c.what;
      } else {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), title), c.allowed.end())
            << c.what << ": " << title;
      }
    }
  }
}

TEST_F(MessageView, RandomTitlesFoundInMainToo) {
  menu_test::write_file(conf_.Main + "/rndtitle.9", "From main\n");
  std::string title;
  EXPECT_EQ(pick_random_title(9, title), 1);
  EXPECT_EQ(title, "From main");
}

TEST_F(MessageView, AskTitle) {
  struct Case {
    const char* what;
    std::string typed;
    const char* default_title;
    int result;
    std::string title;
  };
  const Case cases[] = {
      {"typed, blanks trimmed", "  Hello world  \r", "", 1, "Hello world"},
      {"nothing typed", "\r", "", 0, ""},
      {"only blanks", "    \r", "", 0, ""},
      {"empty answer takes the default", "\r", "Re: Lunch", 1, "Re: Lunch"},
      {"typed replaces the default", "Other\r", "Re: Lunch", 1, "Other"},
      {"72 characters at most", std::string(90, 'a') + "\r", "", 1, std::string(72, 'a')},
  };
  for (const Case& c : cases) {
    std::string title;
    int result = -1;
    returned_ = false;
    start([&](Context& ctx) { result = ask_title(ctx, kGeneral, title, c.default_title); });
    ASSERT_TRUE(expect("Title: ")) << c.what;
    type(c.typed);
    ASSERT_TRUE(wait_returned()) << c.what;
    thread_.join();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(title, c.title) << c.what;
  }
}

TEST_F(MessageView, AskTitleOffersARandomOne) {
  conf_.Bases[kGeneral].RandomTitles = 4;
  publish();
  menu_test::write_file(conf_.Text + "/RNDTITLE.4", "Picked for you\n");
  struct Case {
    const char* answer;
    std::string typed_after;
    std::string title;
  };
  const Case cases[] = {{"Y", "", "Picked for you"}, {"N", "Own title\r", "Own title"}};
  for (const Case& c : cases) {
    std::string title;
    returned_ = false;
    start([&](Context& ctx) { ask_title(ctx, kGeneral, title, ""); });
    ASSERT_TRUE(expect("Use random title?"));
    type(c.answer);
    type(c.typed_after);
    ASSERT_TRUE(wait_returned());
    thread_.join();
    EXPECT_EQ(title, c.title);
  }
}

}  // namespace
}  // namespace tarq
