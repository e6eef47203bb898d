#include "core/platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace tarq::fs_test {
namespace {

namespace stdfs = std::filesystem;

// A fresh folder under the given parent, removed with everything in it.
struct TempDir {
  std::string path;
  explicit TempDir(const char* parent = "/tmp") {
    std::string templ = std::string(parent) + "/tarq-fs-XXXXXX";
    path = mkdtemp(templ.data()) ? templ : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) stdfs::remove_all(path, ec);
  }
  std::string at(const std::string& rel) const { return path + "/" + rel; }
  void put(const std::string& rel, const std::string& content) const {
    stdfs::create_directories(stdfs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << content;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder, sorted (to spot stray temporary files).
  std::vector<std::string> names(const std::string& rel = "") const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(rel.empty() ? path : at(rel)))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// ---- resolve_case ----------------------------------------------------------

class ResolveCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.put("main.fb", "lower");
    dir.put("Menus/Sub/Deep.TXT", "deep");
    dir.put("both/MAIN.FB", "upper");
    dir.put("both/main.fb", "lower");
    // A file and a folder that differ only in case: the folder part of a
    // path must resolve to the folder.
    dir.put("mixed/data", "a file");
    dir.put("mixed/DATA/x.dat", "in folder");
  }
  TempDir dir;
};

TEST_F(ResolveCaseTest, FindsEntriesIgnoringCase) {
  struct Case {
    const char* asked;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"MAIN.FB", "main.fb"},
      {"main.fb", "main.fb"},
      {"both/MAIN.FB", "both/MAIN.FB"},  // exact match preferred
      {"both/main.fb", "both/main.fb"},
      {"BOTH/main.fb", "both/main.fb"},  // exact name inside a case-matched folder
      {"BOTH/Main.Fb", "both/MAIN.FB"},  // no exact: lowest case-variant, stable
      {"MENUS/SUB/deep.txt", "Menus/Sub/Deep.TXT"},
      {"menus/sub", "Menus/Sub"},
      {"menus//SUB/", "Menus/Sub"},
      {"mixed/data/X.DAT", "mixed/DATA/x.dat"},
      {"menus/nothing.txt", nullptr},
      {"nofolder/main.fb", nullptr},
      {"main.fb/x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::optional<std::string> got = resolve_case(dir.at(c.asked));
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << *got;
    } else {
      ASSERT_TRUE(got.has_value());
      // The exact form may keep the caller's spelling of separators.
      EXPECT_EQ(stdfs::path(*got).lexically_normal(),
                stdfs::path(dir.at(c.expected)).lexically_normal());
    }
  }
  EXPECT_FALSE(resolve_case("").has_value());
}

TEST_F(ResolveCaseTest, ResolvedPathOpensTheRightFile) {
  std::optional<std::string> got = resolve_case(dir.at("BOTH/MAIN.FB"));
  ASSERT_TRUE(got);
  EXPECT_EQ(read_whole_file(*got), "upper");
  got = resolve_case(dir.at("Main.Fb"));
  ASSERT_TRUE(got);
  EXPECT_EQ(read_whole_file(*got), "lower");
}

TEST_F(ResolveCaseTest, FindFileTriesFoldersInOrder) {
  dir.put("first/ONLY1.TXT", "1");
  dir.put("second/only2.txt", "2");
  dir.put("second/only1.txt", "second copy");
  dir.put("second/sub/x", "");
  std::string first = dir.at("first"), second = dir.at("second");

  auto found = find_file("only1.txt", {first, second});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.at("first/ONLY1.TXT"));

  found = find_file("ONLY2.TXT", {"", first, second});  // empty folder skipped
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.at("second/only2.txt"));

  EXPECT_FALSE(find_file("absent.txt", {first, second}));
  EXPECT_FALSE(find_file("SUB", {second}));  // a folder is not a file
  EXPECT_FALSE(find_file("", {first, second}));
}

// ---- private files and folders -------------------------------------------

