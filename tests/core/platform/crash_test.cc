#include "core/platform/crash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/process.h"
#include "core/util/shell_quote.h"

namespace tarq::crash_test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/tarq_crash_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(CrashFormat, DateMatchesTheCLibraryForm) {
  // Leap days, the epoch, the day before it and the last second of a century.
  const int64_t cases[] = {0, -1, 951782400, 951868799, 1709251199, 1234567890, 4102444799, 86400 * 59};
  for (int64_t t : cases) {
    time_t tt = static_cast<time_t>(t);
    tm utc{};
    gmtime_r(&tt, &utc);
    char want[64];
    strftime(want, sizeof want, "%a %b %d %H:%M:%S %Y", &utc);
    char got[25];
    crash_format_date(t, got);
    EXPECT_STREQ(want, got) << "t=" << t;
    EXPECT_EQ(24u, strlen(got));
  }
}

TEST(CrashFormat, ReportLineMatchesPrintfAndIsCut) {
  struct Case {
    int code;
    uintptr_t address, offset;
    unsigned long thread;
  };
  const Case cases[] = {{11, 0x401a2b, 0x1a2b, 4242},
                        {6, 0x7fffdeadbeefULL, 0xfedcba9876ULL, 1},
                        {8, 0x1, 0x0, 0},
                        {7, UINTPTR_MAX, UINTPTR_MAX, ~0UL}};
  for (const Case& c : cases) {
    char want[512];
    snprintf(want, sizeof want, "Tarquell 1.1 stopped: exception 0x%08lX at %p (offset 0x%lX in tarq), thread %lu",
             static_cast<unsigned long>(c.code), reinterpret_cast<void*>(c.address),
             static_cast<unsigned long>(c.offset), c.thread);
    char got[512];
    size_t n = crash_format_report(got, sizeof got, c.code, c.address, c.offset, "tarq", c.thread);
    EXPECT_STREQ(want, got);
    EXPECT_EQ(strlen(want), n);
  }
  std::string long_name(600, 'x');
  char got[1000];
  EXPECT_EQ(399u, crash_format_report(got, sizeof got, 11, 1, 1, long_name.c_str(), 1));
  EXPECT_EQ(399u, strlen(got));
  char small[10];
  EXPECT_EQ(9u, crash_format_report(small, sizeof small, 11, 1, 1, "tarq", 1));
  EXPECT_STREQ("Tarquell ", small);
}

// The start of the report line, exact up to the address.
std::string format_prefix(int sig) {
  char text[64];
  snprintf(text, sizeof text, "Tarquell 1.1 stopped: exception 0x%08X at 0x", sig);
  return text;
}

// Runs crash_helper with a fault kind; returns its exit code.
int run_helper(const TempDir& dir, const std::string& kind) {
  std::string helper = std::string(TARQ_BUILD_DIR) + "/crash_helper";
  std::string cmd = shell_quote(helper) + " " + shell_quote(dir.path.string()) + " " + kind + " >" +
                    shell_quote((dir.path / "out.txt").string()) + " 2>" + shell_quote((dir.path / "err.txt").string());
  return run_command(cmd, "");
}

// Splits "Www Mmm dd hh:mm:ss yyyy\r\nREPORT\r\n" into the date and the
// report; false when the record does not have that shape.
bool split_record(const std::string& record, std::string* date, std::string* report) {
  size_t first = record.find("\r\n");
  if (first != 24 || record.size() < 28 || record.compare(record.size() - 2, 2, "\r\n") != 0) return false;
  *date = record.substr(0, 24);
  *report = record.substr(26, record.size() - 28);
  return report->find_first_of("\r\n") == std::string::npos;
}

bool date_has_form(const std::string& d) {
  static const std::string kDays = "SunMonTueWedThuFriSat", kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* digits_at = "8 9 11 12 14 15 17 18 20 21 22 23";
  std::istringstream in(digits_at);
  for (int i; in >> i;)
    if (!isdigit(static_cast<unsigned char>(d[i]))) return false;
  return kDays.find(d.substr(0, 3)) % 3 == 0 && kMonths.find(d.substr(4, 3)) % 3 == 0 && d[3] == ' ' &&
         d[7] == ' ' && d[10] == ' ' && d[13] == ':' && d[16] == ':' && d[19] == ' ';
}

TEST(CrashHandler, FaultWritesReportRestoresTerminalAndEnds) {
  struct Case {
    const char* kind;
    int signal;
    bool other_thread;
  };
  const Case cases[] = {{"segv", SIGSEGV, false}, {"abort", SIGABRT, false}, {"thread", SIGSEGV, true},
                        {"fpe", SIGFPE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    EXPECT_EQ(128 + c.signal, run_helper(dir, c.kind));

    std::string date, line;
    ASSERT_TRUE(split_record(read_text(dir.path / "TARQ.ERR"), &date, &line));
    EXPECT_TRUE(date_has_form(date)) << date;
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(local.tm_year + 1900, std::stoi(date.substr(20)));

    // "Tarquell 1.1 stopped: exception 0x%08lX at %p (offset 0x%lX in crash_helper), thread %lu"
    unsigned code = 0;
    unsigned long long address = 0, offset = 0;
    unsigned long thread = 0;
    char program[64] = {};
    ASSERT_EQ(5, sscanf(line.c_str(),
                        "Tarquell 1.1 stopped: exception 0x%8X at 0x%llx (offset 0x%llX in %63[^)]), thread %lu",
                        &code, &address, &offset, program, &thread))
        << line;
    EXPECT_EQ(0u, line.find(format_prefix(c.signal))) << line;
    EXPECT_STREQ("crash_helper", program);
    EXPECT_EQ(static_cast<unsigned>(c.signal), code);
    // A fault in the helper's own code has an offset inside its image (abort
    // faults inside the C library).
    if (c.signal != SIGABRT) {
      EXPECT_LT(offset, fs::file_size(std::string(TARQ_BUILD_DIR) + "/crash_helper"));
    }
    std::string out = read_text(dir.path / "out.txt");
    ASSERT_EQ(0u, out.rfind("pid ", 0));
    bool same_thread = std::stoul(out.substr(4)) == thread;
    EXPECT_EQ(!c.other_thread, same_thread);

    std::string err = read_text(dir.path / "err.txt");
    std::string shown = "restore hook ran\n\n\n" + line + "\nThis was written to " +
                        (dir.path / "TARQ.ERR").string() + ".\n";
    EXPECT_NE(std::string::npos, err.find(shown)) << err;
  }
}

TEST(CrashHandler, ReportsAreAppendedAndNoFaultWritesNothing) {
  TempDir dir;
  EXPECT_EQ(0, run_helper(dir, "none"));
  EXPECT_FALSE(fs::exists(dir.path / "TARQ.ERR"));
  run_helper(dir, "segv");
  run_helper(dir, "abort");
  std::string report = read_text(dir.path / "TARQ.ERR");
  size_t first = report.find("exception 0x0000000B");
  size_t second = report.find("exception 0x00000006");
  ASSERT_NE(std::string::npos, first);
  ASSERT_NE(std::string::npos, second);
  EXPECT_LT(first, second);
  EXPECT_EQ(4, std::count(report.begin(), report.end(), '\n'));
}

}  // namespace
}  // namespace tarq::crash_test
