#include "qwk/rep_import.h"

#include <unordered_map>

#include "archive/zip_extract.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "qwk/dup_list.h"
#include "qwk/message_id_index.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "session/stats.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"
#include "users/access_facts.h"
#include "users/user_db.h"

namespace tarq {

namespace {

// The first message base carrying conference `conf`, or -1.
int base_of_conference(const Config& conf, int conference) {
  for (size_t i = 0; i < conf.Bases.size(); ++i)
    if (conf.Bases[i].QWK == conference && base_topic_type(static_cast<int>(i), conf) == 'M')
      return static_cast<int>(i);
  return -1;
}

struct Import {
  const UserRecord& user;
  bool node;
  const Config& conf;
  int64_t now;
  DupList dups;
  MessageIdIndex ids;
  RepImportResult result;

  void skip(RepMessageResult& r, RepOutcome why) {
    r.outcome = why;
    ++result.skipped;
  }

  int rule(QwkMessage& m) {
    RepMessageResult r;
    r.conference = m.conference;
    r.subject = m.subject;
    const uint32_t hash = qwk_message_hash(m);
    if (m.too_large) {
      skip(r, RepOutcome::kTooLarge);
    } else if (dup_check_add(dups, hash)) {
      skip(r, RepOutcome::kDuplicate);
    } else {
      store(m, r);
      if (r.outcome == RepOutcome::kPosted || r.outcome == RepOutcome::kEmailed) dup_record(dups, hash);
      else dup_forget(dups, hash);
    }
    result.messages.push_back(std::move(r));
    return 0;
  }

