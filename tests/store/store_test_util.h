#pragma once

// Shared by the record-store tests and their helper program.

#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq::store_test {

// Points the Database, Upload and Data folders (and the file lock) at folder.
inline void use_folder(const std::string& folder, int mail_hold_days = 0) {
  Config c;
  config_set_defaults(c);
  c.Database = folder;
  c.Data = folder;
  c.Upload = join_path(folder, "UPLOAD");
  c.MailHoldDays = mail_hold_days;
  config_publish(c);
  file_lock_init(folder);
  log_set_folder(folder);
}

// A body that names its writer and index and varies in length, so a body
// swapped with another or cut short is seen.
inline std::string make_body(const std::string& tag, int i) {
  std::string line = format("%s-%d|", tag.c_str(), i);
  std::string body;
  size_t want = 40 + static_cast<size_t>(i * 37 % 900);
  while (body.size() < want) body += line;
  return body + "\r\n";
}

}  // namespace tarq::store_test