// What the board creates without asking for a mode is its user's alone,
// even under a permissive umask (the process mask only narrows it further).
TEST(PrivateModes, NewFilesAndFoldersArePrivateByDefault) {
  TempDir dir;
  const mode_t old_mask = ::umask(0);
  ASSERT_TRUE(make_folders(dir.at("DB/deep/er")));
  ASSERT_EQ(append_file(dir.at("DB/BBS.LOG"), "x"), 0);
  ASSERT_TRUE(open_fd(dir.at("DB/EMAIL.IDX"), O_RDWR | O_CREAT).valid());
  {
    AtomicFile out(dir.at("DB/deep/PACKET"));
    ASSERT_TRUE(out.write("x"));
    ASSERT_EQ(out.commit(), 0);
  }
  ::umask(old_mask);
  for (const char* folder : {"DB", "DB/deep", "DB/deep/er"}) EXPECT_EQ(mode_of(dir.at(folder)), 0700u) << folder;
  for (const char* file : {"DB/BBS.LOG", "DB/EMAIL.IDX", "DB/deep/PACKET"}) {
    EXPECT_EQ(mode_of(dir.at(file)), 0600u) << file;
  }
}

// An existing tree loses group and other access, its owner keeps what it
// had (an owner-executable door stays executable), and nothing outside the
// tree is touched through a link inside it.
TEST(PrivateModes, MakePrivateTightensATreeAndFollowsNoLinkBelowIt) {
  TempDir dir;
  dir.put("DATA/USERS.DAT", "u");
  dir.put("DATA/NODE1/DOOR.SYS", "d");
  dir.put("DATA/run.sh", "r");
  dir.put("DATA/own.txt", "o");
  dir.put("OUTSIDE/shared.txt", "s");
  ::chmod(dir.at("DATA").c_str(), 0755);
  ::chmod(dir.at("DATA/NODE1").c_str(), 0775);
  ::chmod(dir.at("DATA/USERS.DAT").c_str(), 0644);
  ::chmod(dir.at("DATA/NODE1/DOOR.SYS").c_str(), 0666);
  ::chmod(dir.at("DATA/run.sh").c_str(), 0755);
  ::chmod(dir.at("DATA/own.txt").c_str(), 0600);
  ::chmod(dir.at("OUTSIDE").c_str(), 0755);
  ::chmod(dir.at("OUTSIDE/shared.txt").c_str(), 0644);
  ASSERT_EQ(::symlink(dir.at("OUTSIDE/shared.txt").c_str(), dir.at("DATA/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir.at("OUTSIDE").c_str(), dir.at("DATA/linkdir").c_str()), 0);

  PrivateCount n = make_private(dir.at("DATA"));
  EXPECT_EQ(n.folders, 2);
  EXPECT_EQ(n.files, 3);
  const std::pair<const char*, unsigned> expected[] = {
      {"DATA", 0700}, {"DATA/NODE1", 0700}, {"DATA/USERS.DAT", 0600}, {"DATA/NODE1/DOOR.SYS", 0600},
      {"DATA/run.sh", 0700}, {"DATA/own.txt", 0600}, {"OUTSIDE", 0755}, {"OUTSIDE/shared.txt", 0644},
  };
  for (const auto& [rel, mode] : expected) EXPECT_EQ(mode_of(dir.at(rel)), mode) << rel;

  // A second pass finds nothing to do; a missing folder is no error.
  n = make_private(dir.at("DATA"));
  EXPECT_EQ(n.folders + n.files, 0);
  n = make_private(dir.at("MISSING"));
  EXPECT_EQ(n.folders + n.files, 0);

  // The configured folder itself may be a link: what it leads to is tightened.
  ASSERT_EQ(::symlink(dir.at("OUTSIDE").c_str(), dir.at("DB").c_str()), 0);
  n = make_private(dir.at("DB"));
  EXPECT_EQ(n.folders, 1);
  EXPECT_EQ(n.files, 1);
  EXPECT_EQ(mode_of(dir.at("OUTSIDE/shared.txt")), 0600u);

  dir.put("TARQ.ERR", "e");
  ::chmod(dir.at("TARQ.ERR").c_str(), 0644);
  EXPECT_TRUE(make_file_private(dir.at("TARQ.ERR")));
  EXPECT_FALSE(make_file_private(dir.at("TARQ.ERR")));
  EXPECT_EQ(mode_of(dir.at("TARQ.ERR")), 0600u);
}

// ---- whole-file replacement --------------------------------------------------

TEST(WriteFileAtomic, ReplacesContentWithModeAndLeavesNoTemporary) {
  TempDir dir;
  dir.put("USERS.DAT", "old");
  ASSERT_EQ(write_file_atomic(dir.at("USERS.DAT"), "new content", 0600), 0);
  EXPECT_EQ(dir.get("USERS.DAT"), "new content");
  EXPECT_EQ(mode_of(dir.at("USERS.DAT")), 0600u);
  // Private unless a mode is asked for.
  ASSERT_EQ(write_file_atomic(dir.at("FRESH.TXT"), std::string("a\0b", 3)), 0);
  EXPECT_EQ(dir.get("FRESH.TXT"), std::string("a\0b", 3));
  EXPECT_EQ(mode_of(dir.at("FRESH.TXT")), 0600u);
  ASSERT_EQ(write_file_atomic(dir.at("SHARED.TXT"), "x", 0644), 0);
  EXPECT_EQ(mode_of(dir.at("SHARED.TXT")), 0644u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"FRESH.TXT", "SHARED.TXT", "USERS.DAT"}));
}

TEST(WriteFileAtomic, FailureKeepsOldFileAndLeavesNoTemporary) {
  TempDir dir;
  dir.put("keep.dat", "old content");
  dir.put("folder/inside", "x");

  // The target is a folder: the rename fails.
  EXPECT_EQ(write_file_atomic(dir.at("folder"), "data"), -1);
  EXPECT_TRUE(is_directory(dir.at("folder")));
  // The folder does not exist: nothing can be created.
  EXPECT_EQ(write_file_atomic(dir.at("missing/f.dat"), "data"), -1);

  // A write that fails part way (the file size limit stops it after 64 KB):
  // done in a child so the limit does not reach the test runner.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(write_file_atomic(dir.at("keep.dat"), std::string(1 << 20, 'n')) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "write past the size limit reported success";

  EXPECT_EQ(dir.get("keep.dat"), "old content");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "keep.dat"}));
}

