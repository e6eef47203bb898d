// Any bytes parse as a function block without a crash, and the result keeps
// the menu's limits. A file saved with LF or with CR LF line ends reads the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

  std::string lf, crlf;
  for (char c : content) {
    if (c == '\r') continue;
    lf += c;
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  tarq::FunctionBlock a, b;
  tarq::parse_function_block(lf, "FUZZ", a);
  tarq::parse_function_block(crlf, "FUZZ", b);
  if (a.display_file != b.display_file || a.topics != b.topics || a.entries.size() != b.entries.size()) abort();
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const tarq::MenuEntry& x = a.entries[i];
    const tarq::MenuEntry& y = b.entries[i];
    if (x.key != y.key || x.security != y.security || x.type != y.type || x.command != y.command) abort();
  }
  return 0;
}
