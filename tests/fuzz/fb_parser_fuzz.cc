// Any bytes parse as a function block without a crash, and the result keeps
// the menu's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "menus/fb_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  tarq::FunctionBlock fb;
  tarq::parse_function_block(content, "FUZZ", fb);
  if (fb.name != "FUZZ") abort();
  if (fb.display_file.size() > tarq::kFbNameMax || fb.topics.size() > tarq::kFbTopicsMax) abort();
  if (fb.entries.size() > tarq::kFbEntriesMax) abort();
  for (const tarq::MenuEntry& e : fb.entries) {
    if (e.key.empty() || e.key.size() > tarq::kFbKeyMax) abort();
    if (e.command.size() > tarq::kFbCommandMax) abort();
    if (e.key.find_first_of(" \t\n") != std::string_view::npos) abort();
    for (char c : e.key)
      if (c >= 'a' && c <= 'z') abort();
  }
  return 0;
}
