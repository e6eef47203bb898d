// The database statements: select a store (dbgroup, db, setemail), load or
// search its records into the current record, write records from the text
// buffer, flag, count and delete. Failures show only in the status text.

#include <algorithm>
#include <string>
#include <vector>

#include "bases/topics.h"
#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/util/dates.h"
#include "core/util/paths.h"
#include "core/util/strings.h"
#include "messages/editor/editor.h"
#include "messages/message_store.h"
#include "messages/message_view.h"
#include "scripts/script_database.h"
#include "scripts/statements.h"
#include "session/display_files.h"
#include "session/output.h"
#include "store/record_store.h"
#include "users/access_facts.h"
#include "users/user_sessions.h"

namespace tarq {

namespace {

constexpr uint32_t kPointerBits = 0x7FFFFFFF;
constexpr size_t kBasesListed = 512;

bool selected_base_valid(const ScriptSelection& d) {
  return d.base >= 0 && d.base < static_cast<int>(cfg().Bases.size());
}
bool selection_none(const ScriptSelection& d) { return !d.email && !selected_base_valid(d); }

// True when a base (or email) is selected; otherwise the status becomes OUT,
// which is what a statement on the selection leaves when there is none.
bool selected_or_out(ScriptSelection& d) {
  if (!selection_none(d)) return true;
  d.status = "OUT";
  return false;
}

std::string store_of(const ScriptSelection& d) {
  if (d.email) return "EMAIL";
  return selected_base_valid(d) ? cfg().Bases[static_cast<size_t>(d.base)].File : std::string();
}
// The base index the message rules take: -1 for the mail store.
int rules_base(const ScriptSelection& d) { return d.email ? -1 : d.base; }

std::vector<int> group_bases(const Context& c, char group) {
  std::vector<int> list = readable_bases(group, access_facts(c.user), cfg());
  if (list.size() > kBasesListed) list.resize(kBasesListed);
  return list;
}

// The caller may see the record's text: the reader's rule, where a deleted
// record still shows (a script may look at what it deleted).
bool may_see(const Context& c, const ScriptSelection& d, const BaseRecord& r) {
  BaseRecord shown = r;
  shown.flags &= ~kRecordDeleted;
  return can_see_message(c.user, rules_base(d), shown) != 0;
}

int record_number(ScriptRun& run, std::string_view argument) {
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  return a.size() ? static_cast<int>(to_int64(run.number(a[0]))) : 0;
}

int dbgroup(ScriptRun& run, std::string_view argument) {
  std::string v = run.eval(argument);
  run.s.db.group = v.empty() ? 0 : v[0];
  run.s.db.email = false;
  run.s.db.base = -1;
  return 0;
}

int db(ScriptRun& run, std::string_view argument) {
  int n = record_number(run, argument);
  std::vector<int> list = group_bases(run.c, run.s.db.group);
  run.s.db.base = n >= 1 && n <= static_cast<int>(list.size()) ? list[static_cast<size_t>(n - 1)] : -1;
  run.s.db.email = false;
  return 0;
}

int setemail(ScriptRun& run, std::string_view) {
  run.s.db.email = true;
  run.s.db.base = -1;
  return 0;
}

int buffer(ScriptRun& run, std::string_view argument) {
  std::string word = first_word_upper(argument, 15);
  std::vector<std::string>& b = run.s.buffer;
  if (word == "CLEAR") {
    b.clear();
  } else if (word == "LIST") {
    for (const std::string& line : b) put_textf(run.c, "%s\n", line.c_str());
  } else if (word == "EDIT") {
    TextLines lines = b;
    if (line_editor(run.c, lines, static_cast<int>(kBufferLines)) == 1) b = lines;
    run.waited();
  } else if (starts_with_nocase(word, "APPEND")) {
    std::string_view rest = skip_blanks(argument);
    rest = skip_blanks(rest.substr(std::min<size_t>(6, rest.size())));
    if (!rest.empty() && rest[0] == ',') rest.remove_prefix(1);
    if (b.size() < kBufferLines) b.push_back(run.eval(rest).substr(0, kBufferLineWidth));
  }
  return 0;
}

int load(ScriptRun& run, std::string_view argument) {
  ScriptSelection& d = run.s.db;
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  if (!selected_or_out(d)) return 0;
  int n = a.size() ? static_cast<int>(to_int64(run.number(a[0]))) : 0;
  std::string store = store_of(d);
  BaseRecord r;
  if (db_read(store, n, r) != 0) {
    d.status = "OUT";
    return 0;
  }
  d.current = r;
  d.position = n;
  if (r.flags & kRecordDeleted) {
    d.status = "DEL";
  } else if (!may_see(run.c, d, r)) {
    d.status = "PRI";
  } else {
    d.status = "OK";
    bool quiet = a.size() > 1 && equals_nocase(a[1], "/Q");
    if (!quiet) {
      uint32_t word = db_pointer_get(store, run.c.user.number);
      if (static_cast<int64_t>(word & kPointerBits) < n)
        db_pointer_set(store, run.c.user.number, (word & ~kPointerBits) | (static_cast<uint32_t>(n) & kPointerBits));
    }
  }
  return 0;
}

bool search_match(const Context& c, int mode, const BaseRecord& r, const std::string& text) {
  switch (mode) {
    case 1: return r.to_user == c.user.number || (!r.to_name.empty() && equals_nocase(r.to_name, c.user.handle));
    case 2: return r.from_user == c.user.number;
    case 3: return find_nocase(r.title, text) != std::string_view::npos;
    case 4: return !r.file_name.empty() && wildcard_match(text, r.file_name);
    case 5: return equals_nocase(r.file_name, text);
    default: return false;
  }
}

int search(ScriptRun& run, std::string_view argument) {
  ScriptSelection& d = run.s.db;
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  d.status = "OUT";
  if (selection_none(d) || a.size() < 2) return 0;
  int from = std::max(1, static_cast<int>(to_int64(run.number(a[0]))));
  int mode = static_cast<int>(to_int64(run.number(a[1])));
  std::string text = a.size() > 2 ? run.eval(a[2]) : std::string();
  std::string store = store_of(d);
  int count = db_count(store);
  for (int i = from; i <= count; ++i) {
    BaseRecord r;
    if (db_read(store, i, r) != 0 || (r.flags & kRecordDeleted)) continue;
    // What the caller may not see is not searched either: a title or a
    // file name would tell about a private message.
    if (!may_see(run.c, d, r)) continue;
    if (!search_match(run.c, mode, r, text)) continue;
    d.current = r;
    d.position = i;
    d.status = std::to_string(i);
    break;
  }
  return 0;
}

int save(ScriptRun& run, std::string_view argument) {
  ScriptSelection& d = run.s.db;
  if (!selected_or_out(d)) return 0;
  // Writing needs the base's write right, as posting does.
  if (!d.email && !can_write_base(d.base, access_facts(run.c.user))) {
    d.status = "OUT";
    return 0;
  }
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  auto arg = [&](size_t i) { return i < a.size() ? run.eval(a[i]) : std::string(); };
  BaseRecord r;
  r.to_name = cut(arg(0), kNameWidth);
  r.to_user = static_cast<int32_t>(std::clamp<int64_t>(to_int64(numeric_value(arg(1))), INT32_MIN, INT32_MAX));
  r.target_base = cut(arg(2), kNameWidth);
  r.script_value = static_cast<int32_t>(std::clamp<int64_t>(to_int64(numeric_value(arg(3))), INT32_MIN, INT32_MAX));
  r.title = cut(arg(4), kTitleWidth);
  r.file_size = static_cast<uint32_t>(std::clamp<int64_t>(to_int64(numeric_value(arg(5))), 0, UINT32_MAX));
  r.file_name = cut(arg(6), kRecordFileNameWidth);
  r.from_name = run.c.user.handle;
  r.from_user = run.c.user.number;
  r.posted = now_seconds();
  if (d.email) r.flags |= kRecordPrivate;
  std::string body = run.s.buffer.empty() ? std::string() : join_lines(run.s.buffer);
  if (db_append(store_of(d), r, body) < 0) return 0;
  if (d.email && r.to_user > 0) {
    int channel = find_user_channel(r.to_user);
    if (channel >= 0)
      post_message(channel, kMessageNotice, 0, "\0036You have new email from %s.\0030", run.c.user.handle.c_str());
  }
  return 0;
}

int displaymsg(ScriptRun& run, std::string_view) {
  ScriptSelection& d = run.s.db;
  if (!selected_or_out(d)) return 0;
  if (!may_see(run.c, d, d.current)) return 0;
  show_message_header(run.c, rules_base(d), d.position, d.current, true);
  return 0;
}

// Reads record n of the selection for a statement that changes or shows it;
// false (status OUT when nothing is selected) when it cannot.
bool read_record(ScriptRun& run, std::string_view argument, int& n, BaseRecord& r) {
  ScriptSelection& d = run.s.db;
  if (!selected_or_out(d)) return false;
  n = record_number(run, argument);
  return db_read(store_of(d), n, r) == 0;
}

int displaytext(ScriptRun& run, std::string_view argument) {
  int n = 0;
  BaseRecord r;
  if (!read_record(run, argument, n, r)) return 0;
  if (!may_see(run.c, run.s.db, r)) return 0;
  std::string body = db_body(store_of(run.s.db), r);
  if (!body.empty()) display_text(run.c, body, false);
  return 0;
}

int qs(ScriptRun& run, std::string_view argument) {
  ScriptSelection& d = run.s.db;
  if (!selected_or_out(d)) return 0;
  int n = record_number(run, argument);
  uint32_t word = db_pointer_get(store_of(d), run.c.user.number);
  db_pointer_set(store_of(d), run.c.user.number, (word & ~kPointerBits) | (static_cast<uint32_t>(std::max(n, 0)) & kPointerBits));
  return 0;
}

// del, dbflag and addcount change only records the caller may see.
int del(ScriptRun& run, std::string_view argument) {
  int n = 0;
  BaseRecord r;
  if (!read_record(run, argument, n, r) || !may_see(run.c, run.s.db, r)) return 0;
  r.flags |= kRecordDeleted;
  db_write(store_of(run.s.db), n, r);
  return 0;
}

int dbflag(ScriptRun& run, std::string_view argument) {
  int n = 0;
  BaseRecord r;
  if (!read_record(run, argument, n, r) || !may_see(run.c, run.s.db, r)) return 0;
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  std::string v = a.size() > 1 ? run.eval(a[1]) : std::string();
  bool on = equals_nocase(v, "ON") || (is_number(v) && numeric_value(v) != 0);
  if (on) r.flags |= kRecordScriptFlag;
  else r.flags &= ~kRecordScriptFlag;
  db_write(store_of(run.s.db), n, r);
  return 0;
}

int addcount(ScriptRun& run, std::string_view argument) {
  int n = 0;
  BaseRecord r;
  if (!read_record(run, argument, n, r) || !may_see(run.c, run.s.db, r)) return 0;
  r.counter += 1;
  db_write(store_of(run.s.db), n, r);
  return 0;
}

constexpr StatementRow kDatabaseStatements[] = {
    {"DBGROUP", dbgroup}, {"DB", db},     {"SETEMAIL", setemail},       {"BUFFER", buffer},
    {"LOAD", load},       {"SEARCH", search}, {"SAVE", save},           {"DISPLAYMSG", displaymsg},
    {"DISPLAYTEXT", displaytext}, {"QS", qs}, {"DEL", del},            {"DBFLAG", dbflag},
    {"ADDCOUNT", addcount},
};

}  // namespace

std::span<const StatementRow> database_statements() { return kDatabaseStatements; }

std::string database_variable(Context& c, ScriptState& s, int n) {
  const Config& conf = cfg();
  const ScriptSelection& d = s.db;
  switch (n) {
    case 90: return d.group ? std::string(1, d.group) : std::string();
    case 91: {
      const TopicGroup* t = find_topic(d.group, conf);
      return t ? t->Description : std::string();
    }
    case 92: return std::to_string(group_bases(c, d.group).size());
    case 93: {
      std::vector<int> list = group_bases(c, d.group);
      auto it = std::find(list.begin(), list.end(), d.base);
      return it == list.end() || d.email ? "0" : std::to_string(it - list.begin() + 1);
    }
    case 94: return d.email ? "Email" : (selected_base_valid(d) ? conf.Bases[static_cast<size_t>(d.base)].Name : "");
    case 95: return selection_none(d) ? "0" : std::to_string(db_count(store_of(d)));
    case 96: return selection_none(d) ? "0" : std::to_string(db_pointer_get(store_of(d), c.user.number) & kPointerBits);
    case 97: return store_of(d);
    case 98: return d.email ? conf.Upload : (selected_base_valid(d) ? conf.Bases[static_cast<size_t>(d.base)].Path : "");
    case 99: return !d.email && selected_base_valid(d) ? std::to_string(conf.Bases[static_cast<size_t>(d.base)].MaxEntries) : "0";
    default: break;
  }
  const BaseRecord& r = d.current;
  // The current record shows only what the caller may read.
  if (r.number == 0 && r.posted == 0 && r.title.empty()) return {};
  if (selection_none(d) || !may_see(c, d, r)) return {};
  switch (n) {
    case 100: return r.title;
    case 101: return r.from_name;
    case 102: return std::to_string(r.from_user);
    case 103: return r.origin;
    case 104: return std::to_string(r.network);
    case 105: return r.to_name;
    case 106: return std::to_string(r.to_user);
    case 107: return r.target_base;
    case 108: return std::to_string(r.script_value);
    case 109: return date_long(r.posted);
    case 110: return std::to_string(r.counter);
    case 111: return r.file_name;
    case 112: return std::to_string(r.file_size);
    case 113: {
      if (r.file_name.empty()) return {};
      return join_path(database_variable(c, s, 98), r.file_name);
    }
    case 114: return std::to_string(r.body_offset);
    case 115: return std::to_string(static_cast<uint32_t>(r.body_length));
    case 116: return std::to_string(r.posted);
    case 117: return (r.flags & kRecordScriptFlag) ? "1" : "0";
    default: return {};
  }
}

}  // namespace tarq
