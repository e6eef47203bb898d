#include "core/util/strings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tarq {

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string_view trim_right(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && (is_blank(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  return text.substr(0, n);
}

std::string_view skip_blanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim(std::string_view text) { return skip_blanks(trim_right(text)); }

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_char(c);
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_char(c);
  return out;
}

int compare_nocase_n(std::string_view a, std::string_view b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The end of a string compares as a NUL, as with C strings.
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(upper_char(a[i])) : 0;
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(upper_char(b[i])) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int compare_nocase(std::string_view a, std::string_view b) {
  return compare_nocase_n(a, b, std::max(a.size(), b.size()) + 1);
}

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compare_nocase_n(a, b, a.size()) == 0;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_nocase(text.substr(0, prefix.size()), prefix);
}

size_t find_nocase(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (pattern.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (equals_nocase(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::string_view::npos;
}

std::string cut(std::string_view text, size_t width) {
  if (width == 0) return {};
  return std::string(text.substr(0, width - 1));
}

// Glob matching with a single backtrack point: on a mismatch the last '*'
// absorbs one more character. Each star restart moves forward in the name, so
// the work is bounded by pattern length times name length, never exponential.
static bool glob_match(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() && (p[pi] == '?' || upper_char(p[pi]) == upper_char(s[si]))) {
      ++pi;
      ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  if (glob_match(pattern, name)) return true;
  // DOS rule: "NAME.*" also matches a name that has no extension at all.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return glob_match(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

int parse_int(std::string_view text) {
  text = skip_blanks(text);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string vformat_cut(size_t max, const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = vsnprintf(small, sizeof small, fmt, ap);
  std::string out;
  if (n >= 0) {
    const size_t len = std::min(static_cast<size_t>(n), max);
    if (len < sizeof small) {
      out.assign(small, len);  // the first try holds every byte kept
    } else {
      // Too long for the first try: a second pass into a buffer of the size kept.
      out.resize(len + 1);
      vsnprintf(out.data(), out.size(), fmt, copy);
      out.resize(len);
    }
  }
  va_end(copy);
  return out;
}

std::string vformat_text(const char* fmt, va_list ap) { return vformat_cut(SIZE_MAX, fmt, ap); }

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat_text(fmt, ap);
  va_end(ap);
  return out;
}

}  // namespace tarq
