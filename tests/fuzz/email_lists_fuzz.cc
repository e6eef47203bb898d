// Address books and multi-mail lists are files a caller fills: any bytes
// parse within their limits, and a book or a list written back reads the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "messages/email/email_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<tarq::AddressEntry> book = tarq::parse_address_book(text);
  if (book.size() > tarq::kAddressBookMax) abort();
  for (const tarq::AddressEntry& e : book) {
    if (e.name.size() > tarq::kAddressFieldMax || e.note.size() > tarq::kAddressFieldMax) abort();
    if (e.name.find('|') != std::string::npos || e.name.find('\n') != std::string::npos) abort();
  }
  // The entries a caller could have added, written as the book writes them.
  std::string written;
  std::vector<tarq::AddressEntry> kept;
  for (const tarq::AddressEntry& e : book) {
    if (!tarq::storable_name(e.name)) continue;
    written += tarq::format_address_line(e.name, e.note);
    tarq::AddressEntry k = e;
    for (char& c : k.note)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    kept.push_back(k);
  }
  std::vector<tarq::AddressEntry> reread = tarq::parse_address_book(written);
  if (reread.size() != kept.size()) abort();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (reread[i].name != kept[i].name || reread[i].note != kept[i].note) abort();
  }

  tarq::MailList list = tarq::parse_mail_list(text);
  if (list.description.size() > tarq::kMailListDescriptionMax) abort();
  std::vector<std::string> used = tarq::mail_list_names(list);
  if (used.size() > tarq::kMailListNamesUsed) abort();
  for (const std::string& n : used) {
    if (n.empty() || n.size() > tarq::kAddressFieldMax || n.find('\n') != std::string::npos) abort();
  }
  tarq::MailList again = tarq::parse_mail_list(tarq::format_mail_list(list));
  if (again.description != list.description || again.names != list.names) abort();
  return 0;
}
