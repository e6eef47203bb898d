#pragma once

// A board with a file topic of two bases (folders on disk) and a message
// base, and a caller at level 10 in the menus fixture's loopback session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../menus/menu_fixture.h"
#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "files/file_entries.h"
#include "store/record_store.h"

namespace tarq::files_test {

inline constexpr int kUtils = 0;  // group F
inline constexpr int kGames = 1;  // group F
inline constexpr int kTalk = 2;   // a message base
inline constexpr int kHidden = 3; // group F, level 100 to read

class FileBoard : public menu_test::MenuSession {
 public:
  void SetUp() override {
    MenuSession::SetUp();
    for (const char* sub : {"upload", "temp", "utils", "games", "hidden"})
      std::filesystem::create_directories(dir_ + "/" + sub);
    conf_.Upload = dir_ + "/upload";
    conf_.Temp = dir_ + "/temp";
    conf_.Topics = {TopicGroup{'F', 'F', "Files"}, TopicGroup{'A', 'M', "Talk"}};
    conf_.Bases.clear();
    add("UTILS", "Utilities", 'F', dir_ + "/utils");
    add("GAMES", "Games", 'F', dir_ + "/games");
    add("TALK", "Talk", 'A', "");
    add("HIDDEN", "Hidden", 'F', dir_ + "/hidden").ReadSL = 100;
    publish();
    file_lock_init(conf_.Data);
    ctx().place.current_group = 'F';
    ctx().place.current_base = kUtils;
  }

  BaseDef& add(const std::string& file, const std::string& name, char group, const std::string& path) {
    BaseDef b;
    b.File = file;
    b.Name = name;
    b.Group = group;
    b.Path = path;
    b.ReadSL = 1;
    b.WriteSL = 10;
    conf_.Bases.push_back(b);
    return conf_.Bases.back();
  }

  // A file on disk in the base's folder and its entry; the entry's position.
  int put_file(int base, const std::string& name, const std::string& content, const std::string& title,
               const std::string& long_text = "") {
    const std::string& folder = conf_.Bases[static_cast<size_t>(base)].Path;
    if (!content.empty() || !folder.empty()) menu_test::write_file(folder + "/" + name, content);
    NewFileEntry e;
    e.name = name;
    e.description = title;
    e.long_description = long_text;
    e.uploader = "Uploader";
    e.uploader_number = 5;
    return add_file_entry(base, folder, e);
  }

  // Waits for the session thread to return (the body ended by itself).
  bool wait_returned(int timeout_ms = 5000) {
    for (int i = 0; i < timeout_ms / 10 && !returned_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return returned_;
  }

  // Reads what is still on its way (until 150 ms pass without a byte).
  void drain() {
    char buf[65536];
    while (socket_wait_readable(pair_.client.get(), 150) == 1) {
      long n = socket_receive(pair_.client.get(), buf, sizeof buf);
      if (n <= 0) return;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }

  const std::string& dir() const { return dir_; }
  Config& conf() { return conf_; }
};

}  // namespace tarq::files_test