// A reader never sees a partly written file, however the writes interleave.
TEST(WriteFileAtomicThreads, ReaderSeesOnlyWholeVersions) {
  TempDir dir;
  const std::string path = dir.at("STATS.DAT");
  const std::string a(100000, 'a'), b(3000, 'b');
  ASSERT_EQ(write_file_atomic(path, a), 0);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::optional<std::string> got = read_whole_file(path);
      if (!got || (*got != a && *got != b)) ++bad;
      ++reads;
    }
  });
  for (int i = 0; i < 60; ++i) ASSERT_EQ(write_file_atomic(path, i % 2 ? a : b), 0);
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"STATS.DAT"});
}

// ---- moving and copying ----------------------------------------------------

TEST(FileReplace, ReplacesTargetOnOneFileSystem) {
  TempDir dir;
  dir.put("from", "new");
  dir.put("to", "old");
  ASSERT_EQ(file_replace(dir.at("from"), dir.at("to")), 0);
  EXPECT_EQ(dir.get("to"), "new");
  EXPECT_FALSE(file_exists(dir.at("from")));
  EXPECT_EQ(file_replace(dir.at("from"), dir.at("to")), -1);  // source gone
  EXPECT_EQ(dir.get("to"), "new");
}

TEST(FileReplace, CopiesAcrossFileSystems) {
  TempDir src_dir("/dev/shm");
  TempDir dst_dir("/tmp");
  struct stat a, b;
  if (src_dir.path.empty() || ::stat(src_dir.path.c_str(), &a) != 0 ||
      ::stat(dst_dir.path.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "needs /dev/shm and /tmp on different file systems";
  }
  std::string content(50000, 'x');
  content += "end";
  src_dir.put("PACKET.QWK", content);
  ::chmod(src_dir.at("PACKET.QWK").c_str(), 0600);
  dst_dir.put("PACKET.QWK", "old");
  ASSERT_EQ(file_replace(src_dir.at("PACKET.QWK"), dst_dir.at("PACKET.QWK")), 0);
  EXPECT_EQ(dst_dir.get("PACKET.QWK"), content);
  EXPECT_EQ(mode_of(dst_dir.at("PACKET.QWK")), 0600u);
  EXPECT_FALSE(file_exists(src_dir.at("PACKET.QWK")));
  EXPECT_EQ(dst_dir.names(), std::vector<std::string>{"PACKET.QWK"});
}

TEST(CopyFile, CopiesWholeContentAndPermissions) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 40000; ++i) content += static_cast<char>(i * 7);  // not a block multiple
  dir.put("src.bin", content);
  ::chmod(dir.at("src.bin").c_str(), 0600);
  dir.put("dst.bin", std::string(100000, 'z'));  // longer old content is cut away
  ASSERT_EQ(copy_file(dir.at("src.bin"), dir.at("dst.bin")), 0);
  EXPECT_EQ(dir.get("dst.bin"), content);
  ASSERT_EQ(copy_file(dir.at("src.bin"), dir.at("new.bin")), 0);
  EXPECT_EQ(mode_of(dir.at("new.bin")), 0600u);
}

