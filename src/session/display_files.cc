#include "session/display_files.h"

#include <array>
#include <random>
#include <vector>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/control_keys.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/context.h"
#include "session/output.h"

namespace tarq {

namespace {

constexpr size_t kDisplayLineMax = 2047;
constexpr size_t kRandomLineWidth = 70;
constexpr size_t kRandomEntrySize = 3 * kRandomLineWidth;

bool is_raw_extension(std::string_view path) {
  std::string_view name = file_name_part(path);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot + 1);
  return equals_nocase(ext, "ANS") || equals_nocase(ext, "RIP") || equals_nocase(ext, "QXG");
}

// "!NNN" at the start of a line: the level, or -1.
int level_prefix(std::string_view line) {
  if (line.size() < 4 || line[0] != '!') return -1;
  int level = 0;
  for (size_t i = 1; i < 4; i++) {
    if (line[i] < '0' || line[i] > '9') return -1;
    level = level * 10 + (line[i] - '0');
  }
  return level;
}

// The extensions a video mode tries, in order.
std::vector<std::string_view> menu_extensions(const Context& context) {
  std::vector<std::string_view> exts;
  switch (context.terminal.video_mode) {
    case 0: exts = {"MNU", "ASC"}; break;
    case 1:
    case 2:
      if (context.terminal.ansi) {
        exts = {"MNU", "ANS"};
      } else {
        exts = {"MNU", "ASC"};
      }
      break;
    case 3: exts = {"RIP", "MNU", "ANS"}; break;
    case 4: exts = {"QXG", "MNU", "ANS"}; break;
    default: exts = {"MNU", "ASC"}; break;
  }
  if (cfg().AnsiBeforeMnu && context.terminal.video_mode != 0) {
    for (size_t i = 0; i + 1 < exts.size(); i++) {
      if (exts[i] == "MNU" && exts[i + 1] == "ANS") {
        std::swap(exts[i], exts[i + 1]);
        break;
      }
    }
  }
  return exts;
}

// Restores pause_suppressed however the display ends.
struct PauseSuppressed {
  explicit PauseSuppressed(Context& c) : context(c), saved(c.output.pause_suppressed) {
    context.output.pause_suppressed = 1;
  }
  ~PauseSuppressed() { context.output.pause_suppressed = saved; }
  Context& context;
  int saved;
};

}  // namespace

void display_text(Context& context, std::string_view text, bool level_rule) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    bool has_break = end != std::string_view::npos;
    std::string_view line = text.substr(pos, (has_break ? end : text.size()) - pos);
    pos = has_break ? end + 1 : text.size();

    if (level_rule) {
      int level = level_prefix(line);
      if (level >= 0) {
        if (context.user.security_level < level) continue;
        line.remove_prefix(4);
      }
    }
    size_t stop = line.find(kCtrlZ);
    bool ends = stop != std::string_view::npos;
    if (ends) {
      line = line.substr(0, stop);
      has_break = false;
    }
    // Long lines go out as further lines of at most kDisplayLineMax.
    do {
      if (context.output.aborted) return;
      std::string piece(line.substr(0, kDisplayLineMax));
      line.remove_prefix(piece.size());
      if (line.empty() && has_break) piece += '\n';
      if (!piece.empty()) put_text_unless_aborted(context, piece);
    } while (!line.empty());
    if (ends) return;
  }
}

int display_file(Context& context, const std::string& path) {
  std::optional<std::string> content = read_whole_file(path);
  if (!content) return 0;
  if (is_raw_extension(path)) {
    std::string_view bytes(*content);
    bytes = bytes.substr(0, bytes.find(kCtrlZ));
    put_bytes(context, bytes);
    for (char c : bytes) {
      if (c == '\n') context.output.line_count++;
    }
    context.output.current_color = -1;  // the file set its own colours
  } else {
    display_text(context, *content, true);
  }
  flush_output(context);
  return 1;
}

int show_text_file(Context& context, std::string_view name) {
  std::optional<std::string> path = find_file(name, {cfg().Text, cfg().Main});
  return path ? display_file(context, *path) : 0;
}

int show_menu_file(Context& context, std::string_view name) {
  for (std::string_view ext : menu_extensions(context)) {
    std::string file = std::string(name) + "." + std::string(ext);
    std::optional<std::string> path = find_file(file, {cfg().Text, cfg().Main});
    if (!path) continue;
    int shown;
    {
      PauseSuppressed guard(context);
      shown = display_file(context, *path);
    }
    if (!shown) continue;  // found but unreadable: try the next form
    if (context.terminal.ansi) put_text(context, "\0030");
    return 1;
  }
  return 0;
}

void show_random_message(Context& context) {
  std::optional<std::string> path = find_file("RANDOM.CFG", {cfg().Main, cfg().Text});
  std::optional<std::string> content = path ? read_whole_file(*path) : std::nullopt;
  if (!content) return;
  size_t entries = content->size() / kRandomEntrySize;
  if (entries == 0) return;
  thread_local std::mt19937 generator{std::random_device{}()};
  size_t pick = generator() % entries;
  std::string_view entry = std::string_view(*content).substr(pick * kRandomEntrySize, kRandomEntrySize);

  set_heart_color(context, context.logged_on ? context.user.colors[kColorBase] : 1);
  for (size_t i = 0; i < 3; i++) {
    std::string line(entry.substr(i * kRandomLineWidth, kRandomLineWidth));
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    }
    line = std::string(trim_right(line));
    if (!line.empty()) put_text(context, line + "\n");
  }
  put_text(context, "\0030");
}

}  // namespace tarq
