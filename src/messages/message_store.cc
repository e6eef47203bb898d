#include "messages/message_store.h"

#include "community/notices.h"
#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "store/record_store.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

// At most n bytes of text (fields are cut to fit, never refused).

constexpr size_t kTaglineWidth = 80;

// Appends the base's tagline file (Text folder, then Main) while lines remain.
void append_tagline(const BaseDef& def, const Config& conf, std::vector<std::string>& lines) {
  if (def.Tagline.empty() || def.Tagline == "0") return;
  auto path = find_file(def.Tagline, {conf.Text, conf.Main});
  if (!path) return;
  auto content = read_whole_file(*path);
  if (!content) return;
  std::string_view rest = *content;
  while (!rest.empty() && lines.size() < kPostLineLimit) {
    size_t end = rest.find('\n');
    lines.push_back(clip(trim_right(rest.substr(0, end)), kTaglineWidth));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

PostStatus check_post(const UserRecord& poster, int base, const Config& conf) {
  if (base < 0 || static_cast<size_t>(base) >= conf.Bases.size() || base_topic_type(base, conf) != 'M')
    return PostStatus::kNoSuchBase;
  if (!can_write_base(base, access_facts(poster), conf)) return PostStatus::kNotAllowed;
  return PostStatus::kStored;
}

}  // namespace

std::string message_store(int base) {
  if (base == -1) return kEmailStore;
  const Config& conf = cfg();
  if (base < 0 || static_cast<size_t>(base) >= conf.Bases.size()) return {};
  return conf.Bases[static_cast<size_t>(base)].File;
}

int can_see_message(const UserRecord& viewer, int base, const BaseRecord& record) {
  if (record.flags & kRecordDeleted) return 0;
  if (is_sysop(viewer)) return 1;
  const Config& conf = cfg();
  bool public_base = base >= 0 && static_cast<size_t>(base) < conf.Bases.size() &&
                     conf.Bases[static_cast<size_t>(base)].Private == 0;
  if (public_base && !(record.flags & kRecordPrivate)) return 1;
  const int me = viewer.number;
  if (me > 0 && (record.to_user == me || record.from_user == me)) return 1;
  if (record.to_user == 0 && !viewer.handle.empty() && equals_nocase(record.to_name, viewer.handle)) return 1;
  return 0;
}

PostStatus may_post(const UserRecord& poster, int base) { return check_post(poster, base, cfg()); }

PostResult store_post(const UserRecord& poster, int base, const PostFields& fields) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  PostResult result;
  result.status = check_post(poster, base, conf);
  if (result.status != PostStatus::kStored) return result;
  if (fields.lines.empty()) {
    result.status = PostStatus::kEmptyText;
    return result;
  }
  const BaseDef& def = conf.Bases[static_cast<size_t>(base)];

  BaseRecord& rec = result.record;
  rec.title = clip(fields.title, kTitleMax);
  std::string_view to = trim(fields.to_name);
  if (to.empty()) {
    rec.to_name = "All";
  } else {
    rec.to_name = clip(to, kAddresseeMax);
    rec.to_user = fields.to_user;
  }
  switch (def.NameUsed) {
    case 1:
      rec.from_name = clip(poster.real_name, kAddresseeMax);
      rec.from_user = poster.number;
      break;
    case 2:
      rec.from_name = "Anonymous";
      rec.from_user = 0;
      break;
    default:
      rec.from_name = clip(poster.handle, kAddresseeMax);
      rec.from_user = poster.number;
      break;
  }
  rec.reply_to = fields.reply_to;
  if (def.Private != 0) rec.flags |= kRecordPrivate;

  std::vector<std::string> lines = fields.lines;
  append_tagline(def, conf, lines);
  std::string body;
  for (const std::string& line : lines) body.append(line).append("\r\n");

  const int position = db_append(def.File, rec, body);
  if (position < 0) {
    // Nothing was stored: no notice.
    result.status = PostStatus::kStoreFailed;
    return result;
  }
  result.position = position;

  if (rec.to_user > 0 && rec.to_user != poster.number) {
    // An anonymous post keeps its poster's name out of the notice too.
    const std::string& shown = def.NameUsed == 2 ? rec.from_name : poster.handle;
    send_notice(rec.to_user, "\0036%s posted a message to you on %s.\0030", shown.c_str(), def.Name.c_str());
  }
  return result;
}

int count_post(UserRecord& poster) {
  const int credits = cfg().CreditsPerPost;
  poster.posts += 1;
  if (credits > 0) poster.credits += credits;
  return credits > 0 ? credits : 0;
}

}  // namespace tarq
