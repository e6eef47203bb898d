#include "files/file_review.h"

#include <ctime>

#include "archive/zip_test_listing.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/batch_queue.h"
#include "files/downloads.h"
#include "files/file_entries.h"
#include "files/file_listing.h"
#include "files/transfer_flow.h"
#include "session/display_files.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"
#include "session/show_string.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

// The path of an entry's file: its bare name in the base's folder.
std::string entry_path(const BaseDef& def, const BaseRecord& r) {
  const std::string name = safe_file_name(r.file_name);
  if (name.empty() || def.Path.empty()) return {};
  std::string path = join_path(def.Path, name);
  if (auto found = resolve_case(path)) path = *found;
  return path;
}

void test_archive(Context& c, const std::string& path) {
  show_string(c, 130, "\0035Processing your request...");
  const int rc = path.empty() ? -1 : zip_test_listing(path, [&](const ZipTestLine& line) {
    set_heart_color(c, line.kind == ZipTestLine::Kind::Heading ? 1 : 0);
    put_text(c, line.text);
    return line.kind != ZipTestLine::Kind::Member || !check_abort(c);
  });
  c.output.aborted = 0;
  if (rc != 0) show_string(c, 131, "\0036Unknown archive format.");
}

// The base the caller picks with the menus' base selection, the current
// base restored afterwards; -1 when no file base was chosen.
int pick_file_base(Context& c) {
  auto select = services().select_base;
  if (!select) return -1;
  const int remembered = c.place.current_base;
  select(c);
  const int chosen = c.place.current_base;
  c.place.current_base = remembered;
  if (chosen < 0 || chosen >= static_cast<int>(cfg().Bases.size()) || base_topic_type(chosen) != 'F') return -1;
  return chosen;
}

void show_entry(Context& c, const BaseDef& def, const BaseRecord& r, int position, int count) {
  newline(c);
  show_string(c, 72, "%hDirectory   %b <");
  put_textf(c, "%s\n", def.Name.c_str());
  show_string(c, 73, "%hFile #      %b <");
  put_textf(c, "%d of %d\n", position, count);
  show_string(c, 74, "%hFilename:   %b <");
  put_text(c, r.file_name);
  if (r.flags & kRecordOffline) show_string(c, 80, " \0036<OFF-LINE><");
  newline(c);
  show_string(c, 75, "%hDate:       %b <");
  put_textf(c, "%s\n", entry_date(r.posted).c_str());
  show_string(c, 76, "%hUploader:   %b <");
  put_textf(c, "%s\n", r.from_name.c_str());
  show_string(c, 78, "%hSize:       %b <");
  put_textf(c, "%u", r.file_size);
  show_string(c, 79, "%b Bytes <");
  newline(c);
  show_string(c, 77, "%hDescription:%b <");
  put_textf(c, "%s\n", r.title.c_str());
  if (r.body_length != 0) display_text(c, db_body(def.File, r), false);
  c.output.aborted = 0;
  put_text(c, "\0030");
}

}  // namespace

int move_base_file(const std::string& from_folder, const std::string& name, const std::string& to_folder) {
  const std::string safe = safe_file_name(name);
  if (safe.empty() || from_folder.empty() || to_folder.empty()) return -1;
  make_folders(to_folder);
  std::string from = join_path(from_folder, safe);
  if (auto found = resolve_case(from)) from = *found;
  if (resolve_case(join_path(to_folder, safe))) return -1;  // never replaces
  return file_move_new(from, join_path(to_folder, std::string(file_name_part(from))));
}

