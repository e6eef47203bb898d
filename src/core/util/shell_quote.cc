#include "core/util/shell_quote.h"

namespace tarq {

std::string shell_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else if (c != '\0')
      out += c;
  }
  out += '\'';
  return out;
}

}  // namespace tarq
