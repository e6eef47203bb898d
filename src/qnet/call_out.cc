#include "qnet/call_out.h"

#include <algorithm>
#include <unordered_map>

#include "archive/zip_extract.h"
#include "archive/zip_writer.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "ftp/ftp_client.h"
#include "qnet/network_links.h"
#include "qnet/network_state.h"
#include "qwk/dup_list.h"
#include "qwk/message_id_index.h"
#include "qwk/packet_builder.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "session/stats.h"
#include "store/record_store.h"
#include "store/store_snapshot.h"
#include "users/user_db.h"

namespace tarq {

namespace {

bool zentrix(const NetworkDef& net) { return net.Style == 1; }
bool skelmir_dummy(const NetworkDef& net) { return net.Style == 0 && net.DummyUser >= 1; }

std::string tagline(const NetworkDef& net, const Config& conf) {
  if (zentrix(net))
    return format(" \376 %s %s \376 %s", kQwkDoorName, kQwkVersion,
                  (net.Tagline.empty() ? conf.BBSName : net.Tagline).c_str());
  return net.Tagline.empty() ? std::string() : " * " + net.Tagline;
}

// The message's identifier, created and stored in its record when missing.
std::string ensure_id(const std::string& store, BaseRecord& rec) {
  if (!rec.message_id.empty()) return rec.message_id;
  std::string id = qwk_message_id(rec.number, store);
  std::string stored = id;
  db_update(store, rec.number, [&](BaseRecord& r) {
    if (!r.message_id.empty()) {
      stored = r.message_id;
      return false;
    }
    r.message_id = id;
    return true;
  });
  rec.message_id = stored;
  return stored;
}

// The REP being written: NAME.MSG (and HEADERS.DAT) in memory, written out
// once every base was walked.
struct RepWriter {
  std::string messages, headers;
  int count = 0;

  void add(const QwkHeader& base_header, const std::string& text, const std::string& from, const std::string& id,
           const std::string& reply_id, bool with_headers) {
    QwkHeader h = base_header;
    h.blocks = static_cast<uint32_t>(1 + (text.size() + kQwkBlock - 1) / kQwkBlock);
    if (with_headers) {
      headers += format("[%zx]\r\n", messages.size());
      if (!id.empty()) headers += "Message-ID: " + qwk_clean_value(id, 255) + "\r\n";
      if (!reply_id.empty()) headers += "In-Reply-To: " + qwk_clean_value(reply_id, 255) + "\r\n";
      headers += "Sender: " + qwk_clean_value(from, 255) + "\r\n\r\n";
    }
    messages += encode_qwk_header(h);
    messages += text;
    messages.append((kQwkBlock - text.size() % kQwkBlock) % kQwkBlock, ' ');
    ++count;
  }
};

struct Exchange {
  int index;
  const NetworkDef& net;
  const Config& conf;
  const NetworkReporter& report;
  NetworkFolders folders;
  PointerList pointers;
  // Skelmir networks with a dummy user: the new pointer word per base stem.
  bool dummy = false;

