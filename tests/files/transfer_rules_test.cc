// The rules of the transfer flow as plain values: external protocol command
// lines, the checks before a download and the accounting of uploads.

#include <gtest/gtest.h>

#include <string>

#include "files/downloads.h"
#include "files/protocols.h"
#include "files/uploads.h"

namespace tarq {
namespace {

TEST(ExternalProtocolCommand, CodesAreReplacedAndNamesQuoted) {
  struct Case {
    const char* command;
    const char* file;
    const char* expected;
  } cases[] = {
      {"sz -q %3", "/up/A.ZIP", "sz -q '/up/A.ZIP'"},
      {"rz %9 %8 %1 %2", "x", "rz '/up' 7 0 115200"},
      {"prog -h %H -c %c", "x", "prog -h %H -c %H"},
      {"prog %x 50%", "x", "prog %x 50%"},
      // A name an uploader chose stays one word for the shell.
      {"sz %3", "/up/x;rm -rf ~", "sz '/up/x;rm -rf ~'"},
      {"sz %3", "/up/it's $(id)", "sz '/up/it'\\''s $(id)'"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_protocol_command(c.command, c.file, "/up", 7), c.expected) << c.command;
  // Never cut mid-path: a command that would not fit is refused whole.
  EXPECT_EQ(expand_protocol_command("sz %3", std::string(kProtocolCommandMax, 'p'), "/up", 1), "");
}

TEST(DownloadChecks, TimeRatioAndCreditsInOrder) {
  UserRecord u;
  u.security_level = 100;
  u.kb_uploaded = 100;
  u.kb_downloaded = 150;
  u.credits = 10;
  struct Case {
    const char* what;
    int level;
    bool local;
    bool exempt;
    int minutes_left;
    int64_t total;
    double ratio;
    int cost;
    DownloadCheck result;
  } cases[] = {
      {"ratio 1:2 refuses 60 KB", 100, false, false, 60, 60 * 1024, 0.5, 0, DownloadCheck::kRatio},
      {"exempt passes", 100, false, true, 60, 60 * 1024, 0.5, 0, DownloadCheck::kOk},
      {"within the ratio", 100, false, false, 60, 40 * 1024, 0.5, 0, DownloadCheck::kOk},
      {"time first", 100, false, false, 1, 3686400, 0.5, 0, DownloadCheck::kNoTime},
      {"credits", 100, false, false, 60, 20 * 1024, 0, 1, DownloadCheck::kCredits},
      {"credits enough", 100, false, false, 60, 10 * 1024, 0, 1, DownloadCheck::kOk},
      {"sysop skips", 255, false, false, 0, 1 << 30, 0.5, 9, DownloadCheck::kOk},
      {"local skips", 100, true, false, 0, 1 << 30, 0.5, 9, DownloadCheck::kOk},
  };
  for (const Case& c : cases) {
    u.security_level = c.level;
    u.ratio_exempt = c.exempt;
    EXPECT_EQ(check_download(u, c.local, c.minutes_left, c.total, c.ratio, c.cost), c.result) << c.what;
  }
}

TEST(TransferAccounting, DownloadsCostAndUploadsEarn) {
  UserRecord u;
  u.security_level = 100;
  u.credits = 100;
  account_download(u, 2049, 2);  // 3 KB at 2 credits
  EXPECT_EQ(u.files_downloaded, 1);
  EXPECT_EQ(u.kb_downloaded, 3);
  EXPECT_EQ(u.credits, 94);
  EXPECT_EQ(account_upload(u, 1024, 5), 5);
  EXPECT_EQ(u.files_uploaded, 1);
  EXPECT_EQ(u.kb_uploaded, 1);
  EXPECT_EQ(u.credits, 99);
}

TEST(TransferAccounting, UploadMinutesOnlyForWholeFiles) {
  EXPECT_EQ(upload_minutes(59, true), 0);
  EXPECT_EQ(upload_minutes(125, true), 2);
  EXPECT_EQ(upload_minutes(600, false), 0);
}

}  // namespace
}  // namespace tarq
