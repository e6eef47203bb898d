#include "legacy/legacy_import.h"

#include <optional>

#include "core/platform/fs.h"
#include "core/platform/real_path.h"
#include "legacy/legacy_config_records.h"
#include "legacy/legacy_user_records.h"

namespace tarq {

namespace {

// The whole file, when the installation has it and it is a regular file.
std::optional<std::string> legacy_file(const std::string& folder, const char* name) {
  std::string path;
  if (!find_legacy_file(path, folder, name)) return std::nullopt;
  return read_regular_file(path);
}

std::string trashcan_text(const Config& c) {
  std::optional<std::string> path = find_file("TRASHCAN.TXT", {c.Text, c.Main});
  if (!path) return {};
  return read_regular_file(*path).value_or("");
}

}  // namespace

LegacyImportResult legacy_import(const std::string& folder, bool copy_files, Config& c) {
  LegacyImportResult result;
  if (auto bytes = legacy_file(folder, "MAIN.CFG")) {
    if (std::optional<LegacyMain> m = read_main_cfg(*bytes)) {
      c.BBSName = m->BBSName;
      c.SysOp = m->SysOp;
      c.PhoneFormat = m->PhoneFormat;
      c.TimeZone = m->TimeZone;
      ++result.config_files;
    }
  }
  if (auto bytes = legacy_file(folder, "DBGROUP.CFG")) {
    c.Topics = read_dbgroup_cfg(*bytes);
    ++result.config_files;
  }
  if (auto bytes = legacy_file(folder, "DATABASE.CFG")) {
    c.Bases.clear();
    for (const LegacyBase& b : read_database_cfg(*bytes)) c.Bases.push_back(base_from_legacy(b, c.Topics, program_dir()));
    ++result.config_files;
  }
  if (auto bytes = legacy_file(folder, "COLOR.CFG")) {
    std::vector<HeartColor> colors = read_color_cfg(*bytes);
    for (size_t k = 0; k < colors.size() && k + 1 < c.HeartCodes.size(); ++k) c.HeartCodes[k + 1] = colors[k];
    ++result.config_files;
  }
  if (auto bytes = legacy_file(folder, "EVENTS.CFG")) c.Events = read_events_cfg(*bytes);
  if (auto bytes = legacy_file(folder, "DOWNLOAD.CFG")) c.DLProtocols = read_protocols_cfg(*bytes);
  if (auto bytes = legacy_file(folder, "UPLOAD.CFG")) c.ULProtocols = read_protocols_cfg(*bytes);

  if (copy_files) result.files = copy_legacy_files(folder, c);

  if (auto bytes = legacy_file(folder, "USERFILE.DAT")) {
    result.users_read = true;
    config_publish(c);
    result.users = merge_legacy_users(read_userfile(*bytes), trashcan_text(c));
  }
  return result;
}

}  // namespace tarq
