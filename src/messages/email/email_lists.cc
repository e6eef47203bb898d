#include "messages/email/email_lists.h"

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// Calls `each` with every line of `text` without its line end.
template <typename F>
void for_each_line(std::string_view text, F each) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!each(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string folder_under_data(const char* name) {
  const std::string wanted = join_path(cfg().Data, name);
  if (std::optional<std::string> found = resolve_case(wanted)) return *found;
  return wanted;
}

std::string read_or_empty(const std::string& path) {
  std::optional<std::string> text = read_whole_file(path);
  return text ? *text : std::string();
}

bool has_control(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

}  // namespace

bool storable_name(std::string_view name) {
  return !name.empty() && name.find('|') == std::string_view::npos && !has_control(name);
}

std::vector<AddressEntry> parse_address_book(std::string_view text) {
  std::vector<AddressEntry> out;
  for_each_line(text, [&](std::string_view line) {
    if (line.empty()) return true;
    size_t bar = line.find('|');
    AddressEntry e;
    e.name = cut(line.substr(0, bar), kAddressFieldMax + 1);
    if (bar != std::string_view::npos) e.note = cut(line.substr(bar + 1), kAddressFieldMax + 1);
    out.push_back(std::move(e));
    return out.size() < kAddressBookMax;
  });
  return out;
}

std::string address_book_path(int user) {
  const std::string folder = folder_under_data("ADDRBOOK");
  const std::string name = format("%d.TXT", user);
  if (std::optional<std::string> found = resolve_case(join_path(folder, name))) return *found;
  return join_path(folder, name);
}

std::vector<AddressEntry> load_address_book(int user) {
  return parse_address_book(read_or_empty(address_book_path(user)));
}

std::string format_address_line(std::string_view name, std::string_view note) {
  std::string clean_note = cut(note, kAddressFieldMax + 1);
  for (char& c : clean_note) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return cut(name, kAddressFieldMax + 1) + "|" + clean_note + "\r\n";
}

int add_address_entry(int user, std::string_view name, std::string_view note) {
  if (!storable_name(name)) return kAddressBadName;
  FileLockGuard lock;
  const std::string path = address_book_path(user);
  const std::string old = read_or_empty(path);
  if (parse_address_book(old).size() >= kAddressBookMax) return kAddressBookFull;
  if (!make_folders(folder_under_data("ADDRBOOK"))) return kAddressWriteFailed;
  std::string line;
  // A last line without its end must not run into the new one.
  if (!old.empty() && old.back() != '\n') line = "\r\n";
  line += format_address_line(name, note);
  return append_file(path, line) == 0 ? kAddressAdded : kAddressWriteFailed;
}

std::vector<std::string> mail_list_names(const MailList& list) {
  std::vector<std::string> out;
  for (const std::string& n : list.names) {
    if (out.size() >= kMailListNamesUsed) break;
    out.push_back(cut(n, kAddressFieldMax + 1));
  }
  return out;
}

MailList parse_mail_list(std::string_view text) {
  MailList list;
  bool first = true;
  for_each_line(text, [&](std::string_view line) {
    if (first) {
      list.description = cut(line, kMailListDescriptionMax + 1);
      first = false;
    } else if (!line.empty()) {
      list.names.emplace_back(line);
    }
    return true;
  });
  return list;
}

std::string format_mail_list(const MailList& list) {
  std::string out = list.description + "\r\n";
  for (const std::string& n : list.names) out += n + "\r\n";
  return out;
}

std::string mail_list_path(int owner, int list) {
  const std::string folder = folder_under_data("MLIST");
  const std::string name = format("%d_%d.LST", owner, list);
  if (std::optional<std::string> found = resolve_case(join_path(folder, name))) return *found;
  return join_path(folder, name);
}

bool load_mail_list(int owner, int list, MailList& out) {
  std::optional<std::string> text = read_whole_file(mail_list_path(owner, list));
  if (!text) return false;
  out = parse_mail_list(*text);
  return true;
}

int save_mail_list(int owner, int list, const MailList& value) {
  if (!make_folders(folder_under_data("MLIST"))) return -1;
  return write_file_atomic(mail_list_path(owner, list), format_mail_list(value));
}

}  // namespace tarq
