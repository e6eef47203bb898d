#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "core/platform/fs.h"
#include "store/record_store.h"
#include "store_fixture.h"

namespace tarq {
namespace {

using store_test::make_body;
using store_test::run_helper;
using store_test::StoreFixture;

using StorePack = StoreFixture;

struct PurgeCase {
  const char* what;
  std::vector<uint32_t> flags;  // one record per entry, titled "1", "2", ...
  int max_live;
  std::vector<std::string> kept;
};

TEST_F(StorePack, PurgeRuleKeepsNewestAndPermanent) {
  const uint32_t D = kRecordDeleted, P = kRecordPermanent;
  const PurgeCase cases[] = {
      {"limit with a permanent first", {P, 0, 0, 0, 0}, 3, {"1", "4", "5"}},
      {"no limit drops only deleted", {0, D, 0, D | P, 0}, 0, {"1", "3", "5"}},
      {"deleted do not count as live", {D, 0, D, 0}, 2, {"2", "4"}},
      {"permanent records count but stay", {P, P, P, 0}, 2, {"1", "2", "3"}},
      {"negative limit is no limit", {0, 0, 0}, -1, {"1", "2", "3"}},
      {"everything deleted", {D, D}, 0, {}},
  };
  for (const PurgeCase& c : cases) {
    std::string store = "P" + std::to_string(&c - cases);
    for (size_t i = 0; i < c.flags.size(); ++i) ASSERT_GT(add(store, std::to_string(i + 1), c.flags[i]), 0);
    ASSERT_EQ(db_pack(store, c.max_live), 0) << c.what;
    EXPECT_EQ(titles(store), c.kept) << c.what;
    // Survivors keep their numbers and their own bodies.
    for (int p = 1; p <= db_count(store); ++p) {
      BaseRecord rec;
      ASSERT_EQ(db_read(store, p, rec), 0);
      EXPECT_EQ(std::to_string(rec.number), rec.title) << c.what;
      EXPECT_EQ(db_body(store, rec), make_body(rec.title, 1)) << c.what;
    }
    EXPECT_FALSE(file_exists(path(store + ".IDX.TMP"))) << c.what;
    EXPECT_FALSE(file_exists(path(store + ".BIN.TMP"))) << c.what;
  }
}

// The caller's rules: what expires, how many stay, and which file names of
// dropped records it gets back to release.
TEST_F(StorePack, CallersRulesDecideWhatGoesAndWhichFilesAreReleased) {
  struct Entry {
    const char* title;
    uint32_t flags;
    int64_t posted;
    const char* file;
  };
  const Entry entries[] = {
      {"old", 0, 10, "A.TXT"},  // expires
      {"old permanent", kRecordPermanent, 10, "B.TXT"},  // never asked
      {"deleted", kRecordDeleted, 100, "b.txt"},  // its file is still B.TXT's
      {"deleted again", kRecordDeleted, 100, "dir/A.TXT"},  // same bare name: released once
      {"x", 0, 100, "D.TXT"},  // over the limit
      {"y", 0, 100, ""},  // over the limit, no file
      {"z", 0, 100, "C.TXT"},
      {"dots", kRecordDeleted, 100, ".."},  // no bare name
  };
  for (const Entry& e : entries) {
    BaseRecord rec;
    rec.title = e.title;
    rec.flags = e.flags;
    rec.posted = e.posted;
    rec.file_name = e.file;
    ASSERT_GT(db_append("RULES", rec, make_body(e.title, 1)), 0);
  }
  std::vector<std::string> asked, released;
  PackRules rules;
  rules.expired = [&](const BaseRecord& rec) {
    asked.push_back(rec.title);
    return rec.posted < 50;
  };
  rules.max_live = 2;  // permanent records count towards it
  rules.release_file = [&](const std::string& name) { released.push_back(name); };
  ASSERT_EQ(db_pack("RULES", rules), 0);

  EXPECT_EQ(asked, (std::vector<std::string>{"old", "x", "y", "z"}));
  EXPECT_EQ(titles("RULES"), (std::vector<std::string>{"old permanent", "z"}));
  EXPECT_EQ(released, (std::vector<std::string>{"A.TXT", "D.TXT"}));
  for (int p = 1; p <= db_count("RULES"); ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("RULES", p, rec), 0);
    EXPECT_EQ(db_body("RULES", rec), make_body(rec.title, 1)) << rec.title;
  }
}

TEST_F(StorePack, StoreWithoutBodyFileLosesNoOtherBody) {
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(add("NB", std::to_string(i)), i);
  std::filesystem::remove(path("NB.BIN"));
  ASSERT_EQ(db_pack("NB", 0), 0);
  BaseRecord rec;
  ASSERT_EQ(db_read("NB", 2, rec), 0);
  EXPECT_EQ(rec.body_length, 0);
  // Bodies appended later are not taken for the old records' bodies.
  ASSERT_EQ(add("NB", "4"), 4);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_EQ(db_read("NB", p, rec), 0);
    EXPECT_EQ(db_body("NB", rec), "") << p;
  }
  ASSERT_EQ(db_read("NB", 4, rec), 0);
  EXPECT_EQ(db_body("NB", rec), make_body("4", 1));
}

