#pragma once

// Builds the files of a predecessor's installation byte by byte from their
// record layouts (not through the readers under test), and a small sample
// installation together with what importing it must give.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"

namespace tarq::legacy_fixture {

// A record of `size` NUL bytes with `bytes` written at `offset` (cut at the
// record's end).
inline void put(std::string& record, size_t offset, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && offset + i < record.size(); ++i) record[offset + i] = bytes[i];
}

inline std::string main_cfg(std::string_view name, std::string_view sysop, std::string_view phone,
                            std::string_view zone, size_t size = 160) {
  std::string r(size, '\0');
  put(r, 0, name.substr(0, 40));
  put(r, 40, sysop.substr(0, 40));
  put(r, 84, phone.substr(0, 20));
  put(r, 143, zone.substr(0, 12));
  return r;
}

inline std::string group_record(char type, char letter, std::string_view description) {
  std::string r(128, '\0');
  r[0] = type;
  r[1] = letter;
  put(r, 2, description.substr(0, 64));
  return r;
}

inline std::string base_record(std::string_view stem, std::string_view folder, std::string_view name, char group) {
  std::string r(131, '\0');
  put(r, 0, stem.substr(0, 8));
  put(r, 8, folder.substr(0, 32));
  put(r, 40, name.substr(0, 32));
  r[74] = group;
  return r;
}

inline std::string color_entry(uint16_t bold, uint16_t fg, uint16_t bg) {
  std::string r(6, '\0');
  for (int i = 0; i < 3; ++i) {
    const uint16_t v = i == 0 ? bold : i == 1 ? fg : bg;
    r[2 * i] = static_cast<char>(v & 0xff);
    r[2 * i + 1] = static_cast<char>(v >> 8);
  }
  return r;
}

inline std::string event_record(std::string_view time, std::string_view command) {
  std::string r(45, '\0');
  put(r, 0, time.substr(0, 5));
  put(r, 13, command.substr(0, 32));
  return r;
}

inline std::string protocol_record(char key, std::string_view name, bool batch, std::string_view command) {
  std::string r(73, '\0');
  r[0] = key;
  put(r, 1, name.substr(0, 23));
  r[24] = batch ? 1 : 0;
  put(r, 25, command.substr(0, 48));
  return r;
}

inline std::string user_record(std::string_view handle, std::string_view real_name, std::string_view password,
                               uint8_t level) {
  std::string r(1048, '\0');
  put(r, 0, handle.substr(0, 40));
  put(r, 40, real_name.substr(0, 40));
  put(r, 189, password.substr(0, 8));
  r[373] = static_cast<char>(level);
  // The predecessor's other fields: bytes the import must not read.
  for (size_t i = 80; i < 189; ++i) r[i] = static_cast<char>(0xA0 + i % 16);
  for (size_t i = 400; i < r.size(); ++i) r[i] = static_cast<char>(i * 7);
  return r;
}

// What a legacy user must become.
struct ExpectedUser {
  std::string handle;
  std::string password;  // what the user types at the login prompt; "" for none
  int level;
  const char* outcome;   // "imported", "no password", "in use", "not allowed"
};

// The folder part of folder/name, for names with a subfolder ("TXT/X.MNU").
inline std::string folder_of(const std::string& folder, const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? folder : folder + "/" + name.substr(0, slash);
}