  void store(QwkMessage& m, RepMessageResult& r) {
    BaseRecord rec;
    rec.title = cut(m.subject, kTitleWidth);
    rec.to_name = cut(m.to, kNameWidth);
    rec.posted = node ? m.written : now;
    if (m.conference != 0) {
      const int base = base_of_conference(conf, m.conference);
      if (base < 0) return skip(r, RepOutcome::kNoBase);
      if (!can_write_base(base, access_facts(user), conf)) return skip(r, RepOutcome::kNotAllowed);
      const BaseDef& def = conf.Bases[static_cast<size_t>(base)];
      if (node) {
        rec.from_name = cut(m.from, kNameWidth);
        rec.origin = cut(user.handle, kNameWidth);
        rec.message_id = cut(m.message_id, kMessageIdWidth);
        if (!m.in_reply_to.empty()) rec.reply_to = ids.find(def.File, m.in_reply_to);
        if (rec.reply_to == 0 && m.reply_number != 0 && db_find(def.File, m.reply_number) > 0)
          rec.reply_to = m.reply_number;
      } else {
        if (m.reply_number != 0 && db_find(def.File, m.reply_number) > 0) rec.reply_to = m.reply_number;
        switch (def.NameUsed) {
          case 2: rec.from_name = "Anonymous"; break;
          case 1: rec.from_name = cut(user.real_name, kNameWidth); break;
          default: rec.from_name = cut(user.handle, kNameWidth); break;
        }
        if (def.NameUsed != 2) rec.from_user = user.number;
      }
      if (rec.to_name.empty()) rec.to_name = "All";
      if (def.Private != 0) rec.flags |= kRecordPrivate;
      if (db_append(def.File, rec, m.text) < 0) return skip(r, RepOutcome::kStoreFailed);
      ids.add(def.File, rec.message_id, rec.number);
      if (!node) {
        ++result.posts_added;
        stats_count(kStatPosts);
        if (conf.CreditsPerPost > 0) result.credits_added += conf.CreditsPerPost;
      }
      ++result.posted;
      r.outcome = RepOutcome::kPosted;
      r.base = base;
      r.number = rec.number;
      return;
    }
    if (node) return skip(r, RepOutcome::kNoAddressee);
    const int to = find_user(m.to);
    UserRecord addressee;
    if (to <= 0 || load_user(to, addressee) != 0 || addressee.handle.empty())
      return skip(r, RepOutcome::kNoAddressee);
    if (user.security_level < conf.EmailOthers && to != 1) return skip(r, RepOutcome::kNoAddressee);
    rec.to_name = cut(addressee.handle, kNameWidth);
    rec.to_user = to;
    rec.from_name = cut(user.handle, kNameWidth);
    rec.from_user = user.number;
    rec.flags = kRecordPrivate;
    if (db_append(kEmailStore, rec, m.text) < 0) return skip(r, RepOutcome::kStoreFailed);
    ++result.emailed;
    ++result.emails_added;
    stats_count(kStatEmails);
    r.outcome = RepOutcome::kEmailed;
    r.number = rec.number;
  }
};

// The message file of an unpacked REP: NAME.MSG, else the first *.MSG.
std::string find_message_file(const std::string& folder, const std::string& qwk_name) {
  if (auto p = resolve_case(join_path(folder, qwk_name + ".MSG")); p && file_exists(*p)) return *p;
  for (const DirEntry& e : list_folder(folder)) {
    if (e.is_folder || e.name.size() < 4) continue;
    if (equals_nocase(std::string_view(e.name).substr(e.name.size() - 4), ".MSG")) return join_path(folder, e.name);
  }
  return {};
}

RepImportResult refuse(std::string text, const std::string& folder) {
  if (!folder.empty()) remove_tree(folder);
  RepImportResult r;
  r.text = std::move(text);
  return r;
}

}  // namespace

const char* rep_outcome_text(RepOutcome outcome) {
  switch (outcome) {
    case RepOutcome::kPosted: return "posted";
    case RepOutcome::kEmailed: return "emailed";
    case RepOutcome::kDuplicate: return "duplicate";
    case RepOutcome::kNoBase: return "no such conference";
    case RepOutcome::kNotAllowed: return "not allowed";
    case RepOutcome::kNoAddressee: return "no such addressee";
    case RepOutcome::kTooLarge: return "too large";
    case RepOutcome::kStoreFailed: return "not stored";
  }
  return "";
}

RepImportResult import_rep(const UserRecord& user, bool node, const std::string& rep_path, int64_t now) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  const std::string folder = make_unique_folder(conf.Temp, format("REP%d.", user.number));
  if (folder.empty()) return refuse("no room to unpack the REP packet", "");
  ZipExtractReport report;
  const int files = zip_extract_all(rep_path, folder, &report);
  if (files <= 0) {
    if (!report.refused.empty())
      return refuse(format("damaged REP packet (%s: %s)", report.refused[0].name.c_str(),
                           report.refused[0].reason.c_str()),
                    folder);
    return refuse("not a valid ZIP REP packet", folder);
  }
  const std::string msg = find_message_file(folder, conf.QWKName);
  if (msg.empty()) {
    for (const ZipRefusal& z : report.refused)
      if (z.name.size() >= 4 && equals_nocase(std::string_view(z.name).substr(z.name.size() - 4), ".MSG"))
        return refuse(format("damaged REP packet (%s: %s)", z.name.c_str(), z.reason.c_str()), folder);
    return refuse("no .MSG file in packet", folder);
  }
  auto data = read_whole_file(msg);
  if (!data) return refuse("the REP packet's message file cannot be read", folder);
  std::string headers;
  if (auto h = resolve_case(join_path(folder, "HEADERS.DAT")))
    if (auto text = read_whole_file(*h)) headers = std::move(*text);

  Import imp{user, node, conf, now, load_dup_list("REPLIES"), {}, {}};
  QwkReadOptions options;
  options.colours = true;
  options.mode = QwkMode::kRep;
  options.now = now;
  read_qwk_messages(*data, headers, options, [&](QwkMessage& m) { return imp.rule(m); });
  save_dup_list(imp.dups);
  remove_tree(folder);

  RepImportResult& result = imp.result;
  result.ok = true;
  if (result.posts_added || result.emails_added || result.credits_added) {
    update_user(user.number, [&](UserRecord& u) {
      u.posts += result.posts_added;
      u.emails_sent += result.emails_added;
      u.credits += result.credits_added;
      return true;
    });
  }
  result.text = format("%d message(s) posted, %d email(s) sent, %d skipped", result.posted, result.emailed,
                       result.skipped);
  log_line(0, "REP from %s%s: %s", user.handle.c_str(), node ? " (QWKnet node)" : "", result.text.c_str());
  return std::move(result);
}

}  // namespace tarq
