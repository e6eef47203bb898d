#include "archive/zip_extract.h"

#include "core/platform/fs.h"
#include "core/util/paths.h"

namespace tarq {

namespace {

constexpr size_t kSafeNameMax = 63;
constexpr std::string_view kForbidden = "<>:\"|?*";

bool is_folder_entry(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

std::string zip_safe_name(std::string_view member_name) {
  std::string kept;
  for (char c : member_name)
    if (kForbidden.find(c) == std::string_view::npos) kept += c;
  std::string name = bare_file_name(kept);
  if (name.size() > kSafeNameMax) name.resize(kSafeNameMax);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

int zip_extract_all(const std::string& path, const std::string& folder, ZipExtractReport* report,
                    const ZipLimits& limits) {
  std::optional<std::string> archive = read_whole_file(path);
  if (!archive) return -1;
  if (!make_folders(folder) || !is_directory(folder)) return -1;
  int written = 0;
  ZipBudget budget(limits);
  auto refuse = [&](const ZipMember& m, ZipStatus status) {
    if (report) report->refused.push_back({m.name, status, zip_status_text(status, m)});
  };
  int rc = zip_walk_archive(*archive, [&](const ZipMember& m, std::string_view a) {
    if (is_folder_entry(m.name) && m.size == 0) return false;
    std::string name = zip_safe_name(m.name);
    if (name.empty()) {
      refuse(m, ZipStatus::BadName);
      return false;
    }
    std::string data;
    ZipStatus status = zip_unpack_member(a, m, limits, budget, &data);
    if (status != ZipStatus::Ok) {
      refuse(m, status);
      return false;
    }
    if (write_file_atomic(join_path(folder, name), data) != 0) {
      refuse(m, ZipStatus::WriteFailed);
      return false;
    }
    ++written;
    return false;
  });
  return rc == 0 ? written : -1;
}

}  // namespace tarq
