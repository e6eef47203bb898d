#pragma once

#include <string>

#include "core/config/config.h"
#include "legacy/legacy_files.h"
#include "legacy/legacy_users.h"

namespace tarq {

// Taking over an installation of the predecessor: its configuration files
// translated into `c`, its menus, scripts and texts copied (when copy_files),
// its users merged into USERS.DAT. Nothing is asked or printed; the caller
// reports the result (legacy_report.h) and saves `c` as TARQ.INI.
//
// Each legacy file is looked for in the folder, then in its subfolders V, TXT
// and DATA. A file that is missing or cannot be read whole leaves its part of
// `c` as it was; the group, database, event and protocol tables are emptied
// as soon as their file is read. Order: MAIN.CFG, DBGROUP.CFG, DATABASE.CFG
// (with the groups just read), COLOR.CFG, EVENTS.CFG, DOWNLOAD.CFG,
// UPLOAD.CFG, the file copy, then USERFILE.DAT. Before the users, `c` is
// published as the live configuration: the user store and the new-user
// defaults read it.
//
// Everything is written so that a second run, also after an interrupted one,
// leaves the same board: tables are replaced whole, files are replaced whole,
// and users already brought over are left alone.

struct LegacyImportResult {
  int config_files = 0;  // MAIN.CFG (when used), DBGROUP.CFG, DATABASE.CFG and COLOR.CFG when read
  LegacyCopyResult files;
  bool users_read = false;  // USERFILE.DAT was found and read
  LegacyUsersResult users;
};

LegacyImportResult legacy_import(const std::string& folder, bool copy_files, Config& c);

}  // namespace tarq