  // Packs the new messages into the REP in REPWORK; its path, or "" when
  // nothing was exported or the packet could not be made (*made_ok false).
  std::string pack(bool* made_ok) {
    *made_ok = true;
    remove_tree(folders.repwork);
    if (!make_folders(folders.repwork)) {
      *made_ok = false;
      return {};
    }
    RepWriter rep;
    rep.messages = qwk_blank_field(net.HubID, kQwkBlock);
    DupList dups = load_dup_list(net.Name);
    const std::string tag = tagline(net, conf);
    for (size_t b = 0; b < conf.Bases.size(); ++b) {
      const BaseDef& def = conf.Bases[b];
      if (base_topic_type(static_cast<int>(b), conf) != 'M') continue;
      const int conference = network_conference(def.Networks, net.Name);
      if (conference < 1) continue;
      StoreSnapshot store(def.File);
      uint32_t start = 0;
      PointerEntry* entry = find_pointer(pointers, def.File);
      if (dummy) {
        start = db_pointer_get(def.File, net.DummyUser) & kPointerNumberMask;
      } else if (!entry) {
        // A new link starts at the current end: nothing old floods the hub.
        uint32_t last = 0;
        std::vector<BaseRecord> tail;
        if (store.count() > 0 && store.read(store.count(), 1, tail) == 1) last = tail[0].number;
        if (pointers.size() < kMaxPointerEntries) {
          pointers.push_back({def.File, last});
          kept.push_back({def.File, last});
          new_links = true;
        }
        continue;
      } else {
        start = entry->number;
      }
      uint32_t walked = start;
      store.each([&](int, const BaseRecord& const_rec) {
        if (const_rec.number <= start) return false;
        walked = const_rec.number;
        if (const_rec.flags & (kRecordDeleted | kRecordPrivate | kRecordWithheld)) return false;
        if (const_rec.network == static_cast<uint32_t>(index + 1)) return false;
        if (!const_rec.origin.empty() && equals_nocase(const_rec.origin, net.HubID)) return false;
        BaseRecord rec = const_rec;
        std::string id, reply_id;
        if (zentrix(net)) {
          id = ensure_id(def.File, rec);
          if (rec.reply_to != 0) {
            BaseRecord answered;
            const int pos = db_find(def.File, rec.reply_to);
            if (pos > 0 && db_read(def.File, pos, answered) == 0) reply_id = ensure_id(def.File, answered);
          }
          QwkMessage as_read;
          as_read.message_id = id;
          const uint32_t hash = qwk_message_hash(as_read);
          if (dup_check_add(dups, hash) == 0) dup_record(dups, hash);
        }
        QwkHeader h;
        h.status = ' ';
        h.number = static_cast<uint32_t>(conference);
        h.conference = static_cast<uint16_t>(conference);
        h.posted = rec.posted;
        h.to = rec.to_name.empty() ? "All" : rec.to_name;
        h.from = rec.from_name;
        h.subject = rec.title;
        rep.add(h, qwk_packet_text(store.body(rec), zentrix(net), tag), rec.from_name, id, reply_id, zentrix(net));
        return false;
      });
      for (PointerEntry& e : pointers)
        if (equals_nocase(e.stem, def.File)) e.number = walked;
      if (!find_pointer(pointers, def.File) && pointers.size() < kMaxPointerEntries)
        pointers.push_back({def.File, walked});
    }
    save_dup_list(dups);
    const std::string msg = join_path(folders.repwork, net.HubID + ".MSG");
    const std::string hdr = join_path(folders.repwork, "HEADERS.DAT");
    if (rep.count == 0) {
      remove_tree(folders.repwork);
      return {};
    }
    const std::string rep_path = join_path(folders.repwork, net.HubID + ".REP");
    std::vector<std::string> members{msg};
    if (zentrix(net)) members.push_back(hdr);
    if (write_file_atomic(msg, rep.messages) != 0 || (zentrix(net) && write_file_atomic(hdr, rep.headers) != 0) ||
        zip_writer(rep_path, members) != 0) {
      report(format("Unable to create %s", join_path(folders.out, net.HubID + ".REP").c_str()));
      remove_tree(folders.repwork);
      *made_ok = false;
      return {};
    }
    for (const std::string& m : members) file_delete(m);
    report(format("Packed %d message(s) into %s", rep.count, (net.HubID + ".REP").c_str()));
    exported = rep.count;
    return rep_path;
  }

  // Stores the new pointers: the REP was delivered or held nothing.
  void commit_pointers() {
    if (dummy) {
      for (const PointerEntry& e : pointers) {
        StoreLock lock(e.stem);
        const uint32_t old = db_pointer_get(e.stem, net.DummyUser);
        db_pointer_set(e.stem, net.DummyUser, (old & kPointerExcluded) | (e.number & kPointerNumberMask));
      }
      return;
    }
    if (write_pointer_list(net, pointers) != 0) report("Cannot write the export pointers");
  }

  // A packet that did not leave: the pointers stay, but bases linked just
  // now keep their starting point, so what is posted next is not skipped.
  void keep_new_links() {
    if (!dummy && new_links) write_pointer_list(net, kept);
  }

