#include "texts/text_sections.h"

#include <algorithm>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "texts/texts_session.h"

namespace tarq {

namespace {

constexpr int kMaxUploads = 4;

std::vector<const TextSectionDef*> offered_sections(const Context& c) {
  std::vector<const TextSectionDef*> offered;
  for (const TextSectionDef& s : cfg().TextSections)
    if (c.user.security_level >= s.SL) offered.push_back(&s);
  return offered;
}

// Uploads into the section; the transfer flow is another subsystem's.
void add_texts(Context& c, const std::string& folder, int most) {
  if (auto receive = services().receive_files) {
    receive(c, folder, most);
  } else {
    put_text(c, "\n\0036Uploading is not available on this board.\0030\n");
  }
}

// Step D: which file, and a yes before it goes.
void delete_text(Context& c, const std::string& folder, const std::vector<std::string>& files) {
  show_string(c, 367, "\n%pDelete which? <");
  std::string answer;
  get_number_or_key(c, "\r", static_cast<int>(files.size()), answer, 8);
  const int n = parse_int(answer);
  if (n < 1 || n > static_cast<int>(files.size())) return;
  const std::string& name = files[static_cast<size_t>(n - 1)];
  put_textf(c, "\nDelete %s? ", name.c_str());
  if (ask_yes_no(c, 0) != 1) return;
  if (file_delete(join_path(folder, name)) != 0) put_textf(c, "\0036%s could not be deleted.\0030\n", name.c_str());
}

// One open section: list, read, and for the sysop add and delete.
void browse_section(Context& c, const TextSectionDef& section) {
  const bool sysop = is_sysop_level(c.user.security_level);
  make_folders(section.Path);
  std::vector<std::string>& files = texts_state(c).section_files;
  for (;;) {
    files = section_file_names(section.Path);
    set_heart_color(c, 2);
    put_textf(c, "\n%s\n", section.Name.c_str());
    if (files.empty()) {
      if (!sysop) {
        show_string(c, 363, "\0036No files.");
        return;
      }
      show_string(c, 364, "%pNo files. Add first one?<");
      if (ask_yes_no(c, 0) != 1) return;
      add_texts(c, section.Path, 1);
      if (section_file_names(section.Path).empty()) return;
      continue;
    }
    set_role_color(c, kColorBase);
    for (size_t i = 0; i < files.size(); ++i) put_textf(c, "  %3zu. %s\n", i + 1, files[i].c_str());
    const std::string count = std::to_string(files.size());
    if (sysop) show_string(c, 365, "%pA)dd D)elete <");
    show_string(c, 366, "%pView (1-%s) ?)List Q)uit: <", {count});
    std::string answer;
    get_number_or_key(c, sysop ? "?QAD\r" : "?Q\r", static_cast<int>(files.size()), answer, 8);
    if (answer.empty() || answer == "Q") return;
    if (answer == "?") continue;
    if (answer == "A") {
      add_texts(c, section.Path, kMaxUploads);
      continue;
    }
    if (answer == "D") {
      delete_text(c, section.Path, files);
      continue;
    }
    const int n = parse_int(answer);
    if (n < 1 || n > static_cast<int>(files.size())) continue;
    const std::string path = join_path(section.Path, files[static_cast<size_t>(n - 1)]);
    newline(c);
    c.output.aborted = 0;
    display_file(c, path);
    c.output.aborted = 0;
    newline(c);
    press_any_key(c);
  }
}

}  // namespace

std::vector<std::string> section_file_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const DirEntry& e : list_folder(folder)) {
    if (e.is_folder) continue;
    if (names.size() == kSectionFilesMax) break;
    names.push_back(e.name.substr(0, kSectionNameMax));
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return compare_nocase(a, b) < 0; });
  return names;
}

void text_sections(Context& c) {
  set_activity(c, "Text Sections");
  std::vector<const TextSectionDef*> offered = offered_sections(c);
  if (offered.empty()) {
    show_string(c, 369, "\0036No text sections available.");
    return;
  }
  const std::string count = std::to_string(offered.size());
  for (;;) {
    show_string(c, 361, "\n%b                             Text Sections\n");
    set_role_color(c, kColorBase);
    for (size_t i = 0; i < offered.size(); ++i) put_textf(c, "  %2zu. %s\n", i + 1, offered[i]->Name.c_str());
    show_string(c, 362, "\n%pSection (1-%s) ?)List Q)uit: <", {count});
    std::string answer;
    get_number_or_key(c, "?Q\r", static_cast<int>(offered.size()), answer, 8);
    if (answer.empty() || answer == "Q") return;
    const int n = parse_int(answer);
    if (n < 1 || n > static_cast<int>(offered.size())) continue;
    browse_section(c, *offered[static_cast<size_t>(n - 1)]);
    texts_state(c).section_files.clear();
  }
}

}  // namespace tarq
