#include "scripts/script_program.h"

#include <cctype>

#include "core/util/strings.h"

namespace tarq {

namespace {


std::string clean_line(std::string_view raw) {
  size_t eof = raw.find('\x1a');
  if (eof != std::string_view::npos) raw = raw.substr(0, eof);
  return std::string(trim(raw));
}

}  // namespace

ScriptProgram parse_script(std::string_view name, std::string_view text) {
  ScriptProgram p;
  p.name = std::string(name.substr(0, kScriptNameMax));
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A final line without LF counts; the empty piece after a final LF does not.
      if (start < text.size()) p.lines.push_back(clean_line(text.substr(start)));
      break;
    }
    p.lines.push_back(clean_line(text.substr(start, end - start)));
    start = end + 1;
  }
  return p;
}

int find_label(const ScriptProgram& program, std::string_view label) {
  std::string_view want = trim(label);
  if (want.size() > kScriptFileNameMax) want = want.substr(0, kScriptFileNameMax);
  if (!want.empty() && want.back() == ':') want.remove_suffix(1);
  if (want.empty()) return -1;
  for (size_t i = 0; i < program.lines.size(); ++i) {
    std::string_view line = program.lines[i];
    if (line.size() == want.size() + 1 && line.back() == ':' &&
        equals_nocase(line.substr(0, want.size()), want))
      return static_cast<int>(i);
  }
  return -1;
}

ScriptLine classify_line(std::string_view line) {
  ScriptLine out;
  if (line.size() > kScriptLineMax) line = line.substr(0, kScriptLineMax);
  line = trim(line);
  if (line.empty() || line[0] == '\'' || line[0] == ';') return out;
  if (line.back() == ':' && line.find_first_of(" \"") == std::string_view::npos) {
    out.kind = LineKind::kLabel;
    return out;
  }
  if (line[0] == '?') {
    out.kind = LineKind::kPrint;
    out.argument = skip_blanks(line.substr(1));
    return out;
  }
  size_t end = line.find_first_of(" \t=");
  if (end == std::string_view::npos) end = line.size();
  std::string_view word = line.substr(0, end);
  std::string_view rest = skip_blanks(line.substr(end));
  if ((!rest.empty() && rest[0] == '=') || word[0] == '$' || word[0] == '!') {
    out.kind = LineKind::kAssignment;
    out.keyword = "LET";
    out.argument = line;
    return out;
  }
  out.kind = LineKind::kStatement;
  out.keyword = to_upper(word.substr(0, kScriptKeywordMax));
  out.argument = rest;
  return out;
}

ArgumentList split_arguments(std::string_view text, size_t most, bool semicolons) {
  ArgumentList out;
  text = skip_blanks(text);
  std::string piece;
  bool quoted = false;
  int depth = 0;
  size_t count = 0;  // pieces cut so far, kept or not
  auto finish = [&] {
    if (count < most) out.pieces.push_back(std::string(trim(piece)).substr(0, kScriptValueMax));
    ++count;
    piece.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    if (!quoted) {
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      if (depth == 0 && (c == ',' || (semicolons && c == ';'))) {
        if (c == ';' && trim(text.substr(i + 1)).empty()) {
          out.ended_with_semicolon = true;
          break;
        }
        finish();
        continue;
      }
    }
    piece.push_back(c);
  }
  finish();
  // A final empty piece is not counted when there is more than one.
  if (out.pieces.size() > 1 && out.pieces.back().empty()) out.pieces.pop_back();
  if (out.pieces.size() == 1 && out.pieces[0].empty()) out.pieces.clear();
  return out;
}

NameKind name_kind(std::string_view text) {
  text = trim(text);
  if (!text.empty() && is_ascii_letter(text[0])) {
    size_t n = 1;
    if (n < text.size() && is_ascii_digit(text[n])) ++n;
    if (n == text.size() || text[n] == ' ') return NameKind::kVariable;
    if (text.find_first_of("%\"") == std::string_view::npos) return NameKind::kLiteral;
  }
  return NameKind::kExpression;
}

std::string literal_name(std::string_view text) {
  text = trim(text);
  size_t end = text.find_first_of(" \t");
  return std::string(text.substr(0, std::min(end, kScriptValueMax)));
}

std::string first_word_upper(std::string_view text, size_t most) {
  text = trim(text);
  size_t end = text.find_first_of(" \t");
  return to_upper(text.substr(0, std::min(end, most)));
}

}  // namespace tarq