// A damaged index that repeats or lowers numbers: a lookup by number could
// reach another record, so the pack gives such records the next number up.
TEST_F(StorePack, NumbersOutOfOrderAreRenumberedSoEachRecordIsFoundAgain) {
  const std::vector<uint32_t> damaged = {5, 3, 3, 9, 2, 0x80000000u};
  for (size_t i = 0; i < damaged.size(); ++i) ASSERT_GT(add("DMG", std::string(1, static_cast<char>('a' + i))), 0);
  {
    UniqueFd idx = open_fd(path("DMG.IDX"), O_RDWR);
    ASSERT_TRUE(idx.valid());
    for (size_t i = 0; i < damaged.size(); ++i) {
      unsigned char n[4] = {static_cast<unsigned char>(damaged[i]), static_cast<unsigned char>(damaged[i] >> 8),
                            static_cast<unsigned char>(damaged[i] >> 16), static_cast<unsigned char>(damaged[i] >> 24)};
      ASSERT_EQ(write_at(idx.get(), n, 4, static_cast<int64_t>(i) * kBaseRecordSize), 4);
    }
  }
  ASSERT_EQ(db_pack("DMG", 0), 0);
  const std::vector<uint32_t> expected = {5, 6, 7, 9, 10, 11};
  ASSERT_EQ(db_count("DMG"), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const int position = static_cast<int>(i) + 1;
    BaseRecord rec;
    ASSERT_EQ(db_read("DMG", position, rec), 0);
    EXPECT_EQ(rec.number, expected[i]) << rec.title;
    EXPECT_EQ(db_find("DMG", rec.number), position) << rec.title;
    EXPECT_EQ(db_body("DMG", rec), make_body(rec.title, 1)) << rec.title;
  }
  // New records go above every number the pack gave.
  BaseRecord fresh;
  fresh.title = "new";
  ASSERT_EQ(db_append("DMG", fresh, make_body("new", 1)), 7);
  EXPECT_EQ(fresh.number, 12u);
  EXPECT_EQ(db_body("DMG", fresh), make_body("new", 1));
  EXPECT_NE(read_whole_file(path("BBS.LOG")).value_or("").find("DMG: 4 records with numbers out of order renumbered"),
            std::string::npos);
}