void review_files(Context& c) {
  const int base = current_file_base(c);
  if (base < 0) return;
  const BaseDef& def = file_base_def(base);
  int count = db_count(def.File);
  if (count == 0) {
    put_text(c, "\0036No files in this area.\0030\n");
    return;
  }
  show_string(c, 127, "%pReview Files: (1-%s) Q)uit: <", {format("%d", count)});
  std::string answer;
  get_number_or_key(c, "Q\r", count, answer, 9);
  newline(c);
  if (answer == "Q") return;
  int position = answer.empty() ? 1 : parse_int(answer);
  const bool editor = c.user.security_level >= 250 || (def.CoSysop > 0 && c.user.number == def.CoSysop);
  bool show = true;
  while (position >= 1 && position <= count) {
    BaseRecord r;
    if (db_read(def.File, position, r) != 0) return;
    if (file_hidden(r)) {
      ++position;
      show = true;
      continue;
    }
    if (show) show_entry(c, def, r, position, count);
    show = false;
    show_string(c, 407, "%s<", {"\0032File: D)ownload B)Tag A)gain V)iew T)est Q)uit ?)Help [Enter]=Next: "});
    get_number_or_key(c, "\rDBAVTQ?RELMXO", count, answer, 9);
    newline(c);
    if (answer.empty()) {
      ++position;
      show = true;
      continue;
    }
    if (answer[0] >= '0' && answer[0] <= '9') {
      position = parse_int(answer);
      show = true;
      continue;
    }
    switch (answer[0]) {
      case '?':
        show_text_file(c, "FILESUB");
        break;
      case 'A':
        show = true;
        break;
      case 'B':
        tag_file(c, base, position, r);
        break;
      case 'D':
        if (tag_file(c, base, position, r)) download_batch(c);
        break;
      case 'Q':
        return;
      case 'R': {
        auto mail = services().mail_from_caller;
        if (mail && mail(c, 1, "File request", r.file_name)) put_text(c, "Request sent to the SysOp.\n");
        break;
      }
      case 'T':
      case 'V':
        test_archive(c, entry_path(def, r));
        break;
      case 'E':
        if (!editor) break;
        {
          put_text(c, "Short description: ");
          std::string title = clip(r.title, kUploadTitleMax);
          input_line(c, title, kUploadTitleMax, 0);
          const std::string stored = clip(title, kFileTitleMax);
          db_update(def.File, r.number, [&](BaseRecord& rec) {
            rec.title = stored;
            return true;
          });
        }
        break;
      case 'L': {
        if (!editor) break;
        auto edit = services().line_text_editor;
        if (!edit) break;
        std::string text = db_body(def.File, r);
        if (!edit(c, text, 20)) break;
        BaseRecord copy = r;
        copy.number = 0;
        copy.flags &= ~kRecordDeleted;
        copy.body_offset = 0;
        copy.body_length = 0;
        // The copy goes in first: a failed append leaves the old entry live.
        if (db_append(def.File, copy, clip(text, kLongDescriptionMax)) > 0) {
          db_update(def.File, r.number, [](BaseRecord& rec) {
            rec.flags |= kRecordDeleted;
            return true;
          });
        }
        count = db_count(def.File);
        show = true;
        break;
      }
      case 'M': {
        if (!editor) break;
        const int to = pick_file_base(c);
        if (to < 0 || to == base) break;
        const BaseDef& target = file_base_def(to);
        if (move_base_file(def.Path, r.file_name, target.Path) != 0) {
          put_text(c, "\0036The file could not be moved (a file of that name may be there already).\0030\n");
          break;
        }
        BaseRecord copy = r;
        copy.number = 0;
        copy.body_offset = 0;
        copy.body_length = 0;
        if (db_append(target.File, copy, db_body(def.File, r)) < 0) {
          // The entry stays where it was; so does the file.
          move_base_file(target.Path, r.file_name, def.Path);
          break;
        }
        db_update(def.File, r.number, [](BaseRecord& rec) {
          rec.flags |= kRecordDeleted;
          return true;
        });
        put_textf(c, "Moved to %s.\n", target.Name.c_str());
        break;
      }
      case 'O':
        if (!editor || c.user.security_level <= 254) break;
        db_update(def.File, r.number, [](BaseRecord& rec) {
          rec.flags ^= kRecordOffline;
          return true;
        });
        break;
      case 'X':
        if (!editor) break;
        put_textf(c, "Delete %s from the listing? ", r.file_name.c_str());
        if (ask_yes_no(c, 0) == 1) {
          db_update(def.File, r.number, [](BaseRecord& rec) {
            rec.flags |= kRecordDeleted;
            return true;
          });
          put_text(c, "Also delete the file from disk? ");
          if (ask_yes_no(c, 0) == 1) {
            const std::string path = entry_path(def, r);
            if (!path.empty()) file_delete(path);
          }
          ++position;
          show = true;
        }
        break;
      default:
        break;
    }
  }
}

std::vector<TopDownload> top_downloads(const std::vector<int>& bases, size_t limit) {
  std::vector<TopDownload> top;
  for (int b : bases) {
    StoreSnapshot(file_base_def(b).File).each([&](int, const BaseRecord& r) {
      if ((r.flags & kRecordDeleted) || r.counter == 0) return false;
      if (top.size() >= limit && top.back().counter >= r.counter) return false;
      size_t at = top.size();
      while (at > 0 && top[at - 1].counter < r.counter) --at;
      top.insert(top.begin() + static_cast<long>(at), TopDownload{r.counter, b, r.file_name, clip(r.title, 47)});
      if (top.size() > limit) top.pop_back();
      return false;
    });
  }
  return top;
}

