#include "files/uploads.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>
#include <climits>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/archive_description.h"
#include "files/file_entries.h"
#include "files/file_listing.h"
#include "files/folder_catalogue.h"
#include "files/transfer_flow.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "users/access_facts.h"
#include "users/user_sessions.h"

namespace tarq {

PlaceResult place_upload(const std::string& folder_from, const std::string& name, const std::string& dest) {
  const std::string from = join_path(folder_from, name);
  const std::string safe = safe_file_name(name);
  if (safe.empty() || safe != name) {
    file_delete(from);
    return PlaceResult::kUnsafeName;
  }
  if (is_duplicate_file(name)) {
    file_delete(from);
    return PlaceResult::kDuplicate;
  }
  make_folders(dest);
  // A file of that name in any case already there is another's.
  if (resolve_case(join_path(dest, name))) {
    file_delete(from);
    return PlaceResult::kNameTaken;
  }
  if (file_move_new(from, join_path(dest, name)) != 0) {
    const bool taken = errno == EEXIST;
    file_delete(from);
    return taken ? PlaceResult::kNameTaken : PlaceResult::kMoveFailed;
  }
  return PlaceResult::kPlaced;
}

int64_t account_upload(UserRecord& user, int64_t size, int credits_per_kb) {
  const int64_t kb = (size + 1023) / 1024;
  user.files_uploaded += 1;
  user.kb_uploaded += static_cast<int32_t>(kb);
  if (credits_per_kb <= 0) return 0;
  const int64_t granted = kb * credits_per_kb;
  user.credits += static_cast<int32_t>(std::min<int64_t>(granted, INT32_MAX));
  return granted;
}

int upload_minutes(int64_t seconds, bool arrived_whole) {
  if (!arrived_whole || seconds < 60) return 0;
  return static_cast<int>(seconds / 60);
}

bool upload_space_left(const std::string& folder, int reserve_kb) {
  if (reserve_kb <= 0) return true;
  uint64_t free_bytes = 0;
  if (disk_space(folder, nullptr, &free_bytes) != 0) return true;
  return free_bytes / 1024 > static_cast<uint64_t>(reserve_kb);
}

namespace {

// The description dialogue for one file: the short text (45 characters,
// starting from what the archive said) and, when the editor is there, the
// long one.
void ask_descriptions(Context& c, const std::string& name, std::string& short_text, std::string& long_text) {
  show_string(c, 96, "\n%bFile: %s", {name});
  show_string(c, 97, "%pDesc: <");
  std::string typed = clip(short_text, kUploadTitleMax);
  input_line(c, typed, kUploadTitleMax, 0);
  if (!typed.empty()) short_text = typed;
  auto editor = services().line_text_editor;
  if (!editor) return;
  show_string(c, 98, "%pEnter/edit a long description?<");
  if (ask_yes_no(c, 0) != 1) return;
  std::string text = long_text;
  if (editor(c, text, 20)) long_text = clip(text, kLongDescriptionMax);
}

}  // namespace

void remote_upload(Context& c) {
  set_activity(c, "Uploading");
  const Config& conf = cfg();
  const int base = c.place.current_base;
  if (base < 0 || base >= static_cast<int>(conf.Bases.size()) || base_topic_type(base) != 'F' ||
      !can_write_base(base, access_facts(c.user)) || file_base_def(base).Path.empty()) {
    show_string(c, 115, "\0036You can't upload here.\n");
    return;
  }
  const BaseDef& def = file_base_def(base);
  const bool pending = conf.SecureUploads && c.user.security_level <= 254;
  const std::string dest = pending ? conf.Upload : def.Path;
  make_folders(dest);
  if (!upload_space_left(dest, conf.ReserveKB)) {
    show_string(c, 116, "\0036Insufficient space for new uploads.");
    return;
  }
  show_string(c, 117, "\0037You may now upload one or more files.");

  // Descriptions typed before the transfer, by name.
  std::map<std::string, std::string> typed;
  bool first = conf.RequireFilenameEntry != 0;
  if (!first) {
    show_string(c, 118, "\n%pEnter descriptions before upload?<");
    first = ask_yes_no(c, 0) == 1;
  }
  if (first) {
    for (int i = 0; i < 50; ++i) {
      show_string(c, 121, "Filename: <");
      std::string name;
      input_line_empty(c, name, 12, kInputFileName);
      if (name.empty()) break;
      show_string(c, 122, "%bChecking for duplicates...<");
      if (is_duplicate_file(name)) {
        show_string(c, 123, "\n\0036Refused -- Duplicate Filename");
        continue;
      }
      show_string(c, 124, "\n\0037OK");
      show_string(c, 125, "%bFile: %s", {name});
      show_string(c, 126, "%pDesc: <");
      std::string desc;
      input_line_empty(c, desc, kUploadTitleMax, 0);
      typed[to_upper(name)] = desc;
    }
  }

  const std::string work = fresh_upload_folder(c);
  if (work.empty()) {
    show_string(c, 116, "\0036Insufficient space for new uploads.");
    return;
  }
  const int64_t started = now_seconds();
  show_string(c, 119, "\n\0036Clock stopped for upload.");
  std::vector<std::string> names;
  const int result = receive_files(c, work, names, 50);
  const int minutes = upload_minutes(now_seconds() - started, result == 0 && !names.empty());
  if (minutes > 0) {
    c.extra_minutes += minutes;
    show_string(c, 120, "\0037%s minutes credited for upload.", {format("%d", minutes)});
  }

  for (const std::string& name : names) {
    switch (place_upload(work, name, dest)) {
      case PlaceResult::kPlaced:
        break;
      case PlaceResult::kDuplicate:
        show_string(c, 123, "\n\0036Refused -- Duplicate Filename");
        continue;
      case PlaceResult::kNameTaken:
        put_textf(c, "\n\0036%s: a file of that name is already there; not stored.\0030\n", name.c_str());
        continue;
      case PlaceResult::kUnsafeName:
      case PlaceResult::kMoveFailed:
        put_textf(c, "\n\0036%s could not be stored.\0030\n", name.c_str());
        continue;
    }
    ArchiveDescription d;
    read_archive_description(join_path(dest, name), d);
    auto it = typed.find(to_upper(name));
    const bool have_typed = it != typed.end() && !it->second.empty();
    if (have_typed) d.short_text = it->second;
    if (!first || !have_typed) ask_descriptions(c, name, d.short_text, d.long_text);
    if (d.short_text.empty()) d.short_text = "(no description)";
    NewFileEntry e;
    e.name = name;
    e.description = d.short_text;
    e.long_description = d.long_text;
    e.uploader = c.user.handle;
    e.uploader_number = c.user.number;
    e.pending = pending;
    if (add_file_entry(base, dest, e) < 0) {
      // No entry, nothing granted: the file does not stay unlisted either.
      file_delete(join_path(dest, name));
      put_textf(c, "\n\0036%s could not be listed.\0030\n", name.c_str());
      log_line(c.channel, "Cannot list the upload %s in %s", name.c_str(), def.Name.c_str());
      continue;
    }
    stats_count(kStatUploads);
    const int64_t granted = account_upload(c.user, file_length(join_path(dest, name)), conf.CreditsPerUploadKB);
    if (granted > 0)
      show_string(c, 150, "\0036Awarded %s credits for upload.", {format("%lld", static_cast<long long>(granted))});
    show_string(c, 99, "\0037Directory Entry Saved.");
    log_line(c.channel, "%s uploaded %s to %s%s", c.user.handle.c_str(), name.c_str(), def.Name.c_str(),
             pending ? " (pending review)" : "");
  }
  save_session_user(c);
}

void sysop_upload(Context& c) {
  const int base = c.place.current_base;
  if (c.user.security_level <= 254 || base < 0 || base >= static_cast<int>(cfg().Bases.size()) ||
      base_topic_type(base) != 'F' || file_base_def(base).Path.empty()) {
    put_text(c, "\0036Select a file area first.\0030\n");
    return;
  }
  const BaseDef& def = file_base_def(base);
  show_string(c, 136, "\n%pSysOp Upload - File Mask: <");
  std::string mask;
  input_line_empty(c, mask, 12, kInputWildcards);
  if (mask.empty()) mask = "*.*";
  show_string(c, 428, "%pAutomatic Mode?<");
  const bool automatic = ask_yes_no(c, 0) == 1;
  make_folders(def.Path);
  // A FILES.BBS in the folder describes the files that carry no description.
  std::string files_bbs;
  if (auto path = resolve_case(join_path(def.Path, "FILES.BBS")))
    files_bbs = read_whole_file(*path).value_or(std::string());
  int added = 0;
  for (const DirEntry& f : list_folder(def.Path)) {
    if (f.is_folder || !wildcard_match(mask, f.name) || equals_nocase(f.name, "FILES.BBS")) continue;
    if (safe_file_name(f.name) != f.name || is_duplicate_file(f.name)) continue;
    ArchiveDescription d;
    read_archive_description(join_path(def.Path, f.name), d);
    if (d.short_text.empty()) d.short_text = files_bbs_description(files_bbs, f.name);
    set_heart_color(c, 2);
    put_textf(c, "\n%s (%llu bytes)\n", f.name.c_str(), static_cast<unsigned long long>(f.size));
    std::string desc;
    if (automatic && !d.short_text.empty()) {
      desc = d.short_text;
      put_textf(c, "  %s\n", desc.c_str());
    } else {
      show_string(c, 97, "%pDesc: <");
      desc = clip(d.short_text, kUploadTitleMax);
      input_line(c, desc, kUploadTitleMax, 0);
      if (desc == "/Q" || desc == "/q") break;
      if (desc.empty()) {
        put_text(c, "Skipped.\n");
        continue;
      }
    }
    NewFileEntry e;
    e.name = f.name;
    e.description = desc;
    e.long_description = d.long_text;
    e.uploader = c.user.handle;
    e.uploader_number = c.user.number;
    if (add_file_entry(base, def.Path, e) > 0) ++added;
  }
  put_textf(c, "\n\0035%d file(s) added to %s.\0030\n", added, def.Name.c_str());
}

}  // namespace tarq
