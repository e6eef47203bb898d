#include "doors/nullmodem_link.h"

namespace tarq {

void NullmodemDecoder::feed(std::string_view bytes, std::string& data) {
  for (const char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (!escape_) {
      if (b == kNullmodemEscape) escape_ = true;
      else data += ch;
      continue;
    }
    escape_ = false;
    if (b == kNullmodemEscape) {
      data += ch;
      continue;
    }
    lines_ = b & (kLineRts | kLineDtr);
    if (lines_ & kLineDtr) dtr_was_up_ = true;
    else if (dtr_was_up_) dtr_dropped_ = true;
  }
}

std::string nullmodem_escape(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 8);
  for (const char ch : data) {
    out += ch;
    if (static_cast<unsigned char>(ch) == kNullmodemEscape) out += ch;
  }
  return out;
}

std::string nullmodem_lines(bool up) {
  std::string out(2, static_cast<char>(kNullmodemEscape));
  out[1] = static_cast<char>(up ? kLineCts | kLineDsr : 0);
  return out;
}

void CallerKeyFold::fold(std::string& bytes) {
  size_t to = 0;
  for (size_t from = 0; from < bytes.size(); ++from) {
    const char ch = bytes[from];
    const bool drop = after_cr_ && (ch == '\n' || ch == '\0');
    after_cr_ = ch == '\r';
    if (!drop) bytes[to++] = ch;
  }
  bytes.resize(to);
}

}  // namespace tarq
