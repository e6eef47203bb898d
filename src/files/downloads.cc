#include "files/downloads.h"

#include <algorithm>
#include <vector>
#include <climits>

#include "core/config/config.h"
#include "core/util/strings.h"
#include "files/batch_queue.h"
#include "files/file_entries.h"
#include "files/transfer_flow.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "session/stats.h"
#include "session/text_codes.h"
#include "session/time_limits.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"
#include "users/access_facts.h"
#include "users/login.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

int64_t kilobytes(int64_t bytes) { return (bytes + 1023) / 1024; }

void list_batch(Context& c) {
  std::vector<BatchEntry>& q = batch_queue(c);
  if (q.empty()) {
    show_string(c, 53, "\n\0036No files in batch queue.");
    return;
  }
  show_string(c, 54, "\n%b # File           Size   Time\n%b-- -------------- ------ ----");
  const std::string base = expand_codes(c, "%b", {});
  int64_t total = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    put_text(c, base);
    put_textf(c, "%2d %-14.14s %6s %4d\n", static_cast<int>(i + 1), q[i].file_name.c_str(),
              format_size(static_cast<uint64_t>(q[i].size)).c_str(), transfer_minutes(q[i].size));
    total += q[i].size;
  }
  show_string(c, 55, "%b   Total        <");
  put_textf(c, "%6s %4d\0030\n", format_size(static_cast<uint64_t>(total)).c_str(), transfer_minutes(total));
}

void remove_entry(Context& c) {
  const int count = static_cast<int>(batch_queue(c).size());
  if (count == 0) return;
  show_string(c, 57, "%pRemove? (1-%s): <", {format("%d", count)});
  std::string answer;
  get_number_or_key(c, "\r", count, answer, 4);
  newline(c);
  if (!answer.empty()) remove_from_batch(c, parse_int(answer));
}

// Finds the first live entry matching the mask: the current base first,
// then every other readable file base. True with its base and position.
bool find_download(Context& c, const std::string& mask, int& base, int& position, BaseRecord& out) {
  std::vector<int> order;
  const AccessFacts facts = access_facts(c.user);
  const int current = c.place.current_base;
  if (current >= 0 && base_topic_type(current) == 'F' && can_read_base(current, facts)) order.push_back(current);
  for (int b : file_bases())
    if (b != current && can_read_base(b, facts)) order.push_back(b);
  for (int b : order) {
    const bool found = StoreSnapshot(cfg().Bases[static_cast<size_t>(b)].File).each([&](int pos, const BaseRecord& r) {
      if (file_hidden(r) || !wildcard_match(mask, r.file_name)) return false;
      out = r;
      base = b;
      position = pos;
      return true;
    });
    if (found) return true;
  }
  return false;
}

}  // namespace

DownloadCheck check_download(const UserRecord& user, bool local, int minutes_left, int64_t total, double ratio,
                             int cost_per_kb) {
  if (local || user.security_level > 254) return DownloadCheck::kOk;
  const int64_t kb = kilobytes(total);
  if (total / kBytesPerMinute >= minutes_left) return DownloadCheck::kNoTime;
  if (ratio > 0 && !user.ratio_exempt && (user.kb_downloaded + kb) * ratio > user.kb_uploaded)
    return DownloadCheck::kRatio;
  if (cost_per_kb > 0 && user.credits < kb * cost_per_kb) return DownloadCheck::kCredits;
  return DownloadCheck::kOk;
}

void account_download(UserRecord& user, int64_t size, int cost_per_kb) {
  const int64_t kb = kilobytes(size);
  user.files_downloaded += 1;
  user.kb_downloaded += static_cast<int32_t>(kb);
  if (cost_per_kb > 0 && user.security_level <= 254)
    user.credits -= static_cast<int32_t>(std::min<int64_t>(kb * cost_per_kb, INT32_MAX));
}

