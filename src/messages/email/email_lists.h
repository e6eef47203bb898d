#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// A caller's address book, ADDRBOOK/%d.TXT under the Data folder: one entry
// per line, "name|note" (a line without '|' is a name with no note).
inline constexpr size_t kAddressBookMax = 20;
inline constexpr size_t kAddressFieldMax = 40;

struct AddressEntry {
  std::string name;
  std::string note;
};

// At most kAddressBookMax entries; empty lines skipped; name and note cut to
// 40 characters; CR LF or LF line ends.
std::vector<AddressEntry> parse_address_book(std::string_view text);
std::string address_book_path(int user);
std::vector<AddressEntry> load_address_book(int user);

enum AddressAddResult : int {
  kAddressAdded = 0,
  kAddressBookFull = 1,
  kAddressBadName = 2,   // empty, or holds '|' or a control byte
  kAddressWriteFailed = 3,
};
// The file's line for one entry, "name|note" with its CR LF: both cut to 40,
// control bytes in the note become blanks. The name must be storable_name().
std::string format_address_line(std::string_view name, std::string_view note);
// Appends format_address_line(name, note). Lines already in the file are
// never rewritten.
int add_address_entry(int user, std::string_view name, std::string_view note);

// A multi-mail list, MLIST/%d_%d.LST under the Data folder (owner, 1..9):
// line 1 the description, then one handle per non-empty line.
inline constexpr int kMailListCount = 9;
inline constexpr size_t kMailListNamesUsed = 100;
inline constexpr size_t kMailListDescriptionMax = 60;

struct MailList {
  std::string description;         // cut to 60 when read
  std::vector<std::string> names;  // every non-empty line, as it stands
};

// The names a list sends to and shows: the first 100, each cut to 40.
std::vector<std::string> mail_list_names(const MailList& list);
MailList parse_mail_list(std::string_view text);
// Description and names, each line ended with CR LF.
std::string format_mail_list(const MailList& list);
std::string mail_list_path(int owner, int list);
// False when the file does not exist or cannot be read.
bool load_mail_list(int owner, int list, MailList& out);
// Replaces the file (the folder is created when missing). 0 or -1.
int save_mail_list(int owner, int list, const MailList& value);

// True when a handle can stand in one of these files unchanged: not empty,
// no '|', no control bytes.
bool storable_name(std::string_view name);

}  // namespace tarq