  int exported = 0;
  PointerList kept;  // the list as read, with the new links' entries
  bool new_links = false;
};

// The inbound packets of the folder transport: "*.QW?" files.
std::vector<std::string> inbound_packets(const std::string& folder) {
  std::vector<std::string> found;
  for (const DirEntry& e : list_folder(folder))
    if (!e.is_folder && wildcard_match("*.QW?", e.name)) found.push_back(join_path(folder, e.name));
  std::sort(found.begin(), found.end());
  return found;
}

// After an import: a good packet is deleted, a bad one renamed NAME.BAD.
// False when that failed (the packet would be imported again and again).
bool settle_packet(const std::string& path, bool imported, const NetworkReporter& report) {
  if (imported) {
    if (file_delete(path) == 0) return true;
    report(format("Cannot delete %s; importing stops", std::string(file_name_part(path)).c_str()));
    return false;
  }
  if (file_replace(path, path + ".BAD") == 0) return true;
  report(format("Cannot rename %s; importing stops", std::string(file_name_part(path)).c_str()));
  return false;
}

}  // namespace

NetworkReporter network_log_reporter(const std::string& name) {
  return [name](const std::string& text) { log_line(0, "QNET %s: %s", name.c_str(), text.c_str()); };
}

int network_call_out(int index, const NetworkReporter& report) {
  stats_count(kStatCallouts);
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  if (index < 0 || static_cast<size_t>(index) >= conf.Networks.size()) return -1;
  const NetworkDef& net = conf.Networks[static_cast<size_t>(index)];
  NetworkBusy busy;
  if (!busy.acquire(net.Name)) {
    report(format("A call-out for %s is already in progress", net.Name.c_str()));
    return -1;
  }
  const int64_t started = now_seconds();
  set_network_started(net.Name, started);

  Exchange x{index, net, conf, report, network_folders(net), {}, skelmir_dummy(net), 0, {}, false};
  make_network_folders(x.folders);
  if (net.HubID.empty()) {
    report("No hub QWK ID configured");
    return -1;
  }
  if (!x.dummy) x.pointers = x.kept = read_pointer_list(net);

  bool made_ok = true;
  const std::string rep = x.pack(&made_ok);
  const std::string rep_name = net.HubID + ".REP";
  if (rep.empty() && made_ok) x.commit_pointers();
  int sent = 0, received = 0;
  bool failed = false;

  if (net.Transport == 1) {
    if (!rep.empty()) {
      const std::string outbound = net.Outbound.empty() ? x.folders.out : net.Outbound;
      make_folders(outbound);
      const std::string target = join_path(outbound, rep_name);
      // A packet still there was not collected: it is never overwritten.
      if (file_exists(target)) {
        report(format("%s still waiting in the outbound folder; will retry", rep_name.c_str()));
      } else if (file_move_new(rep, target) == 0) {
        x.commit_pointers();
        sent = x.exported;
        report(format("Placed %s in %s", rep_name.c_str(), outbound.c_str()));
      }
    }
    const std::string inbound = net.Inbound.empty() ? x.folders.in : net.Inbound;
    make_folders(inbound);
    for (const std::string& packet : inbound_packets(inbound)) {
      const int n = import_network_packet(index, packet, report);
      if (n >= 0) received += n;
      if (!settle_packet(packet, n >= 0, report)) {
        failed = true;
        break;
      }
    }
  } else {
    const std::string login = net.User.empty() ? conf.QWKName : net.User;
    const int port = net.Port > 0 ? net.Port : 21;
    report(format("Connecting to %s:%d as %s", net.Host.c_str(), port, login.c_str()));
    const int wait_s = net.Timeout > 0 ? net.Timeout : 60;
    FtpConnection c;
    c.waits.reply_ms = wait_s * 1000;
    c.waits.data_ms = wait_s * 2000;
    c.waits.accept_ms = std::max(1, wait_s / 2) * 1000;
    c.waits.transfer_ms = wait_s * 20 * 1000;
    c.deadline_ms = monotonic_ms() + int64_t{wait_s} * 30 * 1000;
    std::string error;
    if (ftp_connect(c, net.Host, port, error) != 0) {
      report("FTP connect failed: " + error);
      failed = true;
    } else if (ftp_login(c, login, net.Password) != 0) {
      report("FTP login failed: " + c.last_text);
      ftp_quit(c);
      failed = true;
    } else {
      if (!net.RemoteDir.empty()) {
        const int code = ftp_command(c, "CWD " + net.RemoteDir);
        if (code < 200 || code > 299) report(format("CWD %s: %s", net.RemoteDir.c_str(), c.last_text.c_str()));
      }
      if (!rep.empty()) {
        const int64_t bytes = ftp_put(c, rep, rep_name, net.Passive != 0);
        if (bytes < 0) {
          report(format("Upload of %s failed: %s", rep_name.c_str(), c.last_text.c_str()));
          failed = true;
        } else {
          x.commit_pointers();
          sent = x.exported;
          report(format("Sent %s (%lld bytes)", rep_name.c_str(), static_cast<long long>(bytes)));
        }
      }
      const std::string qwk_name = net.HubID + ".QWK";
      const std::string local = join_path(x.folders.in, qwk_name);
      const int64_t got = ftp_get(c, qwk_name, local, net.Passive != 0);
      if (got == -2 || got == 0) {
        report(format("No new messages waiting on %s", net.HubID.c_str()));
        file_delete(local);
      } else if (got < 0) {
        report(format("Download of %s failed: %s", qwk_name.c_str(), c.last_text.c_str()));
        file_delete(local);
        failed = true;
      } else {
        report(format("Received %s (%lld bytes)", qwk_name.c_str(), static_cast<long long>(got)));
        const int n = import_network_packet(index, local, report);
        if (n >= 0) received = n;
        if (!settle_packet(local, n >= 0, report)) failed = true;
      }
      ftp_quit(c);
    }
  }
  if ((!rep.empty() || !made_ok) && sent == 0) x.keep_new_links();
  remove_tree(x.folders.repwork);

  const LocalParts t = local_parts(started);
  set_network_status(net.Name, format("%s %02d/%02d %02d:%02d: sent %d, received %d%s", net.Name.c_str(), t.month,
                                      t.day, t.hour, t.minute, sent, received, failed ? " (errors)" : ""));
  report(format("Done: sent %d, received %d", sent, received));
  return failed ? -1 : 0;
}

int import_network_packet(int index, const std::string& path, const NetworkReporter& report) {
  const std::shared_ptr<const Config> snapshot = cfg_snapshot();
  const Config& conf = *snapshot;
  if (index < 0 || static_cast<size_t>(index) >= conf.Networks.size()) return -1;
  const NetworkDef& net = conf.Networks[static_cast<size_t>(index)];
  const NetworkFolders folders = network_folders(net);
  const std::string name(file_name_part(path));
  remove_tree(folders.unpack);
  if (zip_extract_all(path, folders.unpack) <= 0) {
    remove_tree(folders.unpack);
    report(format("%s is not a valid QWK packet", name.c_str()));
    return -1;
  }
  std::optional<std::string> messages_path = resolve_case(join_path(folders.unpack, "MESSAGES.DAT"));
  std::optional<std::string> messages = messages_path ? read_whole_file(*messages_path) : std::nullopt;
  if (!messages) {
    report(format("No MESSAGES.DAT in %s", name.c_str()));
    remove_tree(folders.unpack);
    return -1;
  }
  std::string headers;
  if (zentrix(net))
    if (auto h = resolve_case(join_path(folders.unpack, "HEADERS.DAT")))
      if (auto text = read_whole_file(*h)) headers = std::move(*text);
  remove_tree(folders.unpack);

  DupList dups = load_dup_list(net.Name);
  int posted = 0, email = 0, duplicates = 0, unlinked = 0;
  const std::string own = "@" + conf.QWKName + ">";
  MessageIdIndex ids;
  // A user named in "to", never by number: a hub's "2" is nobody here.
  auto local_user = [](const std::string& to) {
    if (to.empty() || to.find_first_not_of("0123456789 ") == std::string::npos) return 0;
    return find_user(to);
  };

  QwkReadOptions options;
  options.colours = zentrix(net);
  options.mode = QwkMode::kNetwork;
  options.now = now_seconds();
  read_qwk_messages(*messages, headers, options, [&](QwkMessage& m) {
    if (!conf.QWKName.empty() && find_nocase(m.message_id, own) != std::string::npos) {
      ++duplicates;
      return 0;
    }
    const uint32_t hash = qwk_message_hash(m);
    if (dup_check_add(dups, hash)) {
      ++duplicates;
      return 0;
    }
    BaseRecord rec;
    rec.title = cut(m.subject, kTitleWidth);
    rec.from_name = cut(m.from, kNameWidth);
    rec.to_name = cut(m.to, kNameWidth);
    rec.origin = cut(m.sender_address.empty() ? net.HubID : m.sender_address, kNameWidth);
    rec.message_id = cut(m.message_id, kMessageIdWidth);
    rec.network = static_cast<uint32_t>(index + 1);
    rec.posted = m.written;
    std::string store;
    if (m.too_large) {
      ++unlinked;
    } else if (m.conference != 0) {
      const int base = base_of_network_conference(conf, net.Name, m.conference);
      if (base < 0) {
        ++unlinked;
      } else {
        store = conf.Bases[static_cast<size_t>(base)].File;
        if (!m.in_reply_to.empty()) rec.reply_to = ids.find(store, m.in_reply_to);
        if (!equals_nocase(m.to, "All")) rec.to_user = local_user(m.to);
      }
    } else {
      rec.to_user = local_user(m.to);
      if (rec.to_user > 0) {
        rec.flags = kRecordPrivate;
        store = kEmailStore;
      } else {
        ++unlinked;
      }
    }
    if (store.empty() || db_append(store, rec, m.text) < 0) {
      dup_forget(dups, hash);
      return 0;
    }
    dup_record(dups, hash);
    if (store == kEmailStore) {
      ++email;
    } else {
      ++posted;
      ids.add(store, rec.message_id, rec.number);
    }
    return 0;
  });
  save_dup_list(dups);
  report(format("Imported %d message(s), %d email, %d duplicate(s), %d in unlinked conferences", posted, email,
                duplicates, unlinked));
  return posted + email;
}

}  // namespace tarq
