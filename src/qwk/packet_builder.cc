#include "qwk/packet_builder.h"

#include <algorithm>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "archive/zip_writer.h"
#include "messages/message_store.h"
#include "qwk/qwk_format.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"
#include "users/access_facts.h"

namespace tarq {

namespace {

constexpr size_t kFlushBytes = 64 * 1024;

// MESSAGES.DAT and HEADERS.DAT as they are written, in pieces.
class PacketFiles {
 public:
  PacketFiles(const std::string& folder, bool node)
      : messages_(join_path(folder, "MESSAGES.DAT")),
        headers_(node ? std::make_unique<AtomicFile>(join_path(folder, "HEADERS.DAT")) : nullptr) {}

  bool ok() const { return messages_.ok() && (!headers_ || headers_->ok()); }
  size_t offset() const { return written_ + msg_buf_.size(); }

  void add_message(std::string_view bytes) {
    msg_buf_.append(bytes);
    if (msg_buf_.size() >= kFlushBytes) flush();
  }
  void add_headers(std::string_view text) {
    hdr_buf_.append(text);
    if (hdr_buf_.size() >= kFlushBytes) flush();
  }
  bool commit() {
    flush();
    return ok() && messages_.commit() == 0 && (!headers_ || headers_->commit() == 0);
  }

 private:
  void flush() {
    written_ += msg_buf_.size();
    messages_.write(msg_buf_);
    msg_buf_.clear();
    if (headers_) headers_->write(hdr_buf_);
    hdr_buf_.clear();
  }

  AtomicFile messages_;
  std::unique_ptr<AtomicFile> headers_;
  std::string msg_buf_, hdr_buf_;
  size_t written_ = 0;
};

struct Builder {
  const UserRecord& user;
  bool node;
  const Config& conf;
  PacketFiles& files;
  int limit;
  int count = 0;
  std::vector<std::pair<int, std::string>> conferences{{0, "Email"}};

