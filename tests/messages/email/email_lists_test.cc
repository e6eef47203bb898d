#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "email_fixture.h"
#include "messages/email/email_lists.h"

namespace tarq::email_test {
namespace {

struct BookCase {
  const char* label;
  std::string text;
  std::vector<std::pair<std::string, std::string>> want;
};

TEST(AddressBookParse, Lines) {
  std::string many;
  for (int i = 1; i <= 25; ++i) many += "User" + std::to_string(i) + "|n\r\n";
  std::vector<std::pair<std::string, std::string>> first20;
  for (int i = 1; i <= 20; ++i) first20.push_back({"User" + std::to_string(i), "n"});
  const std::string long_name(55, 'x');
  const BookCase cases[] = {
      {"crlf and lf", "Bob|friend\r\nCarol|work\n", {{"Bob", "friend"}, {"Carol", "work"}}},
      {"no bar is a bare name", "Dave\r\n", {{"Dave", ""}}},
      {"empty lines skipped", "\r\n\nBob|x\r\n\r\n", {{"Bob", "x"}}},
      {"bar in the note stays", "Bob|a|b\n", {{"Bob", "a|b"}}},
      {"last line without end", "Bob|x", {{"Bob", "x"}}},
      {"twenty at most", many, first20},
      {"fields cut to 40", long_name + "|" + long_name, {{std::string(40, 'x'), std::string(40, 'x')}}},
      {"binary junk", std::string("\0\x01\xff|\x03z\n", 7), {{std::string("\0\x01\xff", 3), "\x03z"}}},
  };
  for (const BookCase& c : cases) {
    std::vector<AddressEntry> got = parse_address_book(c.text);
    ASSERT_EQ(got.size(), c.want.size()) << c.label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].first) << c.label;
      EXPECT_EQ(got[i].note, c.want[i].second) << c.label;
    }
  }
}

struct ListCase {
  const char* label;
  std::string text;
  std::string description;
  std::vector<std::string> used;
};

TEST(MailListParse, Lines) {
  std::string many = "Big\r\n";
  for (int i = 1; i <= 10000; ++i) many += "N" + std::to_string(i) + "\r\n";
  std::vector<std::string> first100;
  for (int i = 1; i <= 100; ++i) first100.push_back("N" + std::to_string(i));
  const ListCase cases[] = {
      {"description and names", "Friends\r\nBob\r\nCarol\r\n", "Friends", {"Bob", "Carol"}},
      {"empty lines skipped", "Friends\n\nBob\n\n", "Friends", {"Bob"}},
      {"description only", "Lonely", "Lonely", {}},
      {"empty file", "", "", {}},
      {"description cut to 60", std::string(70, 'd') + "\n", std::string(60, 'd'), {}},
      {"names cut to 40", "D\n" + std::string(50, 'n') + "\n", "D", {std::string(40, 'n')}},
      {"a hundred names used", many, "Big", first100},
  };
  for (const ListCase& c : cases) {
    MailList list = parse_mail_list(c.text);
    EXPECT_EQ(list.description, c.description) << c.label;
    EXPECT_EQ(mail_list_names(list), c.used) << c.label;
  }
}

TEST(StorableName, RefusesWhatWouldBreakALine) {
  const std::pair<const char*, bool> cases[] = {
      {"Bob", true}, {"Mary Ann", true}, {"", false}, {"Bo|b", false}, {"Bob\r\nEve", false}, {"\x03" "5Bob", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(storable_name(name), ok) << name;
}

using AddressBookFile = EmailBoard;

TEST_F(AddressBookFile, TwentiethAcceptedTwentyFirstRefused) {
  for (int i = 1; i <= 19; ++i) ASSERT_EQ(add_address_entry(alice, "U" + std::to_string(i), ""), kAddressAdded);
  EXPECT_EQ(add_address_entry(alice, "Bob", "twentieth"), kAddressAdded);
  EXPECT_EQ(add_address_entry(alice, "Carol", "one too many"), kAddressBookFull);
  std::vector<AddressEntry> book = load_address_book(alice);
  ASSERT_EQ(book.size(), 20u);
  EXPECT_EQ(book.back().name, "Bob");
  EXPECT_EQ(book.back().note, "twentieth");
}

TEST_F(AddressBookFile, BarInNameRefusedAndNoteKeptOnOneLine) {
  EXPECT_EQ(add_address_entry(alice, "Eve|Mallory", "x"), kAddressBadName);
  EXPECT_EQ(add_address_entry(alice, "Bob", "line\r\nEvil|note"), kAddressAdded);
  std::vector<AddressEntry> book = load_address_book(alice);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].name, "Bob");
  EXPECT_EQ(book[0].note, "line  Evil|note");
}

TEST_F(AddressBookFile, AppendKeepsEveryExistingLine) {
  // A hand-edited file without a final line end, and junk behind it.
  std::filesystem::create_directories(conf_.Data + "/ADDRBOOK");
  const std::string old = std::string("Carol|work\r\n\0junk\x01", 18) + "\r\nDave";
  menu_test::write_file(address_book_path(alice), old);
  ASSERT_EQ(add_address_entry(alice, "Bob", "new"), kAddressAdded);
  const std::string now = menu_test::read_file(address_book_path(alice));
  EXPECT_EQ(now, old + "\r\nBob|new\r\n");
  std::vector<AddressEntry> book = load_address_book(alice);
  ASSERT_EQ(book.size(), 4u);
  EXPECT_EQ(book[2].name, "Dave");
  EXPECT_EQ(book[3].name, "Bob");
}

using MailListFile = EmailBoard;

TEST_F(MailListFile, RewriteKeepsNamesBeyondTheUsedHundred) {
  std::filesystem::create_directories(conf_.Data + "/MLIST");
  std::string text = "Big list\r\n";
  for (int i = 1; i <= 10000; ++i) text += "Name" + std::to_string(i) + "\r\n";
  menu_test::write_file(mail_list_path(alice, 3), text);
  MailList list;
  ASSERT_TRUE(load_mail_list(alice, 3, list));
  ASSERT_EQ(list.names.size(), 10000u);
  list.names.erase(list.names.begin());
  ASSERT_EQ(save_mail_list(alice, 3, list), 0);
  MailList again;
  ASSERT_TRUE(load_mail_list(alice, 3, again));
  EXPECT_EQ(again.names.size(), 9999u);
  EXPECT_EQ(again.names.back(), "Name10000");
  EXPECT_FALSE(load_mail_list(alice, 4, again));
}

}  // namespace
}  // namespace tarq::email_test
