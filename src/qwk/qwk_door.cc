#include "qwk/qwk_door.h"

#include <vector>

#include "community/who_and_info.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "files/transfer_flow.h"
#include "qwk/packet_builder.h"
#include "qwk/rep_import.h"
#include "session/display_files.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/show_string.h"
#include "store/record_store.h"
#include "users/access_facts.h"
#include "users/login.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr const char* kDoorMenu =
    "\n\0031QWK Mail Door\0030\n (D) Download QWK packet   (U) Upload REP packet\n"
    " (S) Select message bases  (W) Who's online\n (Q) Quit to BBS           (G) Log off\n";
constexpr int kBasesPerPage = 15;
constexpr int kMostRepFiles = 5;

bool expert(const Context& c) { return (c.user.flags & kUserFlagExpert) != 0; }

void show_door_menu(Context& c) {
  if (!show_menu_file(c, "KQWK")) put_text(c, kDoorMenu);
}

// Message bases that may go into the caller's packets, in configuration order.
std::vector<int> qwk_bases(const Context& c) {
  const Config& conf = cfg();
  const AccessFacts facts = access_facts(c.user);
  std::vector<int> out;
  for (size_t i = 0; i < conf.Bases.size(); ++i) {
    const int index = static_cast<int>(i);
    if (base_topic_type(index, conf) == 'M' && conf.Bases[i].QWK > 0 && can_read_base(index, facts, conf))
      out.push_back(index);
  }
  return out;
}

void show_base_page(Context& c, const std::vector<int>& bases, int page) {
  const Config& conf = cfg();
  const std::string page_text = std::to_string(page + 1);
  show_string(c, 378,
              "\n%bQWK-able message bases \0037(Page %s)%b\n\n%b  #  QWK  Message Base\n"
              "%l---  ---  ---------------------------------------------------------%b",
              {page_text});
  const int first = page * kBasesPerPage;
  for (int k = first; k < first + kBasesPerPage && k < static_cast<int>(bases.size()); ++k) {
    const BaseDef& def = conf.Bases[static_cast<size_t>(bases[static_cast<size_t>(k)])];
    set_heart_color(c, c.user.colors[kColorBase]);
    put_textf(c, "%3d  ", k + 1);
    if (db_pointer_get(def.File, c.user.number) & kPointerExcluded) show_string(c, 380, "\0036No <");
    else show_string(c, 379, "\0037Yes<");
    set_heart_color(c, c.user.colors[kColorBase]);
    put_textf(c, "  %-5d %s\n", def.QWK, def.Name.c_str());
  }
}

}  // namespace

void select_qwk_bases(Context& c) {
  const std::vector<int> bases = qwk_bases(c);
  const int pages = std::max(1, (static_cast<int>(bases.size()) + kBasesPerPage - 1) / kBasesPerPage);
  int page = 0;
  bool show = true;
  for (;;) {
    if (show) show_base_page(c, bases, page);
    show = true;
    const std::string count = std::to_string(bases.size());
    show_string(c, 381, "%pToggle (1-%s) ?)Relist P)revious N)ext Q)uit: <", {count});
    std::string answer;
    get_number_or_key(c, "?PNQ\r", static_cast<int>(bases.size()), answer, 8);
    if (answer.empty() || answer == "Q" || answer == "\r") return;
    if (answer == "?") continue;
    if (answer == "N") {
      if (page + 1 < pages) ++page;
      else show = false;
      continue;
    }
    if (answer == "P") {
      if (page > 0) --page;
      else show = false;
      continue;
    }
    const int k = parse_int(answer);
    if (k < 1 || k > static_cast<int>(bases.size())) continue;
    const std::string& store = cfg().Bases[static_cast<size_t>(bases[static_cast<size_t>(k - 1)])].File;
    StoreLock lock(store);
    db_pointer_set(store, c.user.number, db_pointer_get(store, c.user.number) ^ kPointerExcluded);
  }
}

