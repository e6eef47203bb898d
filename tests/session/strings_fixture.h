#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/config.h"

namespace tarq::strings_test {

// A board folder with Main, Text and Data subfolders, published as the
// configuration.
class BoardFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "tarq-strings-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    for (const char* sub : {"main", "text", "data"}) std::filesystem::create_directory(dir + "/" + sub);
    Config c;
    config_set_defaults(c);
    c.Main = dir + "/main";
    c.Text = dir + "/text";
    c.Data = dir + "/data";
    configure(c);
    config_publish(c);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Tests adjust the configuration before it is published.
  virtual void configure(Config&) {}

  void write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(dir + "/" + relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(dir + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
};

}  // namespace tarq::strings_test