// Writes and appends made by other channels while a pack copies must all be
// in the packed store. The probe runs them at chosen moments of the copy.
int g_inject_step_ring, g_inject_step_flood, g_inject_step_appends;
void inject(int step) {
  auto bump = [](int first, int last) {
    for (int n = first; n <= last; ++n) {
      db_update("INJ", static_cast<uint32_t>(n), [](BaseRecord& r) { r.counter += 1; r.title += "+"; return true; });
    }
  };
  if (step == g_inject_step_ring) bump(1, 40);          // few: named by the write ring
  if (step == g_inject_step_flood) bump(1, 600);        // more than the ring holds
  if (step == g_inject_step_appends) {
    for (int i = 0; i < 700; ++i) {                     // more than the swap copies under the lock
      BaseRecord rec;
      rec.title = "late" + std::to_string(i);
      db_append("INJ", rec, make_body(rec.title, 1));
    }
  }
}

TEST_F(StorePack, WritesAndAppendsDuringPackAreKept) {
  const int n = 3000;
  for (int i = 1; i <= n; ++i) {
    BaseRecord rec;
    rec.title = std::to_string(i);
    rec.flags = i % 10 == 0 ? kRecordDeleted : 0;
    ASSERT_EQ(db_append("INJ", rec, make_body(rec.title, 1)), i);
  }
  // Step 1 claims the store; then one step per body and per chunk of slots,
  // all of them outside the lock during the first copy.
  g_inject_step_ring = 10;
  g_inject_step_flood = 1500;
  g_inject_step_appends = 2500;
  db_set_pack_probe(inject);
  ASSERT_EQ(db_pack("INJ", 0), 0);
  db_set_pack_probe(nullptr);

  ASSERT_EQ(db_count("INJ"), n - n / 10 + 700);
  uint32_t last = 0;
  for (int p = 1; p <= db_count("INJ"); ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("INJ", p, rec), 0);
    ASSERT_GT(rec.number, last);
    last = rec.number;
    ASSERT_EQ(rec.flags & kRecordDeleted, 0u) << p;
    int number = static_cast<int>(rec.number);
    if (number <= n) {
      int bumps = (number <= 40) + (number <= 600);
      std::string want = std::to_string(number) + std::string(static_cast<size_t>(bumps), '+');
      ASSERT_EQ(rec.title, want) << p;
      ASSERT_EQ(rec.counter, static_cast<uint32_t>(bumps)) << p;
      ASSERT_EQ(db_body("INJ", rec), make_body(std::to_string(number), 1)) << p;
    } else {
      ASSERT_EQ(rec.title, "late" + std::to_string(number - n - 1)) << p;
      ASSERT_EQ(db_body("INJ", rec), make_body(rec.title, 1)) << p;
    }
  }
}

// A pack reads its slots outside the lock and checks them under it: what
// another channel writes between the two is what the pack goes by. Step 1
// claims the store, step 2 follows the read that decides the purge, step 3
// the read that is copied.
void write_between_read_and_hold(int step) {
  auto change = [](uint32_t number, const std::function<bool(BaseRecord&)>& edit) {
    ASSERT_GE(db_update("BETWEEN", number, edit), 1) << number;
  };
  if (step == 2) change(15, [](BaseRecord& r) { r.flags |= kRecordDeleted; return true; });
  if (step == 3) change(12, [](BaseRecord& r) { r.title += "+"; ++r.counter; return true; });
}

TEST_F(StorePack, WritesBetweenAStepsReadAndItsHoldAreKept) {
  for (int i = 1; i <= 20; ++i) {
    BaseRecord rec;
    rec.title = std::to_string(i);
    ASSERT_EQ(db_append("BETWEEN", rec, make_body(rec.title, 1)), i);
  }
  db_set_pack_probe(write_between_read_and_hold);
  const int rc = db_pack("BETWEEN", 10);
  db_set_pack_probe(nullptr);
  ASSERT_EQ(rc, 0);
  // 15 was deleted before the purge was decided: 19 live, the 9 oldest go.
  std::vector<std::string> titles;
  for (int p = 1; p <= db_count("BETWEEN"); ++p) {
    BaseRecord rec;
    ASSERT_EQ(db_read("BETWEEN", p, rec), 0);
    titles.push_back(rec.title);
    if (rec.number == 12) {
      EXPECT_EQ(rec.counter, 1u);
    }
    EXPECT_EQ(db_body("BETWEEN", rec), make_body(std::to_string(rec.number), 1)) << rec.number;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"10", "11", "12+", "13", "14", "16", "17", "18", "19", "20"}));
}

