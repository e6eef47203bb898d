#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tarq {

// Text helpers shared by every subsystem. Comparisons ignore case the way the
// system compares user names, base names, keys, options and file names: by
// upper-casing ASCII letters (bytes above 127 compare as they are).

char upper_char(char c);
char lower_char(char c);
// ASCII classes that do not depend on the locale.
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A blank or a TAB: what separates words on a command line, an INI line or a menu entry.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Removes trailing blanks, TABs, CRs and LFs.
std::string_view trim_right(std::string_view text);
// Also removes leading blanks and TABs.
std::string_view trim(std::string_view text);
// Past leading blanks and TABs.
std::string_view skip_blanks(std::string_view text);

std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Difference of the first unequal characters after upper-casing both; 0 when equal.
int compare_nocase(std::string_view a, std::string_view b);
// The same over at most n characters.
int compare_nocase_n(std::string_view a, std::string_view b, size_t n);
bool equals_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view text, std::string_view prefix);
// Position of the first occurrence of pattern in text ignoring case, or npos.
// An empty pattern matches at 0.
size_t find_nocase(std::string_view text, std::string_view pattern);

// The first `width - 1` bytes of text: the longest value a NUL-terminated field
// of `width` bytes holds. Values are cut to fit, never rejected.
std::string cut(std::string_view text, size_t width);

// The first n bytes of text.
inline std::string clip(std::string_view text, size_t n) { return std::string(text.substr(0, n)); }

// DOS-style wild cards, ignoring case: '?' is any one character (not the end),
// '*' any run. "*.*" matches every name; a pattern ending in ".*" also matches a
// name without a '.'; a pattern ending in '.' does not match a name without one.
// Linear in the product of the lengths at worst, never exponential.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Decimal integer as the configuration reads it: optional leading blanks and
// sign, then digits up to the first other character; no digits gives 0. Values
// beyond 32 bits saturate.
int parse_int(std::string_view text);

// printf-style formatting into a std::string; every variadic wrapper in the
// system formats through these. An encoding error gives "".
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_text(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// At most `max` bytes of the text: what a buffer of max + 1 bytes would hold.
std::string vformat_cut(size_t max, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));

}  // namespace tarq
