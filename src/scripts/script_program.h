#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// A loaded .V script and its line grammar. No I/O here: the engine reads the
// file and hands its text to parse_script.

inline constexpr size_t kScriptValueMax = 511;   // every script value and argument piece
inline constexpr size_t kScriptLineMax = 2047;   // a line is interpreted from this much
inline constexpr size_t kScriptFileNameMax = 63; // NAME.V, extension included
inline constexpr size_t kScriptNameMax = 15;     // the name kept for log lines
inline constexpr size_t kScriptKeywordMax = 31;
inline constexpr size_t kScriptArgumentsMax = 34;
inline constexpr size_t kGosubDepth = 32;
inline constexpr size_t kLoopDepth = 10;

// One active `do` loop.
struct LoopFrame {
  double end = 0;
  int variable = 0;  // letter-variable index
  size_t body = 0;   // the line after the `do`
  double step = 1;
};

struct ScriptProgram {
  std::string name;  // as called, 15 characters at most
  std::vector<std::string> lines;
  size_t position = 0;  // next line to run
  std::vector<size_t> gosub;
  std::vector<LoopFrame> loops;
};

// Splits the file text at LF. Each line loses everything from the first
// Ctrl-Z on, trailing CR, LF, TAB and blanks, and its leading blanks and
// TABs. Empty lines are kept so line numbers match the file.
ScriptProgram parse_script(std::string_view name, std::string_view text);

// Index of the first line that is exactly `label` (trimmed, one trailing ':'
// dropped, 63 characters at most) followed by ':', ignoring case; -1 when none.
int find_label(const ScriptProgram& program, std::string_view label);

enum class LineKind { kComment, kLabel, kPrint, kAssignment, kStatement };

// A line taken apart: its kind, the keyword (upper-cased, for statements) and
// the argument text (for print, the text after '?'; for an assignment, the
// whole line).
struct ScriptLine {
  LineKind kind = LineKind::kComment;
  std::string keyword;
  std::string_view argument;
};
ScriptLine classify_line(std::string_view line);

// Pieces of an argument text cut at ',' (and ';' when `semicolons`) outside
// double quotes and parentheses, each trimmed and cut to 511 characters, at
// most `most` of them. A ';' followed only by blanks ends the statement
// without a line break (ended_with_semicolon) and ends the splitting.
struct ArgumentList {
  std::vector<std::string> pieces;
  bool ended_with_semicolon = false;
  size_t size() const { return pieces.size(); }
  const std::string& operator[](size_t i) const { return pieces[i]; }
};
ArgumentList split_arguments(std::string_view text, size_t most, bool semicolons);
// A statement's arguments as most statements take them: blanks or commas
// between, no semicolons.
inline ArgumentList statement_arguments(std::string_view text) {
  return split_arguments(text, kScriptArgumentsMax, false);
}

// How name_argument treats a statement's name argument.
enum class NameKind {
  kVariable,  // a letter variable alone (A, B7): evaluated
  kLiteral,   // a plain word: taken as written (its first word)
  kExpression // anything else: evaluated
};
NameKind name_kind(std::string_view text);
// The first word of a literal name argument (511 characters at most).
std::string literal_name(std::string_view text);

// The first word of text (up to a blank or TAB), at most `most` characters,
// upper-cased: how the `do` scan reads statement keywords.
std::string first_word_upper(std::string_view text, size_t most);

}  // namespace tarq
