#include "messages/message_view.h"

#include <ctime>
#include <random>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "session/display_files.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "store/record_store.h"

namespace tarq {

namespace {

// At most n bytes of text (fields are cut to fit, never refused).

// Random titles: at most this many lines of RNDTITLE.n are used.
constexpr size_t kRandomTitleLines = 512;
constexpr int kTitleInput = 72;

}  // namespace

int can_see_message(const Context& context, int base, const BaseRecord& record) {
  return can_see_message(context.user, base, record);
}

void show_message_header(Context& context, int base, int position, const BaseRecord& record,
                         bool with_body) {
  // Full 64-bit time: dates past 2038 stay right.
  char date[64] = "";
  time_t t = static_cast<time_t>(record.posted);
  struct tm tm_local {};
  if (localtime_r(&t, &tm_local)) strftime(date, sizeof date, "%a %b %d %Y %I:%M %p", &tm_local);

  newline(context);
  show_string(context, 156, "%hTitle: %b      <");
  put_textf(context, "%s\n", record.title.c_str());
  show_string(context, 157, "%hDate:  %b      <");
  put_textf(context, "%s\n", date);
  show_string(context, 158, "%hOrigin:%b      <");
  show_string(context, 216, "\0037Local <");
  if (base == -1) {
    put_textf(context, "\0030(Email #%d)", position);
  } else {
    const Config& conf = cfg();
    std::string name = base >= 0 && static_cast<size_t>(base) < conf.Bases.size()
                           ? conf.Bases[static_cast<size_t>(base)].Name
                           : std::string();
    put_textf(context, "\0030(%s #%d)", name.c_str(), position);
  }
  newline(context);
  show_string(context, 159, "%hFrom:  %b      <");
  if (record.from_user >= 1)
    put_textf(context, "%s #%d\n", record.from_name.c_str(), record.from_user);
  else
    put_textf(context, "%s\n", record.from_name.c_str());
  show_string(context, 160, "%hTo:    %b      <");
  put_textf(context, "%s\n", record.to_name.empty() ? "All" : record.to_name.c_str());
  if (!record.file_name.empty()) {
    show_string(context, 161, "%hFile:  %b      <");
    put_textf(context, "%s\n", record.file_name.c_str());
    show_string(context, 162, "%hSize:  %b      <");
    put_textf(context, "%u bytes", record.file_size);
    show_string(context, 163, "\0036 (Press (T) to Transfer)");
  }
  if (record.reply_to != 0) {
    std::string reply = std::to_string(record.reply_to);
    show_string(context, 402, "%b(Replys: \0030%s%b)", {reply});
  }
  put_text_unless_aborted(context, "\0030");
  if (with_body) {
    newline(context);
    std::string store = message_store(base);
    if (!store.empty()) display_text(context, db_body(store, record), false);
    put_text_unless_aborted(context, "\0030");
  }
}

int pick_random_title(int list, std::string& title) {
  const Config& conf = cfg();
  auto path = find_file("RNDTITLE." + std::to_string(list), {conf.Text, conf.Main});
  if (!path) return 0;
  auto content = read_whole_file(*path);
  if (!content) return 0;
  std::vector<std::string_view> lines;
  std::string_view rest = *content;
  while (!rest.empty() && lines.size() < kRandomTitleLines) {
    size_t end = rest.find('\n');
    std::string_view line = trim_right(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) return 0;
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, lines.size() - 1);
  title = clip(lines[pick(rng)], kTitleMax);
  return 1;
}

int ask_title(Context& context, int base, std::string& title, std::string_view default_title) {
  std::string answer;
  if (!default_title.empty()) {
    std::string shown(default_title);
    show_string(context, 152, "%bTitle: [%s]\n", {shown});
    show_string(context, 153, "%pTitle: <");
    input_line_empty(context, answer, kTitleInput, 0);
    if (trim(answer).empty()) answer = shown;
  } else {
    const Config& conf = cfg();
    int random = base >= 0 && static_cast<size_t>(base) < conf.Bases.size()
                     ? conf.Bases[static_cast<size_t>(base)].RandomTitles
                     : 0;
    if (random >= 1) {
      std::string picked;
      if (pick_random_title(random, picked)) {
        show_string(context, 151, "\n%pUse random title?<");
        if (ask_yes_no(context, 0)) answer = picked;
      }
    }
    if (answer.empty()) {
      show_string(context, 153, "%pTitle: <");
      input_line_empty(context, answer, kTitleInput, 0);
    }
  }
  std::string_view trimmed = trim(answer);
  if (trimmed.empty()) return 0;
  title = clip(trimmed, kTitleMax);
  return 1;
}

void validate_messages(Context& context) {
  put_text(context, "\n\0036No networked posts are awaiting validation.\0030\n");
}

}  // namespace tarq