TEST(CopyFile, Failures) {
  TempDir dir;
  dir.put("src.bin", "data");
  EXPECT_EQ(copy_file(dir.at("absent"), dir.at("out")), -1);
  EXPECT_FALSE(file_exists(dir.at("out")));
  EXPECT_EQ(copy_file(dir.at("src.bin"), dir.at("nofolder/out")), -1);
  // Onto itself: must not empty the only copy.
  EXPECT_EQ(copy_file(dir.at("src.bin"), dir.at("src.bin")), 0);
  EXPECT_EQ(dir.get("src.bin"), "data");
}

// ---- folders and file facts -------------------------------------------------

TEST(MakeFolders, CreatesParentsAndToleratesExisting) {
  TempDir dir;
  EXPECT_TRUE(make_folders(dir.at("a/b/c")));
  EXPECT_TRUE(is_directory(dir.at("a/b/c")));
  EXPECT_TRUE(make_folders(dir.at("a/b/c")));  // already there
  EXPECT_TRUE(make_folders(dir.at("x//y/")));
  EXPECT_TRUE(is_directory(dir.at("x/y")));
  dir.put("file", "");
  EXPECT_FALSE(make_folders(dir.at("file/sub")));
  EXPECT_FALSE(make_folders(""));
}

TEST(FileFacts, ExistsLengthTimeAndKind) {
  TempDir dir;
  dir.put("f.txt", "12345");
  dir.put("empty", "");
  dir.put("sub/x", "");
  struct Case {
    const char* name;
    bool exists, folder;
    int64_t length;
  } cases[] = {
      {"f.txt", true, false, 5},
      {"empty", true, false, 0},
      {"sub", false, true, -1},
      {"missing", false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_exists(dir.at(c.name)), c.exists);
    EXPECT_EQ(is_directory(dir.at(c.name)), c.folder);
    EXPECT_EQ(file_length(dir.at(c.name)), c.length);
  }
  EXPECT_NEAR(static_cast<double>(file_mtime(dir.at("f.txt"))), static_cast<double>(time(nullptr)), 60);
  EXPECT_EQ(file_mtime(dir.at("missing")), -1);
  EXPECT_EQ(file_delete(dir.at("f.txt")), 0);
  EXPECT_EQ(file_delete(dir.at("f.txt")), -1);
}

