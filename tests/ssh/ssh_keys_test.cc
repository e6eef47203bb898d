#include "ssh/ssh_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace tarq {
namespace {

class HostKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tarq-sshkeys-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(HostKeys, MadeOnceKeptPrivateAndReloadedUnchanged) {
  std::vector<HostKey> first, again;
  std::string error;
  ASSERT_EQ(ensure_host_keys(dir, first, error), 0) << error;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].type, "ED25519");
  EXPECT_EQ(first[1].type, "RSA");
  for (const HostKey& key : first) {
    EXPECT_TRUE(std::regex_match(key.fingerprint, std::regex("SHA256:[A-Za-z0-9+/]{43}"))) << key.fingerprint;
    struct stat st;
    ASSERT_EQ(::stat(key.path.c_str(), &st), 0) << key.path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << key.path;
  }
  EXPECT_EQ(first[0].path, dir + "/SSH_ED25519.KEY");
  EXPECT_NE(first[0].fingerprint, first[1].fingerprint);

  // A second start reads the same keys: callers keep trusting the board.
  ASSERT_EQ(ensure_host_keys(dir, again, error), 0) << error;
  ASSERT_EQ(again.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(again[i].fingerprint, first[i].fingerprint);
}

TEST_F(HostKeys, AnUnreadableKeyFileIsReportedAndNeverReplaced) {
  const std::string garbage = "not a key\n";
  std::ofstream(dir + "/SSH_RSA.KEY") << garbage;
  std::vector<HostKey> keys;
  std::string error;
  EXPECT_EQ(ensure_host_keys(dir, keys, error), -1);
  EXPECT_NE(error.find("SSH_RSA.KEY"), std::string::npos) << error;
  ASSERT_EQ(keys.size(), 1u);  // the Ed25519 key still serves
  EXPECT_EQ(keys[0].type, "ED25519");
  std::ifstream in(dir + "/SSH_RSA.KEY");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

}  // namespace
}  // namespace tarq
