#include "core/config/config.h"

#include <atomic>
#include <mutex>

#include "core/config/config_fields.h"
#include "core/config/ini.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "core/version.h"

namespace tarq {

namespace {

std::string g_program_dir;

// Built-in tables installed by the defaults.
struct DefaultBase {
  const char* file;
  const char* name;
  char group;
  int max_entries;
  const char* path;  // under the program directory, or "" for none
};
constexpr DefaultBase kDefaultBases[] = {
    {"GENERAL", "General", 'A', 500, ""},
    {"MISC", "Miscellaneous", 'F', 0, "FILES/MISC"},
};

struct DefaultProtocol {
  char key;
  const char* name;
  int batch;
  bool upload;  // also offered for uploads
};
constexpr DefaultProtocol kDefaultProtocols[] = {
    {'X', "Xmodem (CRC)", 0, true}, {'K', "Xmodem 1k", 0, true},     {'Y', "Ymodem Batch", 1, true},
    {'G', "Ymodem-G Batch", 1, false}, {'Z', "Zmodem Batch", 1, true},
};

template <class T>
void apply_section_defaults(const SectionDesc<T>& s, T& rec) {
  for (const FieldDesc<T>& f : s.fields) field_apply(f, rec, f.def);
}

bool field_empty(const FieldRef& r) {
  if (auto* s = std::get_if<std::string*>(&r)) return (*s)->empty();
  if (auto* c = std::get_if<char*>(&r)) return **c == 0;
  return false;
}

template <class T>
void load_table(const IniFile& ini, const TableDesc<T>& d, Config& c) {
  std::vector<std::string> names = ini_list_sections(ini, d.section.name + " ", d.capacity);
  if (names.empty()) return;  // no such sections: the defaults stay
  std::vector<T>& table = c.*d.table;
  table.clear();
  const FieldDesc<T>* required = nullptr;
  for (const FieldDesc<T>& f : d.section.fields)
    if (f.flags & kFieldRequired) required = &f;

  for (const std::string& name : names) {
    T e;
    set_entry_defaults(e);
    if (required) {
      if (const std::string* v = ini_find(ini, name, required->key)) field_apply(*required, e, *v);
      if (field_empty(required->ref(e))) continue;
    }
    bool sequence_open = true;
    int sequence_count = 0;
    for (const FieldDesc<T>& f : d.section.fields) {
      if (&f == required) continue;
      const std::string* v = ini_find(ini, name, f.key);
      if (f.flags & kFieldSequence) {
        // Read up to the first missing or empty one.
        if (!sequence_open || !v || v->empty()) {
          sequence_open = false;
          continue;
        }
        field_apply(f, e, *v);
        // A value that is empty once stored (only NUL bytes, say) ends the
        // list as a missing one does, so a save and a reload agree.
        if (field_empty(f.ref(e))) {
          sequence_open = false;
          continue;
        }
        ++sequence_count;
        continue;
      }
      if (!v && (f.flags & kFieldNameOfRequired) && required) {
        field_apply(f, e, field_text(*required, e));
        continue;
      }
      if (v) field_apply(f, e, *v);
    }
    if (d.sequence_count) d.sequence_count(e) = sequence_count;
    if (d.finish) d.finish(e);
    table.push_back(std::move(e));
  }
}

void write_line(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

template <class T>
void write_fields(std::string& out, const SectionDesc<T>& s, const T& rec, int sequence_count) {
  int seq = 0;
  for (const FieldDesc<T>& f : s.fields) {
    if ((f.flags & kFieldSequence) && seq++ >= sequence_count) continue;
    if (f.comment_before) write_line(out, f.comment_before);
    out.append(f.key);
    out.push_back('=');
    write_line(out, field_text(f, rec));
  }
}

void write_section(std::string& out, const SectionDesc<Config>& s, const Config& c, bool last) {
  write_line(out, "[" + s.name + "]");
  if (s.comment) write_line(out, s.comment);
  write_fields(out, s, c, 0);
  if (!last) write_line(out, "");
}

// has_defaults: the table has built-in entries that a load without its
// sections would bring back. An emptied table is then written as one section
// whose required key is empty: the reader finds the section, clears the table
// and skips the entry, so deleted entries stay deleted.
template <class T>
void write_table(std::string& out, const TableDesc<T>& d, const Config& c, bool has_defaults = false) {
  const std::vector<T>& table = c.*d.table;
  size_t n = std::min(table.size(), d.capacity);
  if (n == 0 && has_defaults) {
    for (const FieldDesc<T>& f : d.section.fields) {
      if (!(f.flags & kFieldRequired)) continue;
      write_line(out, "[" + d.section.name + " 1]");
      write_line(out, f.key + "=");
      write_line(out, "");
      break;
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    write_line(out, "[" + d.section.name + " " + std::to_string(i + 1) + "]");
    if (d.section.comment) write_line(out, d.section.comment);
    int seq = 0;
    if (d.sequence_count) seq = d.sequence_count(const_cast<T&>(table[i]));
    write_fields(out, d.section, table[i], seq);
    write_line(out, "");
  }
}

const SectionDesc<Config>& section(std::string_view name) { return *find_config_section(name); }

// The published snapshots. cfg() reads the current one without a lock; every
// snapshot ever published stays alive so references from cfg() never dangle.
std::mutex g_snap_mutex;
std::vector<std::shared_ptr<const Config>> g_snapshots;
std::atomic<const Config*> g_current{nullptr};
FileVersion g_current_source;  // guarded by g_snap_mutex

// Two editors in one process (a sysop's kconfig and another's) check and
// write one at a time, so the second sees the first one's file.
std::mutex g_save_mutex;

void publish_locked(std::shared_ptr<const Config> snap) {
  g_snapshots.push_back(snap);
  g_current.store(snap.get(), std::memory_order_release);
}

void ensure_snapshot_locked() {
  if (!g_snapshots.empty()) return;
  publish_locked(std::make_shared<Config>());
}

}  // namespace

void set_program_dir(std::string dir) {
  dir = native_path(dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  g_program_dir = std::move(dir);
}

const std::string& program_dir() { return g_program_dir; }

Config::Config() {
  Config& c = *this;
  for (const SectionDesc<Config>& s : config_sections()) apply_section_defaults(s, c);

  for (const char* id : {"AM", "FF"}) {
    TopicGroup t;
    t.ID = id[0];
    t.Type = id[1];
    t.Description = "Main";
    c.Topics.push_back(t);
  }
  for (const DefaultBase& d : kDefaultBases) {
    BaseDef b;
    set_entry_defaults(b);
    b.File = d.file;
    b.Name = d.name;
    b.Group = d.group;
    b.MaxEntries = d.max_entries;
    if (*d.path) b.Path = join_path(program_dir(), d.path);
    c.Bases.push_back(b);
  }
  EventDef e;
  e.Time = "05:00";
  e.Command = "KCLEANDB /SUPERCLEAN";
  c.Events.push_back(e);
  for (const DefaultProtocol& d : kDefaultProtocols) {
    ProtocolDef p;
    set_entry_defaults(p);
    p.Key = d.key;
    p.Internal = d.key;
    p.Name = d.name;
    p.Batch = d.batch;
    c.DLProtocols.push_back(p);
    if (d.upload) c.ULProtocols.push_back(p);
  }
}

void config_set_defaults(Config& c) { c = Config(); }

void config_load_text(Config& c, std::string_view text) {
  config_set_defaults(c);
  IniFile ini = ini_parse(text);
  for (const SectionDesc<Config>& s : config_sections())
    for (const FieldDesc<Config>& f : s.fields)
      if (const std::string* v = ini_find(ini, s.name, f.key)) field_apply(f, c, *v);
  load_table(ini, topic_table(), c);
  load_table(ini, base_table(), c);
  load_table(ini, door_table(), c);
  load_table(ini, event_table(), c);
  load_table(ini, dlproto_table(), c);
  load_table(ini, ulproto_table(), c);
  load_table(ini, text_section_table(), c);
  load_table(ini, poll_table(), c);
  load_table(ini, feedback_table(), c);
  load_table(ini, network_table(), c);
}

std::string config_path() { return join_path(program_dir(), "TARQ.INI"); }

int config_load(Config& c, FileVersion* version) {
  FileVersion read;
  std::optional<std::string> text = read_whole_file(config_path(), &read);
  if (version) *version = text ? read : FileVersion{};
  if (!text) {
    config_set_defaults(c);
    return -1;
  }
  config_load_text(c, *text);
  return 0;
}

std::string config_to_text(const Config& c) {
  std::string out;
  out.reserve(64 * 1024);
  write_line(out, format("; %s %s configuration.  Edit with TARQCFG.EXE or any text editor.",
                         kProductName, kProductVersion));
  write_line(out, "");
  for (const char* name : {"Main", "NewUser", "Security", "Telnet", "Paths"})
    write_section(out, section(name), c, false);
  write_table(out, topic_table(), c, true);
  write_table(out, base_table(), c, true);
  write_table(out, door_table(), c);
  write_section(out, section("FTP"), c, false);
  write_section(out, section("SSH"), c, false);
  write_section(out, section("Web"), c, false);
  write_table(out, network_table(), c);
  write_table(out, event_table(), c, true);
  write_table(out, dlproto_table(), c);
  write_table(out, ulproto_table(), c);
  write_table(out, text_section_table(), c);
  write_table(out, poll_table(), c);
  write_table(out, feedback_table(), c);
  write_section(out, section("QuickValidate"), c, false);
  write_section(out, section("WFCKeys"), c, false);
  write_section(out, section("HeartCodes"), c, true);
  return out;
}

int config_save(const Config& c, FileVersion* written) {
  // 0600: the file holds the new-user, system and network passwords.
  const std::string path = config_path();
  if (write_file_atomic(path, config_to_text(c), 0600) != 0) return -1;
  // The rename gave the file a new inode, so this version is ours alone.
  if (written) *written = file_version(path);
  return 0;
}

int config_save_unchanged(const Config& c, const FileVersion& base, FileVersion* written) {
  std::lock_guard<std::mutex> lock(g_save_mutex);
  if (!(file_version(config_path()) == base)) return kConfigChangedOnDisk;
  return config_save(c, written);
}

void reset_heart_colors(Config& c) { c.HeartCodes = default_heart_colors(); }

const Config& cfg() {
  if (const Config* p = g_current.load(std::memory_order_acquire)) return *p;
  std::lock_guard<std::mutex> lock(g_snap_mutex);
  ensure_snapshot_locked();
  return *g_current.load(std::memory_order_acquire);
}

std::shared_ptr<const Config> cfg_snapshot(FileVersion* source) {
  std::lock_guard<std::mutex> lock(g_snap_mutex);
  ensure_snapshot_locked();
  if (source) *source = g_current_source;
  return g_snapshots.back();
}

void config_publish(Config c) {
  auto snap = std::make_shared<const Config>(std::move(c));
  std::lock_guard<std::mutex> lock(g_snap_mutex);
  publish_locked(std::move(snap));
}

void config_publish(Config c, const FileVersion& source) {
  auto snap = std::make_shared<const Config>(std::move(c));
  std::lock_guard<std::mutex> lock(g_snap_mutex);
  publish_locked(std::move(snap));
  g_current_source = source;
}

}  // namespace tarq