inline void write(const std::string& folder, const std::string& name, std::string_view bytes) {
  make_folders(folder_of(folder, name));
  std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

// The sample installation: a board "Old Oak BBS" run by Dale Kern, written
// the way the predecessor kept it (settings and users in DATA, menus in the
// top folder, scripts in V, texts in TXT).
inline const std::vector<ExpectedUser>& sample_users() {
  static const std::vector<ExpectedUser> users{
      {"Dale Kern", "RIVET", 255, "imported"},      // the sysop, under the reserved sysop name
      {"Ann Oakes", "maple", 20, "imported"},       // padded handle, bytes after its NUL
      {"SysOp", "X1Y2", 100, "in use"},             // the new board's own first account
      {"1234", "PIN", 10, "not allowed"},           // digits read as a user number
      {"Pipe|Dream", "PIPE", 10, "not allowed"},    // '|' separates CALLERS.LOG fields
      {"Esc\x1b[2J", "ESC", 10, "not allowed"},     // would clear a caller's screen
      {"ANN OAKES", "other", 10, "in use"},         // the same name twice in the file
      {"Cy Nopass", "", 10, "no password"},
      {"Spammer Joe", "SPAM", 10, "not allowed"},   // TRASHCAN.TXT forbids it
      {"Bea Ruiz", "OWL", 50, "imported"},          // real name with a bell in it
  };
  return users;
}

inline void write_sample_install(const std::string& folder) {
  write(folder, "MAIN.CFG", main_cfg("Old Oak BBS", "  Dale Kern\t", "(###) ###-####", "PST (-0800)"));

  write(folder, "DATA/DBGROUP.CFG",
        group_record('M', 'A', "General talk") + group_record('F', 'B', "Files") +
            group_record('X', 'C', "Other stuff") + group_record('M', ' ', "blank letter") +
            group_record('F', '\0', "no letter"));
  // The last record ends right after its group letter's next byte.
  write(folder, "DATA/DATABASE.CFG",
        base_record("general", "", "General Chat", 'A') + base_record("GAMES", "C:\\OLD\\FILES\\GAMES", "Games", 'B') +
            base_record("UTILS", "", "Utilities", 'B') + base_record("", "C:\\NOSTEM", "No stem", 'B') +
            base_record("DOTS", "C:\\OLD\\..", "Dots", 'B') + base_record("../ETC", "", "Escape", 'A') +
            base_record("LAST", "", "Last one", 'A').substr(0, 76));
  write(folder, "DATA/COLOR.CFG", color_entry(1, 0x0104, 2) + color_entry(0, 15, 9) + std::string(3, '\x01'));
  write(folder, "DATA/EVENTS.CFG",
        event_record("03:00", "KCLEANDB") + event_record("00:00", "never runs") + event_record("04:30", "") +
            event_record("05:15", "backup.sh --full").substr(0, 13 + 9));
  write(folder, "DATA/DOWNLOAD.CFG",
        protocol_record('z', "Zmodem", true, "kxy send -z %f") + protocol_record('X', "Xmodem", false, "KXY -x") +
            protocol_record(' ', "Blank key", false, "nothing") + protocol_record('E', "External", true, "sz %f"));
  write(folder, "DATA/UPLOAD.CFG", protocol_record('Z', "Zmodem", true, "KXY receive"));
  write(folder, "DATA/CHANNELS.CFG", std::string(64, '\x01'));
  write(folder, "MODEMS.CFG", std::string(64, '\x02'));

  std::string users;
  users += user_record("Dale Kern", "Dale Kern", "RIVET", 255);
  users += user_record("", "\xff\xfeghost", "BOO", 10);  // a deleted slot
  std::string ann = user_record(" Ann Oakes\t", "Ann Oakes", "maple ", 20);
  put(ann, 11, std::string("\0XYZ", 4));
  users += ann;
  users += user_record("SysOp", "Someone Else", "X1Y2", 100);
  users += user_record("1234", "Numbers", "PIN", 10);
  users += user_record("Pipe|Dream", "Pipe", "PIPE", 10);
  users += user_record("Esc\x1b[2J", "Esc", "ESC", 10);
  users += user_record("ANN OAKES", "Another Ann", "other", 10);
  users += user_record("Cy Nopass", "Cy", "", 10);
  users += user_record("Spammer Joe", "Joe", "SPAM", 10);
  users += user_record("Bea Ruiz", "Bea\x07 Ruiz", "OWL", 50).substr(0, 400);
  write(folder, "DATA/USERFILE.DAT", users);

  write(folder, "MAIN.FB", "OAKMAIN\r\n; the old board's main menu\r\nH 1 2 OAKHELLO\r\nG 1 1 logoffyn\r\n/G 1 1 logoff\r\n");
  write(folder, "V/OAKHELLO.V", "print \"Greetings from under the old oak.\"\r\n");
  write(folder, "TXT/OAKMAIN.MNU", "\x03" "2Old Oak Main Menu\r\n\x03" "0(H) Hello   (G) Goodbye\r\n");
  write(folder, "TXT/TRASHCAN.TXT", "spammer\r\nroot\r\n");
  write(folder, "TXT/oak.str", "1 a string file of the old board\r\n");
  write(folder, "README.TXT", "Old Oak readme\r\n");
  write(folder, "ZIPCOMNT.TXT", "Downloaded from the Old Oak\r\n");
  write(folder, "NODES.LST", "node list\r\n");
  write(folder, "NOTES.DOC", "not a board file\r\n");
}

}  // namespace tarq::legacy_fixture
