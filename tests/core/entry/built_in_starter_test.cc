#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/entry/starter_board.h"
#include "core/platform/fs.h"

namespace tarq {
namespace {

// The program carries exactly the files of starter/, byte for byte, so a
// changed, added or removed starter file reaches the program at the next build.
TEST(BuiltInStarter, HoldsTheStarterFolder) {
  std::map<std::string, std::string> on_disk;
  // Sub-folders (the text section) are carried as "FOLDER/NAME".
  const std::filesystem::path root = TARQ_SOURCE_DIR "/starter";
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      on_disk[e.path().lexically_relative(root).generic_string()] = read_whole_file(e.path().string()).value();
  std::map<std::string, std::string> built_in;
  for (const BuiltInFile& f : built_in_starter_files())
    built_in[f.name] = std::string(reinterpret_cast<const char*>(f.data), f.size);
  ASSERT_TRUE(on_disk.count("MAIN.FB"));
  EXPECT_EQ(built_in, on_disk);
}

}  // namespace
}  // namespace tarq
