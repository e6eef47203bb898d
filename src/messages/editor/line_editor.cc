#include <string>

#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/editor/text_lines.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"

namespace tarq {

namespace {

constexpr char kRuler[] = "[----=----|----=----|----=----|----=----|----=----|----=----|----=----|----=---]";
constexpr char kCentre = 18;  // Ctrl-R

void list_lines(Context& context, const TextLines& lines) {
  for (size_t i = 0; i < lines.size() && !context.output.aborted; ++i)
    put_textf(context, "%3d: \0030%s\n", static_cast<int>(i + 1), lines[i].c_str());
  context.output.aborted = 0;
}

void show_header(Context& context, const TextLines& lines) {
  show_string(context, 31,
              std::string("%b?[Enter] for Help    /S=Save    /A=Abort    /L=List    /C=Change    /N=New\n%b") + kRuler);
  if (!lines.empty()) list_lines(context, lines);
}

// /C: the first occurrence in the first line holding the text; case counts.
void change_text(Context& context, TextLines& lines) {
  std::string from;
  show_string(context, 33, "%pChange from: <");
  input_line_empty(context, from, 79, 0);
  if (from.empty()) return;
  std::string to;
  show_string(context, 34, "%pChange to:   <");
  input_line_empty(context, to, 79, 0);
  for (std::string& line : lines) {
    size_t at = line.find(from);
    if (at == std::string::npos) continue;
    line = cut_line(line.substr(0, at) + to + line.substr(at + from.size()));
    return;
  }
}

std::string centred(std::string_view rest) {
  int pad = (79 - static_cast<int>(rest.size())) / 2;
  if (pad < 0) pad = 0;
  return cut_line(std::string(static_cast<size_t>(pad), ' ') + std::string(rest));
}

// Reads one text line; false when the session ended. input_line drops control keys, so a Ctrl-R that starts
// the line is taken here and reported through `centre`.
bool read_line(Context& context, std::string& line, bool& centre) {
  line.clear();
  const int first = get_key(context);
  if (first < 0) return false;
  centre = first == kCentre;
  if (!centre && first < 256) stuff_input(context, std::string(1, static_cast<char>(first)));
  input_line_empty(context, line, 79, kInputWordWrap | kInputNoBar);
  return true;
}

enum class SlashResult { kText, kHandled, kSave, kAbort };

SlashResult slash_command(Context& context, const std::string& line, TextLines& lines) {
  if (line.size() < 2 || line.size() > 3 || line[0] != '/') return SlashResult::kText;
  switch (upper_char(line[1])) {
    case 'A':
      show_string(context, 409, "Abort: Confirm?<");
      return ask_yes_no(context, 0) ? SlashResult::kAbort : SlashResult::kHandled;
    case 'C':
      change_text(context, lines);
      return SlashResult::kHandled;
    case 'D':
      if (lines.empty()) return SlashResult::kText;
      put_textf(context, "Line %d deleted.\n", static_cast<int>(lines.size()));
      lines.pop_back();
      return SlashResult::kHandled;
    case 'L':
      list_lines(context, lines);
      return SlashResult::kHandled;
    case 'N':
      show_string(context, 32, "%bStarting Over...");
      lines.clear();
      return SlashResult::kHandled;
    case 'S':
      return SlashResult::kSave;
    default:
      return SlashResult::kText;
  }
}

}  // namespace

int line_editor(Context& context, TextLines& lines, int limit) {
  limit = clamp_limit(limit);
  show_header(context, lines);
  for (;;) {
    if (static_cast<int>(lines.size()) >= limit) {
      show_string(context, 36, "\0036200 Line Limit");
      return 1;
    }
    put_text(context, "\0030");
    std::string line;
    bool centre = false;
    if (!read_line(context, line, centre)) return 0;
    if (centre) {
      lines.push_back(centred(line));
      continue;
    }
    switch (slash_command(context, line, lines)) {
      case SlashResult::kSave:
        return 1;
      case SlashResult::kAbort:
        return 0;
      case SlashResult::kHandled:
        continue;
      case SlashResult::kText:
        break;
    }
    if (line == "?") {
      if (!show_text_file(context, "EDITHLP.TXT"))
        put_text(context, "/S save  /A abort  /L list  /C change  /N new\n");
      continue;
    }
    lines.push_back(cut_line(line));
  }
}

}  // namespace tarq
