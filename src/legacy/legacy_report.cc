#include "legacy/legacy_report.h"

#include <cstdint>

#include "core/util/strings.h"

namespace tarq {

namespace {

std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32) {
      out += '^';
      out += static_cast<char>(b + 64);
    } else if (b == 127) {
      out += "^?";
    } else {
      out += c;
    }
  }
  return out;
}

const char* user_note(LegacyUserOutcome outcome) {
  switch (outcome) {
    case LegacyUserOutcome::ImportedWithoutPassword:
      return "was imported without a password; set one in the user editor";
    case LegacyUserOutcome::NameInUse:
      return "was not imported: the name is in use on this board";
    case LegacyUserOutcome::NameNotAllowed:
      return "was not imported: the name is not allowed";
    case LegacyUserOutcome::WriteFailed:
      return "was not imported: USERS.DAT could not be written";
    case LegacyUserOutcome::Imported:
    case LegacyUserOutcome::AlreadyHere:
      break;
  }
  return nullptr;
}

}  // namespace

std::string legacy_summary_line(const LegacyImportResult& result, const std::string& folder) {
  return format("Imported %d configuration file(s) and the menus, scripts and text from %s.\n", result.config_files,
                visible(folder).c_str());
}

std::vector<std::string> legacy_note_lines(const LegacyImportResult& result) {
  std::vector<std::string> lines;
  for (const std::string& path : result.files.refused)
    lines.push_back(format("Not copied: %s is not a regular file in the import folder.\n", visible(path).c_str()));
  for (const std::string& path : result.files.failed)
    lines.push_back(format("Not copied: %s could not be read or written.\n", visible(path).c_str()));
  if (result.users_read) {
    for (const LegacyUserNote& note : result.users.notes) {
      if (const char* what = user_note(note.outcome)) {
        lines.push_back(format("User %s (record %d of USERFILE.DAT) %s.\n", visible(note.handle).c_str(), note.slot, what));
      }
    }
    lines.push_back(format("Users: %d imported, %d already on this board, %d left out.\n", result.users.imported,
                           result.users.already_here,
                           static_cast<int>(result.users.notes.size()) - result.users.imported -
                               result.users.already_here));
  }
  return lines;
}

}  // namespace tarq
