// File entries without a caller: sizes, descriptions from archives, the
// duplicate test, new entries and moves that never replace.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "archive/zip_writer.h"
#include "core/platform/fs.h"
#include "files/archive_description.h"
#include "files/file_entries.h"
#include "files/file_review.h"
#include "files/file_listing.h"
#include "files/uploads.h"
#include "files_fixture.h"

namespace tarq::files_test {
namespace {

TEST(FileSize, UnitsRoundUpAtTheEdges) {
  struct Case {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0"},           {9999, "9999"},        {10000, "10k"},        {10239999, "10000k"},
               {10240000, "10m"},  {10240001, "10m"},     {4294967295u, "4096m"}};
  for (const Case& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(ArchiveDescriptionText, ShortLineLongTextAndControlBytes) {
  struct Case {
    std::string text, short_text;
  } cases[] = {
      {"\r\n\r\nThird line is it\r\nmore\r\n", "Third line is it"},
      {"  Tab\there\x1b[31m red   \r\n", "Tab here [31m red"},
      {std::string(100, 'x') + "\r\n", std::string(80, 'x')},
      {"", ""},
  };
  for (const Case& c : cases) {
    ArchiveDescription d = parse_archive_description(c.text);
    EXPECT_EQ(d.short_text, c.short_text);
    for (char ch : d.long_text) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 || ch == '\r' || ch == '\n');
  }
  // A description far larger than an entry holds is cut at a line end.
  std::string big;
  for (int i = 0; i < 500; ++i) big += "a line of a long description\r\n";
  ArchiveDescription d = parse_archive_description(big);
  EXPECT_LE(d.long_text.size(), kLongDescriptionMax);
  EXPECT_EQ(d.long_text.back(), '\n');
}

class FileStore : public FileBoard {};

TEST_F(FileStore, ArchiveDescriptionFromAZipMember) {
  const std::string zip = dir() + "/utils/TOOL.ZIP";
  menu_test::write_file(dir() + "/temp/README.TXT", "not it");
  menu_test::write_file(dir() + "/temp/file_id.diz", "\r\n\r\nA handy tool\r\nsecond line\r\n");
  ASSERT_EQ(zip_writer(zip, {dir() + "/temp/README.TXT", dir() + "/temp/file_id.diz"}), 0);
  ArchiveDescription d;
  ASSERT_TRUE(read_archive_description(zip, d));
  EXPECT_EQ(d.short_text, "A handy tool");
  EXPECT_NE(d.long_text.find("second line"), std::string::npos);
  menu_test::write_file(dir() + "/utils/PLAIN.TXT", "FILE_ID.DIZ");
  EXPECT_FALSE(read_archive_description(dir() + "/utils/PLAIN.TXT", d));
}

TEST_F(FileStore, DuplicatesAcrossBasesAndPendingUploads) {
  put_file(kUtils, "GAME.EXE", "x", "A game");
  NewFileEntry pending;
  pending.name = "WAIT.EXE";
  pending.pending = true;
  menu_test::write_file(dir() + "/upload/WAIT.EXE", "w");
  ASSERT_GT(add_file_entry(kGames, dir() + "/upload", pending), 0);

  struct Case {
    const char* name;
    bool ignore_extensions;
    bool duplicate;
  } cases[] = {
      {"game.exe", false, true},  {"GAME.ZIP", false, false}, {"GAME.ZIP", true, true},
      {"wait.exe", false, true},  {"WAIT.ZIP", true, false},  {"OTHER.EXE", true, false},
  };
  for (const Case& c : cases) {
    conf().IgnoreExtensions = c.ignore_extensions;
    publish();
    EXPECT_EQ(is_duplicate_file(c.name), c.duplicate) << c.name << " ignore=" << c.ignore_extensions;
  }
  // A deleted entry is no longer a duplicate.
  conf().IgnoreExtensions = 0;
  publish();
  BaseRecord r;
  ASSERT_EQ(db_read("UTILS", 1, r), 0);
  r.flags |= kRecordDeleted;
  ASSERT_EQ(db_write("UTILS", 1, r), 0);
  EXPECT_FALSE(is_duplicate_file("GAME.EXE"));
}

TEST_F(FileStore, NewEntryRecordsFileAndPendingTarget) {
  const int pos = put_file(kGames, "ROGUE.ZIP", std::string(12345, 'r'), std::string(100, 'd'), "long\r\n");
  ASSERT_GT(pos, 0);
  BaseRecord r;
  ASSERT_EQ(db_read("GAMES", pos, r), 0);
  EXPECT_EQ(r.file_size, 12345u);
  EXPECT_EQ(r.title.size(), kFileTitleMax);
  EXPECT_EQ(r.from_name, "Uploader");
  EXPECT_EQ(db_body("GAMES", r), "long\r\n");
  EXPECT_TRUE(r.target_base.empty());

  NewFileEntry e;
  e.name = "MISSING.ZIP";
  e.pending = true;
  ASSERT_GT(add_file_entry(kGames, dir() + "/upload", e), 0);
  ASSERT_EQ(db_read(kNewUploadsStore, 1, r), 0);
  EXPECT_EQ(r.target_base, "GAMES");
  EXPECT_EQ(r.file_size, 0xffffffffu);  // the file could not be measured
}

TEST_F(FileStore, PlacingAnUploadNeverReplacesAndRefusesUnsafeNames) {
  const std::string work = dir() + "/temp/UPL7";
  std::filesystem::create_directories(work);
  menu_test::write_file(dir() + "/games/TAKEN.ZIP", "theirs");
  struct Case {
    const char* name;
    PlaceResult result;
  } cases[] = {{"NEW.ZIP", PlaceResult::kPlaced}, {"TAKEN.ZIP", PlaceResult::kNameTaken},
               {"taken.zip", PlaceResult::kNameTaken}, {"..", PlaceResult::kUnsafeName}};
  for (const Case& c : cases) {
    const std::string from = work + "/" + c.name;
    if (std::string(c.name) != "..") menu_test::write_file(from, "mine");
    EXPECT_EQ(place_upload(work, c.name, dir() + "/games"), c.result) << c.name;
  }
  EXPECT_EQ(menu_test::read_file(dir() + "/games/TAKEN.ZIP"), "theirs");
  EXPECT_EQ(menu_test::read_file(dir() + "/games/NEW.ZIP"), "mine");
  EXPECT_TRUE(list_folder(work).empty());  // refused files do not linger

  // A listed name is a duplicate even when its file is elsewhere.
  put_file(kUtils, "LISTED.ZIP", "x", "listed");
  menu_test::write_file(work + "/LISTED.ZIP", "again");
  EXPECT_EQ(place_upload(work, "LISTED.ZIP", dir() + "/games"), PlaceResult::kDuplicate);
}

TEST_F(FileStore, ConcurrentUploadsOfOneNameStoreOne) {
  // Two channels receive a file of the same name at once: one is stored, the
  // other is refused, and the stored file is whole.
  const std::string works[2] = {dir() + "/temp/UPL1", dir() + "/temp/UPL2"};
  for (const std::string& w : works) std::filesystem::create_directories(w);
  for (int round = 0; round < 40; ++round) {
    const std::string name = "SAME" + std::to_string(round) + ".ZIP";
    PlaceResult results[2];
    for (int i = 0; i < 2; ++i) menu_test::write_file(works[i] + "/" + name, std::string(4096, char('a' + i)));
    std::thread a([&] { results[0] = place_upload(works[0], name, dir() + "/games"); });
    std::thread b([&] { results[1] = place_upload(works[1], name, dir() + "/games"); });
    a.join();
    b.join();
    const int placed = (results[0] == PlaceResult::kPlaced) + (results[1] == PlaceResult::kPlaced);
    ASSERT_EQ(placed, 1) << name;
    const std::string stored = menu_test::read_file(dir() + "/games/" + name);
    EXPECT_TRUE(stored == std::string(4096, 'a') || stored == std::string(4096, 'b'));
  }
  for (const std::string& w : works) EXPECT_TRUE(list_folder(w).empty());
}

TEST_F(FileStore, MoveBetweenBasesRefusesAnExistingName) {
  menu_test::write_file(dir() + "/utils/A.TXT", "utils");
  menu_test::write_file(dir() + "/games/A.TXT", "games");
  EXPECT_EQ(move_base_file(dir() + "/utils", "A.TXT", dir() + "/games"), -1);
  EXPECT_EQ(menu_test::read_file(dir() + "/games/A.TXT"), "games");
  EXPECT_TRUE(file_exists(dir() + "/utils/A.TXT"));
  EXPECT_EQ(move_base_file(dir() + "/utils", "../utils/A.TXT", dir() + "/hidden"), 0);  // bare name only
  EXPECT_EQ(menu_test::read_file(dir() + "/hidden/A.TXT"), "utils");
}

TEST_F(FileStore, TopDownloadsKeepScanOrderOnTies) {
  const char* names[] = {"ONE", "TWO", "THREE", "FOUR"};
  const unsigned counts[] = {3, 5, 3, 0};
  for (int i = 0; i < 4; ++i) {
    const int pos = put_file(i < 2 ? kUtils : kGames, names[i], "x", names[i]);
    BaseRecord r;
    ASSERT_EQ(db_read(i < 2 ? "UTILS" : "GAMES", pos, r), 0);
    r.counter = counts[i];
    ASSERT_EQ(db_write(i < 2 ? "UTILS" : "GAMES", pos, r), 0);
  }
  std::vector<TopDownload> top = top_downloads({kUtils, kGames}, 50);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].file_name, "TWO");
  EXPECT_EQ(top[1].file_name, "ONE");
  EXPECT_EQ(top[2].file_name, "THREE");
  top = top_downloads({kUtils, kGames}, 2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].file_name, "ONE");
}