void download_batch(Context& c) {
  std::vector<BatchEntry>& q = batch_queue(c);
  if (q.empty()) {
    show_string(c, 53, "\n\0036No files in batch queue.");
    return;
  }
  const Config& conf = cfg();
  const int64_t total = batch_total(c);
  const int64_t kb = kilobytes(total);
  show_string(c, 59, "\n\0037Checking Ratio/Credits...");
  switch (check_download(c.user, c.local != 0, time_left(c), total, conf.Ratio, conf.CostPerDownloadKB)) {
    case DownloadCheck::kOk:
      break;
    case DownloadCheck::kNoTime:
      show_string(c, 58,
                  "\n\0036Insufficient time remaining for batch transfer.\n\0036Remove one or more files and try again.\n");
      return;
    case DownloadCheck::kRatio:
      show_string(c, 67, "\0036A ratio of %s is required to download.", {format("1:%g", 1.0 / conf.Ratio)});
      return;
    case DownloadCheck::kCredits:
      show_string(c, 68, "\0036Insufficient credits.");
      return;
  }
  show_string(c, 60, "\0037OK");
  if (conf.CostPerDownloadKB > 0) {
    show_string(c, 148, "%b (Cost %s credits)<", {format("%lld", static_cast<long long>(kb * conf.CostPerDownloadKB))});
    newline(c);
  }
  show_string(c, 62, "\n%pAuto-LogOff after transfer?<");
  const bool auto_logoff = ask_yes_no(c, 0) == 1;

  std::vector<std::string> paths;
  for (const BatchEntry& e : q) paths.push_back(e.path);
  std::vector<std::string> sent;
  download_files(c, paths, &sent);

  // Accounting follows the files that went across, by path: a file the
  // protocol skipped stays queued and is not counted.
  std::vector<BatchEntry> kept;
  for (BatchEntry& e : q) {
    auto it = std::find(sent.begin(), sent.end(), e.path);
    if (it == sent.end()) {
      kept.push_back(std::move(e));
      continue;
    }
    sent.erase(it);
    const BaseDef& def = conf.Bases[static_cast<size_t>(e.base)];
    BaseRecord r;
    if (db_read(def.File, e.position, r) == 0)
      db_update(def.File, r.number, [](BaseRecord& rec) {
        rec.counter += 1;
        return true;
      });
    stats_count(kStatDownloads);
    account_download(c.user, e.size, conf.CostPerDownloadKB);
  }
  q = std::move(kept);
  save_session_user(c);
  show_ratio(c);
  if (auto_logoff) {
    show_string(c, 63,
                "\n\0036You have selected the Auto-LogOff option!\n\0036Press [A] within 5 seconds to stay online!\n");
    const int key = get_key(c, 5000);
    if (key != 'A' && key != 'a') logoff(c, false);
  }
}

void download_file(Context& c) {
  for (;;) {
    set_activity(c, "Downloading");
    show_string(c, 82, "\n%p(%s) Filename to Download (ENTER=none): <",
                {format("%d", static_cast<int>(batch_queue(c).size()))});
    std::string mask;
    input_line_empty(c, mask, 12, kInputWildcards);
    if (!mask.empty()) {
      if (mask.find('.') == std::string::npos && mask.find('*') == std::string::npos) mask += ".*";
      int base = -1, position = 0;
      BaseRecord r;
      if (find_download(c, mask, base, position, r)) {
        put_text(c, expand_codes(c, "%b", {}));
        put_textf(c, "%s  %s  %s\n", r.file_name.c_str(), format_size(r.file_size).c_str(), r.title.c_str());
        show_string(c, 81, "%b(%s minutes approx)", {format("%d", transfer_minutes(r.file_size))});
        tag_file(c, base, position, r);
      } else {
        show_string(c, 84, "%bFile %s not found!", {mask});
      }
      continue;
    }
    for (;;) {
      if (batch_queue(c).empty()) return;
      show_string(c, 83, "\n%pQ)uit A)dd R)emove C)lear L)ist ENTER=Download: <");
      const int key = get_hotkey(c, "QARCL\r");
      newline(c);
      if (key == '\r') {
        download_batch(c);
        return;
      }
      if (key == 'A') break;
      if (key == 'C') {
        batch_queue(c).clear();
        return;
      }
      if (key == 'Q' || key == 0) return;
      if (key == 'L') list_batch(c);
      if (key == 'R') remove_entry(c);
    }
  }
}

void batch_menu(Context& c) {
  for (;;) {
    show_string(c, 56, "%pD)ownload A)dd R)emove C)lear L)ist Q)uit: <");
    const int key = get_hotkey(c, "DARCLQ\r");
    newline(c);
    switch (key) {
      case 'D':
        download_batch(c);
        return;
      case 'A':
        download_file(c);
        return;
      case 'C':
        batch_queue(c).clear();
        break;
      case 'L':
        list_batch(c);
        break;
      case 'R':
        remove_entry(c);
        break;
      default:
        return;
    }
  }
}

void show_ratio(Context& c) {
  const UserRecord& u = c.user;
  show_string(c, 92, "\n\0037Transfer Summary:");
  show_string(c, 93, "\0036Kilobytes Uploaded    <");
  put_textf(c, "%d (%d files)\n", u.kb_uploaded, u.files_uploaded);
  show_string(c, 94, "\0037Kilobytes Downloaded  <");
  put_textf(c, "%d (%d files)\n", u.kb_downloaded, u.files_downloaded);
  show_string(c, 95, "\0032Upload/Download Ratio <");
  if (u.kb_downloaded > 0)
    put_textf(c, "%.2f\n", static_cast<double>(u.kb_uploaded) / u.kb_downloaded);
  else
    put_text(c, "n/a\n");
  put_text(c, "\0030");
}

}  // namespace tarq