TEST(ListFolder, ListsEntriesWithKindAndSize) {
  TempDir dir;
  dir.put("a.txt", "abc");
  dir.put("Sub/inner", "");
  ::symlink("nowhere", dir.at("dangling").c_str());
  std::vector<DirEntry> entries = list_folder(dir.path);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Sub");
  EXPECT_TRUE(entries[0].is_folder);
  EXPECT_EQ(entries[1].name, "a.txt");
  EXPECT_FALSE(entries[1].is_folder);
  EXPECT_EQ(entries[1].size, 3);
  EXPECT_GT(entries[1].mtime, 0);
  EXPECT_EQ(entries[2].name, "dangling");
  EXPECT_TRUE(list_folder(dir.at("Sub/inner")).empty());
  EXPECT_TRUE(list_folder(dir.at("missing")).empty());
  dir.put("emptydir/x", "");
  file_delete(dir.at("emptydir/x"));
  EXPECT_TRUE(list_folder(dir.at("emptydir")).empty());
}

TEST(FileFacts, DiskSpaceAndProgramDir) {
  TempDir dir;
  uint64_t total = 0, free_bytes = 0;
  ASSERT_EQ(disk_space(dir.path, &total, &free_bytes), 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_bytes, total);
  EXPECT_EQ(disk_space(dir.at("missing"), &total, &free_bytes), -1);
  std::error_code ec;
  EXPECT_TRUE(stdfs::equivalent(get_program_dir(), TARQ_BUILD_DIR, ec)) << get_program_dir();
}

// ---- descriptors -----------------------------------------------------------

TEST(Descriptors, ReadWriteAtOffsetsAndAppend) {
  TempDir dir;
  UniqueFd fd = open_fd(dir.at("rec.dat"), O_RDWR | O_CREAT, 0600);
  ASSERT_TRUE(fd.valid());
  EXPECT_EQ(write_at(fd.get(), "HEAD", 4, 0), 4);
  EXPECT_EQ(write_at(fd.get(), "TAIL", 4, 10), 4);  // leaves a hole of zeros
  EXPECT_EQ(fd_length(fd.get()), 14);
  char buf[32] = {};
  EXPECT_EQ(read_at(fd.get(), buf, sizeof buf, 0), 14);  // short read at end
  EXPECT_EQ(std::string(buf, 14), std::string("HEAD\0\0\0\0\0\0TAIL", 14));
  EXPECT_EQ(read_at(fd.get(), buf, 4, 20), 0);
  EXPECT_EQ(fd_truncate(fd.get(), 4), 0);
  EXPECT_EQ(fd_length(fd.get()), 4);
  EXPECT_EQ(fd_sync(fd.get()), 0);

  ASSERT_EQ(append_file(dir.at("LOG"), "one\r\n", 0600), 0);
  ASSERT_EQ(append_file(dir.at("LOG"), "two\r\n"), 0);
  EXPECT_EQ(dir.get("LOG"), "one\r\ntwo\r\n");
  EXPECT_EQ(mode_of(dir.at("LOG")), 0600u);
  EXPECT_EQ(append_file(dir.at("nofolder/LOG"), "x"), -1);
  EXPECT_EQ(read_whole_file(dir.at("nofolder/LOG")), std::nullopt);
  EXPECT_EQ(read_whole_file(dir.path), std::nullopt);  // a folder is not a file
}

TEST(Descriptors, OpenedCloseOnExecAndClosedByOwner) {
  TempDir dir;
  int raw;
  {
    UniqueFd fd = open_fd(dir.at("x"), O_RDWR | O_CREAT);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
    raw = fd.get();
    UniqueFd moved = std::move(fd);
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(moved.get(), raw);
  }
  EXPECT_EQ(fcntl(raw, F_GETFD), -1);  // closed when the owner went away
  EXPECT_FALSE(open_fd(dir.at("missing"), O_RDONLY).valid());
}

}  // namespace
}  // namespace tarq::fs_test