void show_top_downloads(Context& c) {
  show_string(c, 134, "\n\0036Sorting...<");
  const AccessFacts facts = access_facts(c.user);
  const TopicGroup* topic = find_topic(c.place.current_group);
  const bool whole = topic == nullptr || topic->Type != 'F';
  std::vector<int> bases;
  for (int b : file_bases())
    if (can_read_base(b, facts) && (whole || file_base_def(b).Group == c.place.current_group)) bases.push_back(b);
  std::vector<TopDownload> top = top_downloads(bases, 50);
  show_string(c, 135, "\n\n%bTop %s Downloads\n", {"50"});
  for (size_t i = 0; i < top.size() && !c.output.aborted; ++i) {
    set_heart_color(c, 2);
    put_textf(c, "%2d. ", static_cast<int>(i + 1));
    set_heart_color(c, 1);
    put_textf(c, "%-12.12s ", top[i].file_name.c_str());
    set_heart_color(c, 3);
    put_textf(c, "%5u  ", top[i].counter);
    set_heart_color(c, 0);
    put_textf(c, "%s\n", top[i].title.c_str());
  }
  if (top.empty()) put_text(c, "\0036Nothing has been downloaded yet.\0030\n");
}

int write_master_list(const std::string& path, const std::vector<int>& bases, const std::string& bbs_name) {
  std::string text = format("%s - complete file listing\r\n%s\r\n\r\n", bbs_name.c_str(), std::string(78, '=').c_str());
  for (int b : bases) {
    const BaseDef& def = file_base_def(b);
    bool first = true;
    StoreSnapshot(def.File).each([&](int, const BaseRecord& r) {
      if (file_hidden(r)) return false;
      if (first) text += format("\r\n[%s]\r\n", def.Name.c_str());
      first = false;
      text += format("%-12.12s %6s %s %s\r\n", r.file_name.c_str(), format_size(r.file_size).c_str(),
                     entry_date(r.posted).c_str(), r.title.c_str());
      return false;
    });
  }
  return write_file_atomic(path, text);
}

void download_master_list(Context& c) {
  show_string(c, 283, "\n\0037Building List (Ctrl-C Break)\n");
  const std::string folder = join_path(cfg().Temp, format("NODE%d", c.channel));
  make_folders(folder);
  const std::string path = join_path(folder, "ALLFILES.TXT");
  const AccessFacts facts = access_facts(c.user);
  std::vector<int> bases;
  for (int b : file_bases())
    if (can_read_base(b, facts)) bases.push_back(b);
  if (write_master_list(path, bases, cfg().BBSName) != 0) return;
  if (c.local != 0) {
    put_textf(c, "\n\0036Local console: the file is at %s\0030\n", path.c_str());
    return;
  }
  send_files(c, {path});
  file_delete(path);
}

void review_uploads(Context& c) {
  if (c.user.security_level <= 254) return;
  show_string(c, 128, "\n%bReview Uploads\n");
  const Config& conf = cfg();
  const int count = db_count(kNewUploadsStore);
  bool offered = false;
  for (int pos = 1; pos <= count; ++pos) {
    BaseRecord r;
    if (db_read(kNewUploadsStore, pos, r) != 0 || (r.flags & kRecordDeleted)) continue;
    offered = true;
    const int target = r.target_base.empty() ? -1 : find_base(r.target_base);
    set_heart_color(c, 2);
    put_textf(c, "\n%s  %u bytes  from %s  for %s\n", r.file_name.c_str(), r.file_size, r.from_name.c_str(),
              target >= 0 ? file_base_def(target).Name.c_str() : "?");
    set_heart_color(c, 0);
    put_textf(c, "  %s\n", r.title.c_str());
    put_text(c, "A)pprove  M)ove to another area  D)elete  S)kip  Q)uit: ");
    const int key = get_hotkey(c, "AMDSQ");
    newline(c);
    if (key == 'Q' || key == 0) return;
    if (key == 'S') continue;
    if (key == 'D') {
      const std::string name = safe_file_name(r.file_name);
      if (!name.empty()) file_delete(join_path(conf.Upload, name));
      db_update(kNewUploadsStore, r.number, [](BaseRecord& rec) {
        rec.flags |= kRecordDeleted;
        return true;
      });
      continue;
    }
    int to = -1;
    if (key == 'A' && target >= 0 && base_topic_type(target) == 'F') to = target;
    else to = pick_file_base(c);
    if (to < 0) continue;
    const BaseDef& def = file_base_def(to);
    if (move_base_file(conf.Upload, r.file_name, def.Path) != 0) {
      put_text(c, "\0036The file could not be moved (a file of that name may be there already).\0030\n");
      continue;
    }
    BaseRecord copy = r;
    copy.number = 0;
    copy.target_base.clear();
    copy.posted = now_seconds();
    copy.body_offset = 0;
    copy.body_length = 0;
    if (db_append(def.File, copy, db_body(kNewUploadsStore, r)) < 0) {
      move_base_file(def.Path, r.file_name, conf.Upload);
      continue;
    }
    db_update(kNewUploadsStore, r.number, [](BaseRecord& rec) {
      rec.flags |= kRecordDeleted;
      return true;
    });
    put_textf(c, "Approved into %s.\n", def.Name.c_str());
  }
  if (offered)
    db_pack(kNewUploadsStore, 0);
  else
    show_string(c, 129, "\0036Nothing new to review.");
}

}  // namespace tarq
