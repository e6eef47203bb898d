#include "menus/fb_file.h"

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

std::string_view first_chars(std::string_view text, size_t n) { return text.substr(0, n); }

// The next blank-separated word of `rest`, which moves past it.
std::string_view next_token(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  size_t start = i;
  while (i < rest.size() && !is_blank(rest[i])) ++i;
  std::string_view token = rest.substr(start, i - start);
  rest.remove_prefix(i);
  return token;
}

// One entry line; false when it has fewer than three tokens. A token longer
// than its field is cut, never split into the next token.
bool parse_entry(std::string_view line, MenuEntry& entry) {
  std::string_view rest = line;
  std::string_view key = next_token(rest);
  std::string_view security = next_token(rest);
  std::string_view type = next_token(rest);
  if (key.empty() || security.empty() || type.empty()) return false;
  entry.key = to_upper(first_chars(first_chars(key, 31), kFbKeyMax));
  entry.security = parse_int(first_chars(security, kFbTokenMax));
  entry.type = parse_int(first_chars(type, kFbTokenMax));
  entry.command = std::string(first_chars(trim(rest), kFbCommandMax));
  // A command cut in the middle of trailing blanks must not keep them.
  entry.command = std::string(trim(entry.command));
  return true;
}

}  // namespace

void parse_function_block(std::string_view text, std::string_view name, FunctionBlock& fb) {
  fb = FunctionBlock{};
  fb.name = to_upper(first_chars(name, kFbNameMax));
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\0') break;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    line = trim_right(line);
    ++line_number;
    if (line_number == 1) {
      fb.display_file = std::string(first_chars(trim(line), kFbNameMax));
      continue;
    }
    if (line_number == 2) {
      fb.topics = std::string(first_chars(line, kFbTopicsMax));
      continue;
    }
    std::string_view body = skip_blanks(line);
    if (body.empty() || body[0] == ';' || body[0] == '\'') continue;
    MenuEntry entry;
    if (!parse_entry(body, entry)) continue;
    fb.entries.push_back(std::move(entry));
    if (fb.entries.size() == kFbEntriesMax) break;
  }
}

bool load_function_block(std::string_view name, FunctionBlock& fb) {
  fb = FunctionBlock{};
  std::string file_name = std::string(first_chars(name, kFbFileNameMax - 3)) + ".FB";
  const Config& c = cfg();
  std::optional<std::string> path = find_file(file_name, {c.Scripts, c.Main});
  if (!path) return false;
  std::optional<std::string> text = read_whole_file(*path);
  if (!text) return false;
  parse_function_block(*text, name, fb);
  return true;
}

}  // namespace tarq