// Crash safety: a packing process killed at many moments leaves a store that
// opens with all of its old or all of its new contents.
using Snapshot = std::vector<std::tuple<uint32_t, uint32_t, std::string, std::string>>;

Snapshot snapshot(const std::string& store) {
  Snapshot out;
  int n = db_count(store);
  for (int p = 1; p <= n; ++p) {
    BaseRecord rec;
    if (db_read(store, p, rec) != 0) {
      out.emplace_back(0, 0, "<unreadable>", "");
      continue;
    }
    out.emplace_back(rec.number, rec.flags, rec.title, db_body(store, rec));
  }
  return out;
}

TEST_F(StorePack, KilledPackLeavesOldOrNewStore) {
  const int n = 700;
  const int max_live = 500;
  for (int i = 1; i <= n; ++i) {
    // Every 7th and the newest deleted: the pack drops the highest number.
    ASSERT_EQ(add("C", std::to_string(i), i % 7 == 0 || i == n ? kRecordDeleted : 0), i);
  }
  ASSERT_EQ(db_pointer_set("C", 3, 17), 0);
  std::string pristine = dir_ + "/pristine";
  std::filesystem::create_directory(pristine);
  for (const char* f : {"C.IDX", "C.BIN", "C.PTR"}) std::filesystem::copy_file(path(f), pristine + "/" + f);
  Snapshot old_contents = snapshot("C");

  auto fresh_copy = [&](const std::string& name) {
    std::string d = dir_ + "/" + name;
    std::filesystem::remove_all(d);
    std::filesystem::copy(pristine, d);
    return d;
  };

  // A full run tells the number of steps and the packed contents.
  std::string full = fresh_copy("full");
  std::string out;
  int status = run_helper({"pack", full, "C", std::to_string(max_live), "0"}, &out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  int steps = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "steps %d", &steps), 1) << out;
  ASSERT_GT(steps, 20);
  store_test::use_folder(full);
  Snapshot new_contents = snapshot("C");
  ASSERT_EQ(new_contents.size(), static_cast<size_t>(max_live));
  ASSERT_NE(new_contents, old_contents);

  std::set<int> moments;
  for (int k = 1; k <= 25; ++k) moments.insert(k);
  for (int k = 1; k <= steps; k += std::max(1, steps / 40)) moments.insert(k);
  for (int k = std::max(1, steps - 12); k <= steps; ++k) moments.insert(k);
  int saw_old = 0, saw_new = 0;
  for (int k : moments) {
    std::string d = fresh_copy("kill");
    status = run_helper({"pack", d, "C", std::to_string(max_live), std::to_string(k)}, nullptr);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << k;

    store_test::use_folder(d);
    Snapshot now = snapshot("C");
    bool is_old = now == old_contents;
    bool is_new = now == new_contents;
    ASSERT_TRUE(is_old || is_new) << "killed at step " << k << " of " << steps << ": " << now.size() << " records";
    saw_old += is_old;
    saw_new += is_new;
    EXPECT_EQ(db_pointer_get("C", 3), 17u);

    // The store works on: a new pack gives the packed contents, and the
    // newest number is not handed out again.
    ASSERT_EQ(db_pack("C", max_live), 0) << "step " << k;
    ASSERT_EQ(snapshot("C"), new_contents) << "step " << k;
    BaseRecord next;
    ASSERT_GT(db_append("C", next), 0);
    EXPECT_EQ(next.number, static_cast<uint32_t>(n + 1)) << "step " << k;
  }
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
}

}  // namespace
}  // namespace tarq
