// Any bytes load as a string file without a crash, and the result keeps the
// set's limits. A file saved with LF or with CR LF line ends loads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  tarq::StringSet set = tarq::parse_string_file(content);
  if (set.description.size() >= tarq::kSetDescriptionWidth) abort();
  if (set.texts[0]) abort();
  size_t total = 0;
  for (const auto& text : set.texts) {
    if (text) total += text->size();
  }
  // Each line adds at most its bytes and one line break.
  if (total > 2 * size + 1) abort();

  std::string lf, crlf;
  for (char c : content) {
    if (c == '\r') continue;
    lf += c;
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  tarq::StringSet a = tarq::parse_string_file(lf);
  tarq::StringSet b = tarq::parse_string_file(crlf);
  if (a.description != b.description || a.texts != b.texts) abort();
  return 0;
}