void qwk_download(Context& c) {
  const std::string parent = join_path(cfg().Temp, format("NODE%d", c.channel));
  make_folders(parent);
  show_string(c, 395, "\n\0035Working...<");
  show_string(c, 385, "\n%bPacking QWK Mail...\n");
  flush_output(c);
  const std::optional<QwkBuild> build = build_qwk_packet(c.user, c.user.qwk_node != 0, parent);
  if (!build) {
    put_text(c, "\0036Unable to create the QWK packet.\0030\n");
    return;
  }
  if (build->limit_reached) show_string(c, 387, "\n\0036SysOp-defined QWK message limit enforced.\n");
  else show_string(c, 388, "\n\0036End of new messages.\n");
  if (build->count == 0) {
    show_string(c, 389, "\0036No new messages.");
    commit_qwk_packet(c.user, *build);
    discard_qwk_packet(*build);
    return;
  }
  // The work folder goes however the dialogue ends, a hang-up included.
  struct Discard {
    const QwkBuild& b;
    ~Discard() { discard_qwk_packet(b); }
  } discard{*build};
  const std::string count = std::to_string(build->count);
  const std::string name = std::string(bare_file_name(build->packet_path));
  const std::string shown = format("%s %ld", name.c_str(), static_cast<long>(file_length(build->packet_path)));
  show_string(c, 390, "\0035Zipping...<");
  show_string(c, 391, "Ready.");
  show_string(c, 392, "%bQWK file contains %s messages.", {count});
  show_string(c, 393, "Filename: %s bytes", {shown});
  const int sent = download_files(c, {build->packet_path});
  show_string(c, 394, "%pConfirm - Update new scan pointers?<");
  if (ask_yes_no(c, sent > 0 ? 1 : 0)) {
    commit_qwk_packet(c.user, *build);
    log_line(c.channel, "%s downloaded a QWK packet with %d messages", c.user.handle.c_str(), build->count);
  }
}

void qwk_upload(Context& c) {
  const std::string folder = make_unique_folder(cfg().Temp, format("QWKUP%d.", c.channel));
  if (folder.empty()) {
    show_string(c, 383, "\0036File not received.");
    return;
  }
  struct Remove {
    const std::string& f;
    ~Remove() { remove_tree(f); }
  } remove{folder};
  show_string(c, 382, "\n%pUpload QWK .REP file (ZIP format, please)\n");
  std::vector<std::string> names;
  if (receive_files(c, folder, names, kMostRepFiles) != 0 || names.empty()) {
    show_string(c, 383, "\0036File not received.");
    return;
  }
  for (const std::string& name : names) {
    show_string(c, 395, "\n\0035Working...<");
    flush_output(c);
    const std::string path = join_path(folder, name);
    const RepImportResult r = import_rep(c.user, c.user.qwk_node != 0, path, now_seconds());
    // The counters are on file already; the session's copy and the copy it
    // compares with both take them, so the logoff save does not add them again.
    for (UserRecord* u : {&c.user, &session_on_file(c)}) {
      u->posts += r.posts_added;
      u->emails_sent += r.emails_added;
      u->credits += r.credits_added;
    }
    put_textf(c, "\n\003%c%s\0030\n", r.ok ? '5' : '4', r.text.c_str());
    file_delete(path);
  }
}

void qwk_mail_door(Context& c) {
  set_activity(c, "QWK Mail Door");
  const int reserve = cfg().ReserveKB;
  uint64_t total = 0, free_bytes = 0;
  if (reserve > 0 && disk_space(cfg().Temp, &total, &free_bytes) == 0 &&
      free_bytes / 1024 < static_cast<uint64_t>(reserve)) {
    show_string(c, 384, "\n\0036Insufficient free space to use QWK.\n");
    return;
  }
  show_door_menu(c);
  for (;;) {
    show_string(c, 377, "\n%b[%tl] %p-> <");
    const int key = get_hotkey(c, "DUSWQG?\r");
    switch (key) {
      case 'D': qwk_download(c); break;
      case 'U': qwk_upload(c); break;
      case 'S': select_qwk_bases(c); break;
      case 'W': who_online(c); break;
      case 'G': logoff(c, false); break;
      case '?': show_door_menu(c); continue;
      case '\r': break;
      default: return;  // Q, or the session ended
    }
    if (!expert(c)) show_door_menu(c);
  }
}

}  // namespace tarq