TEST_F(FileStore, AlphabeticalOrderIsStable) {
  for (const char* n : {"b.zip", "A.ZIP", "B.ZIP", "a.txt"}) put_file(kUtils, n, "x", n);
  EXPECT_EQ(listing_order(StoreSnapshot("UTILS"), true), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(listing_order(StoreSnapshot("UTILS"), false), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(FileStore, MasterListHoldsShownEntriesOnly) {
  put_file(kUtils, "SHOWN.ZIP", "x", "Shown file");
  const int hidden = put_file(kUtils, "WITHHELD.ZIP", "x", "Withheld");
  BaseRecord r;
  ASSERT_EQ(db_read("UTILS", hidden, r), 0);
  r.flags |= kRecordWithheld;
  ASSERT_EQ(db_write("UTILS", hidden, r), 0);
  const std::string path = dir() + "/temp/ALLFILES.TXT";
  ASSERT_EQ(write_master_list(path, {kUtils, kGames}, "Test Board"), 0);
  const std::string text = menu_test::read_file(path);
  EXPECT_NE(text.find("Test Board - complete file listing"), std::string::npos);
  EXPECT_NE(text.find("[Utilities]"), std::string::npos);
  EXPECT_NE(text.find("SHOWN.ZIP"), std::string::npos);
  EXPECT_EQ(text.find("WITHHELD"), std::string::npos);
  EXPECT_EQ(text.find("[Games]"), std::string::npos);  // no entries, no heading
}

}  // namespace
}  // namespace tarq::files_test