  // Writes one message: header, text blocks, and its HEADERS.DAT section.
  void write(QwkHeader h, std::string_view body, const BaseRecord& rec, const std::string& id,
             const std::string& reply_id) {
    const std::string text = qwk_packet_text(body, node);
    h.blocks = static_cast<uint32_t>(1 + (text.size() + kQwkBlock - 1) / kQwkBlock);
    h.logical = static_cast<uint16_t>(++count);
    if (node) {
      const LocalParts t = local_parts(rec.posted);
      const int64_t off = t.utc_offset < 0 ? -t.utc_offset : t.utc_offset;
      std::string s = format("[%zx]\r\nUtf8: false\r\n", files.offset());
      s += format("WhenWritten: %04d%02d%02d%02d%02d%02d%c%02d%02d\r\n", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.utc_offset < 0 ? '-' : '+', static_cast<int>(off / 3600),
                  static_cast<int>(off % 3600 / 60));
      auto line = [&](const char* key, std::string_view v) {
        s += key;
        s += qwk_clean_value(v, 255);
        s += "\r\n";
      };
      line("Sender: ", rec.from_name);
      line("Organization: ", conf.BBSName);
      line("Subject: ", rec.title);
      line("To: ", rec.to_name.empty() ? std::string_view("All") : std::string_view(rec.to_name));
      line("From: ", rec.from_name);
      if (!id.empty()) line("Message-ID: ", id);
      if (!reply_id.empty()) line("In-Reply-To: ", reply_id);
      s += "\r\n";
      files.add_headers(s);
    }
    files.add_message(encode_qwk_header(h));
    files.add_message(text);
    const size_t pad = (kQwkBlock - text.size() % kQwkBlock) % kQwkBlock;
    files.add_message(std::string(pad, ' '));
  }
};

std::string control_dat(const UserRecord& user, const Config& conf, int count,
                        const std::vector<std::pair<int, std::string>>& conferences, int64_t now) {
  const LocalParts t = local_parts(now);
  std::string s;
  auto line = [&](std::string_view v) {
    s += qwk_clean_value(v, 255);
    s += "\r\n";
  };
  line(conf.BBSName);
  line("");
  line("");
  line(conf.SysOp);
  line("00000," + conf.QWKName);
  line(format("%02d-%02d-%04d,%02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute, t.second));
  line(to_upper(user.handle));
  line("");
  line("0");
  line(std::to_string(count));
  line(std::to_string(conferences.size() - 1));
  for (const auto& [number, name] : conferences) {
    line(std::to_string(number));
    line(std::string_view(name).substr(0, 25));
  }
  line("HELLO");
  line("NEWS");
  line("GOODBYE");
  return s;
}

std::string door_id() {
  return format("DOOR = %s\r\nVERSION = %s\r\nSYSTEM = %s %s\r\nCONTROLNAME = TARQ\r\nCONTROLTYPE = ADD\r\n"
                "CONTROLTYPE = DROP\r\nMIXEDCASE = YES\r\n",
                kQwkDoorName, kQwkVersion, kQwkProduct, kQwkVersion);
}

// The message's identifier, created and stored in its record when missing.
std::string ensure_message_id(const std::string& store, BaseRecord& rec) {
  if (!rec.message_id.empty()) return rec.message_id;
  std::string id = qwk_message_id(rec.number, store);
  std::string stored = id;
  db_update(store, rec.number, [&](BaseRecord& r) {
    if (!r.message_id.empty()) {
      stored = r.message_id;  // another build gave it one meanwhile
      return false;
    }
    r.message_id = id;
    return true;
  });
  rec.message_id = stored;
  return stored;
}

}  // namespace

int qwk_message_limit(bool node) {
  const int limit = cfg().QWKLimit;
  if (limit > 0) return node ? limit * 10 : limit;
  return node ? 10000 : 500;
}

std::string qwk_message_id(uint32_t number, const std::string& store) {
  std::string id = format("<%u.%s@%s>", number, store.c_str(), cfg().QWKName.c_str());
  if (id.size() > kQwkIdMax) id.resize(kQwkIdMax);
  return id;
}

std::optional<QwkBuild> build_qwk_packet(const UserRecord& user, bool node, const std::string& parent) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  QwkBuild build;
  build.work_folder = make_unique_folder(parent, format("QWK%d.", user.number));
  if (build.work_folder.empty()) return std::nullopt;
  auto fail = [&]() -> std::optional<QwkBuild> {
    remove_tree(build.work_folder);
    return std::nullopt;
  };

  std::optional<PacketFiles> files_holder;
  files_holder.emplace(build.work_folder, node);
  PacketFiles& files = *files_holder;
  if (!files.ok()) return fail();
  files.add_message(qwk_blank_field(
      format("Produced by %s %s for %s", kQwkProduct, kQwkVersion, conf.BBSName.c_str()), kQwkBlock));

  Builder b{user, node, conf, files, qwk_message_limit(node)};
  const bool staff = user.security_level > 254;

  if (!node) {
    StoreSnapshot mail(kEmailStore);
    mail.each([&](int position, const BaseRecord& rec) {
      if (b.count >= b.limit) return true;
      if (rec.flags & (kRecordDeleted | kRecordRead)) return false;
      if (rec.to_user != user.number) return false;
      QwkHeader h;
      h.status = '+';
      h.number = static_cast<uint32_t>(position);
      h.posted = rec.posted;
      h.to = user.handle;
      h.from = rec.from_name;
      h.subject = rec.title;
      b.write(h, mail.body(rec), rec, {}, {});
      build.emails.push_back(rec.number);
      return false;
    });
  }

  const AccessFacts facts = access_facts(user);
  build.pointers.assign(conf.Bases.size(), -1);
  for (size_t i = 0; i < conf.Bases.size() && !build.limit_reached; ++i) {
    const BaseDef& def = conf.Bases[i];
    const int index = static_cast<int>(i);
    if (base_topic_type(index, conf) != 'M' || def.QWK <= 0 || !can_read_base(index, facts, conf)) continue;
    const uint32_t word = db_pointer_get(def.File, user.number);
    if (word & kPointerExcluded) continue;
    b.conferences.emplace_back(def.QWK, def.Name);
    const uint32_t p = word & kPointerNumberMask;
    uint32_t n = p;
    StoreSnapshot store(def.File);
    store.each([&](int, const BaseRecord& const_rec) {
      if (const_rec.number <= p) return false;
      if (b.count >= b.limit) {
        build.limit_reached = true;
        return true;
      }
      if (const_rec.flags & kRecordDeleted) {
        n = const_rec.number;
        return false;
      }
      const bool is_private = (const_rec.flags & kRecordPrivate) || def.Private != 0;
      const bool to_me = const_rec.to_user == user.number;
      const bool from_me = const_rec.from_user == user.number;
      if (is_private && !to_me) {
        if ((!from_me && !staff) || (from_me && !node)) {
          n = const_rec.number;
          return false;
        }
      } else if (!node && from_me) {
        n = const_rec.number;
        return false;
      }
      if (node && !const_rec.origin.empty() && equals_nocase(const_rec.origin, user.handle)) {
        n = const_rec.number;
        return false;
      }
      BaseRecord rec = const_rec;
      std::string id, reply_id;
      if (node) {
        id = ensure_message_id(def.File, rec);
        if (rec.reply_to != 0) {
          BaseRecord answered;
          const int pos = db_find(def.File, rec.reply_to);
          if (pos > 0 && db_read(def.File, pos, answered) == 0) reply_id = ensure_message_id(def.File, answered);
        }
      }
      QwkHeader h;
      h.number = rec.number;
      h.posted = rec.posted;
      h.to = rec.to_name.empty() ? "All" : rec.to_name;
      h.from = rec.from_name;
      h.subject = rec.title;
      h.reply_to = rec.reply_to;
      h.conference = static_cast<uint16_t>(def.QWK);
      b.write(h, store.body(rec), rec, id, reply_id);
      n = rec.number;
      return false;
    });
    build.pointers[i] = n;
  }

  if (!files.commit()) return fail();
  files_holder.reset();
  build.count = b.count;
  const std::string messages = join_path(build.work_folder, "MESSAGES.DAT");
  const std::string headers = join_path(build.work_folder, "HEADERS.DAT");
  if (b.count == 0) {
    file_delete(messages);
    file_delete(headers);
    return build;
  }
  const std::string control = join_path(build.work_folder, "CONTROL.DAT");
  const std::string door = join_path(build.work_folder, "DOOR.ID");
  if (write_file_atomic(control, control_dat(user, conf, b.count, b.conferences, now_seconds())) != 0 ||
      write_file_atomic(door, door_id()) != 0)
    return fail();
  std::vector<std::string> members{messages, control, door};
  if (node) members.push_back(headers);
  const std::string packet = join_path(build.work_folder, (conf.QWKName.empty() ? "TARQ" : conf.QWKName) + ".QWK");
  if (zip_writer(packet, members) != 0) return fail();
  for (const std::string& m : members) file_delete(m);
  build.packet_path = packet;
  return build;
}

int commit_qwk_packet(const UserRecord& user, const QwkBuild& build) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  int result = 0;
  for (size_t i = 0; i < build.pointers.size() && i < conf.Bases.size(); ++i) {
    if (build.pointers[i] < 0) continue;
    const std::string& store = conf.Bases[i].File;
    StoreLock lock(store);
    const uint32_t word = db_pointer_get(store, user.number);
    const uint32_t now_at = word & kPointerNumberMask;
    const uint32_t to = static_cast<uint32_t>(build.pointers[i]) & kPointerNumberMask;
    if (to <= now_at) continue;  // another session read further meanwhile
    if (db_pointer_set(store, user.number, (word & kPointerExcluded) | to) != 0) result = -1;
  }
  for (uint32_t number : build.emails) {
    db_update(kEmailStore, number, [&](BaseRecord& r) {
      if (r.to_user != user.number || (r.flags & kRecordRead)) return false;
      r.flags |= kRecordRead;
      return true;
    });
  }
  return result;
}

void discard_qwk_packet(const QwkBuild& build) {
  if (!build.work_folder.empty()) remove_tree(build.work_folder);
}

}  // namespace tarq
