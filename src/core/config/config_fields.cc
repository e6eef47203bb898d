#include "core/config/config_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

using K = FieldKind;

template <class T, class M>
FieldDesc<T> field(const char* key, M T::*m, K kind, size_t width, std::string def,
                   unsigned flags = 0, const WordTable* words = nullptr) {
  FieldDesc<T> f;
  f.key = key;
  f.kind = kind;
  f.width = width;
  f.def = std::move(def);
  f.flags = flags;
  f.words = words;
  f.label = key;
  f.ref = [m](T& t) -> FieldRef { return &(t.*m); };
  return f;
}

// A field reached through an accessor (array elements, nested records).
template <class T>
FieldDesc<T> custom(std::string key, K kind, size_t width, std::string def,
                    std::function<FieldRef(T&)> ref, unsigned flags = 0) {
  FieldDesc<T> f;
  f.key = key;
  f.label = std::move(key);
  f.kind = kind;
  f.width = width;
  f.def = std::move(def);
  f.flags = flags;
  f.ref = std::move(ref);
  return f;
}

template <class T>
FieldDesc<T> text(const char* key, std::string T::*m, size_t width, const char* def = "",
                  unsigned flags = 0) {
  return field(key, m, K::Text, width, def, flags);
}
template <class T>
FieldDesc<T> num(const char* key, int T::*m, int def, unsigned flags = 0) {
  return field(key, m, K::Int, 0, std::to_string(def), flags);
}
template <class T>
FieldDesc<T> chr(const char* key, char T::*m, const char* def, unsigned flags = 0) {
  return field(key, m, K::Char, 0, def, flags);
}
template <class T, class M>
FieldDesc<T> coded(const char* key, M T::*m, const WordTable& words, const char* def) {
  return field(key, m, K::Coded, 0, def, 0, &words);
}
template <class T>
FieldDesc<T> path(const char* key, std::string T::*m, const char* def = "", unsigned flags = 0) {
  return field(key, m, K::Path, kMaxPath + 1, def, flags);
}
template <class T>
FieldDesc<T> with_comment(FieldDesc<T> f, const char* comment) {
  f.comment_before = comment;
  return f;
}

const WordTable kTopicType{{{'M', "Message", "M"}, {'F', "File", "F"}, {'O', "Other", ""}}, 'O'};
const WordTable kNameUsed{{{0, "Handle", ""}, {1, "RealName", "R"}, {2, "Anonymous", "A"}}, 0};
// "DOS" needs all three letters: "Door32" also begins with "DO".
const WordTable kIOMode{{{0, "Door32", ""}, {1, "Stdio", "S"}, {2, "DOS", "DOS"}}, 0};
const WordTable kDropFiles{{{0, "Main", ""}, {1, "Node", "N"}}, 0};
const WordTable kStyle{{{0, "Skelmir", ""}, {1, "Zentrix", "Z"}}, 0};
const WordTable kTransport{{{0, "FTP", ""}, {1, "Folder", "FO"}}, 0};

constexpr char kHeartCodeNames[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr std::array<HeartColor, kHeartColorCount> kDefaultHearts = {{
    {0, 7, 0}, {1, 6, 0}, {1, 3, 0}, {0, 5, 0}, {1, 7, 4}, {1, 2, 0}, {1, 1, 0}, {1, 4, 0},
    {0, 3, 0}, {0, 6, 0},                                                  // 0-9
    {0, 2, 0}, {1, 5, 0}, {1, 7, 1}, {1, 3, 1}, {1, 6, 1}, {0, 7, 1},  // A-F
    {0, 4, 2}, {0, 1, 3}, {0, 4, 3}, {1, 3, 4}, {0, 6, 4}, {0, 7, 4},  // G-L
    {1, 7, 5}, {0, 0, 6}, {0, 0, 7}, {0, 1, 7}, {0, 4, 7}, {1, 7, 7},  // M-R
    {1, 1, 7}, {1, 4, 7}, {1, 7, 0}, {0, 0, 1}, {0, 0, 4}, {0, 0, 5},  // S-X
    {1, 7, 2}, {1, 7, 6},                                              // Y-Z
}};

std::vector<SectionDesc<Config>> build_config_sections() {
  using C = Config;
  std::vector<SectionDesc<C>> s;
  FieldDesc<C> log_limit = num("LogLimitKB", &C::LogLimitKB, 1024);
  log_limit.min = 16;
  log_limit.max = 1048576;
  s.push_back({"Main", nullptr, {
      text("BBSName", &C::BBSName, 61, "Tarquell BBS"),
      text("SysOp", &C::SysOp, 41, "SysOp"),
      text("TimeZone", &C::TimeZone, 21, "EST (-0500)"),
      text("NewUserPassword", &C::NewUserPassword, 21, "", kFieldSecret),
      text("SystemPassword", &C::SystemPassword, 21, "", kFieldSecret),
      text("PhoneFormat", &C::PhoneFormat, 21, "###-###-####"),
      text("QWKName", &C::QWKName, 9, "TARQ"),
      num("AllowHandles", &C::AllowHandles, 1),
      num("ForceFeedback", &C::ForceFeedback, 0),
      num("AutoCheckPolls", &C::AutoCheckPolls, 1),
      num("SecureUploads", &C::SecureUploads, 0),
      num("AllowRemoteSysop", &C::AllowRemoteSysop, 1),
      num("LogDetail", &C::LogDetail, 0),
      log_limit,
      num("IgnoreExtensions", &C::IgnoreExtensions, 0),
      num("RequireFilenameEntry", &C::RequireFilenameEntry, 0),
      num("InverseBar", &C::InverseBar, 1),
      num("SysopAvailable", &C::SysopAvailable, 1),
      num("NewUserEmail", &C::NewUserEmail, 1),
      num("AnsiBeforeMnu", &C::AnsiBeforeMnu, 1),
  }});
  s.push_back({"NewUser", "; 1 = new users may leave the field blank, 0 = it must be filled in", {
      num("AddressOptional", &C::AddressOptional, 1),
      num("CityOptional", &C::CityOptional, 1),
      num("StateOptional", &C::StateOptional, 1),
      num("PhoneOptional", &C::PhoneOptional, 1),
  }});
  s.push_back({"Security", nullptr, {
      num("Autopost", &C::Autopost, 10),
      num("EmailOthers", &C::EmailOthers, 10),
      num("EmailSysopAttach", &C::EmailSysopAttach, 10),
      num("EmailOtherAttach", &C::EmailOtherAttach, 50),
      num("MultiMail", &C::MultiMail, 50),
      num("CarbonCopy", &C::CarbonCopy, 50),
      num("NewUserSL", &C::NewUserSL, 10),
      num("NewUserTime", &C::NewUserTime, 60),
      num("NewUserCredits", &C::NewUserCredits, 0),
      num("AutoSysopSL", &C::AutoSysopSL, 0),
      num("AutoSysopTime", &C::AutoSysopTime, 90),
      num("CostPerMinute", &C::CostPerMinute, 0),
      num("CostPerDownloadKB", &C::CostPerDownloadKB, 0),
      num("CreditsPerPost", &C::CreditsPerPost, 0),
      num("CreditsPerUploadKB", &C::CreditsPerUploadKB, 0),
      num("InactivityTimeout", &C::InactivityTimeout, 600),
      num("BlankWFC", &C::BlankWFC, 0),
      num("ReserveKB", &C::ReserveKB, 10240),
      num("MaxUploadKB", &C::MaxUploadKB, 1048576),
      field("Ratio", &C::Ratio, K::Real, 0, "0"),
      num("MailHoldDays", &C::MailHoldDays, 90),
      num("MaxTimeBank", &C::MaxTimeBank, 120),
      num("QWKLimit", &C::QWKLimit, 500),
  }});
  FieldDesc<C> nodes = num("Nodes", &C::Nodes, 4);
  nodes.min = 1;
  nodes.max = 64;
  s.push_back({"Telnet", nullptr, {
      num("Port", &C::Port, 23),
      nodes,
      num("MaxPerIP", &C::MaxPerIP, 2),
      text("Bind", &C::Bind, 48),
      text("NetLowTime", &C::NetLowTime, 6, "00:00"),
      text("NetHighTime", &C::NetHighTime, 6, "00:00"),
      num("LogonTimeout", &C::LogonTimeout, 300),
  }});
  s.push_back({"Paths", nullptr, {
      path("Main", &C::Main, "."),
      path("Scripts", &C::Scripts, "V"),
      path("Data", &C::Data, "DATA"),
      path("Text", &C::Text, "TXT"),
      path("Temp", &C::Temp, "TEMP"),
      path("Database", &C::Database, "DB"),
      path("Upload", &C::Upload, "SYSOP"),
      path("Doors", &C::Doors, "DOORS"),
  }});
  s.push_back({"FTP", "; Port=0 disables the FTP server (QWK packets for users and QWKnet nodes)", {
      custom<C>("Port", K::Int, 0, "0", [](C& c) -> FieldRef { return &c.FTP.Port; }),
      custom<C>("PassiveAddress", K::Text, 48, "", [](C& c) -> FieldRef { return &c.FTP.PassiveAddress; }),
      custom<C>("PassivePortLow", K::Int, 0, "0", [](C& c) -> FieldRef { return &c.FTP.PassivePortLow; }),
      custom<C>("PassivePortHigh", K::Int, 0, "0", [](C& c) -> FieldRef { return &c.FTP.PassivePortHigh; }),
      custom<C>("MaxConnections", K::Int, 0, "32", [](C& c) -> FieldRef { return &c.FTP.MaxConnections; }),
      custom<C>("MaxPerIP", K::Int, 0, "8", [](C& c) -> FieldRef { return &c.FTP.MaxPerIP; }),
      custom<C>("IdleTimeout", K::Int, 0, "300", [](C& c) -> FieldRef { return &c.FTP.IdleTimeout; }),
  }});
  s.push_back({"SSH", "; Port=0 disables the SSH listener; LoginNames: user names (besides NEW) that reach the Login: prompt", {
      custom<C>("Port", K::Int, 0, "0", [](C& c) -> FieldRef { return &c.SSH.Port; }),
      custom<C>("LoginNames", K::Text, 80, "", [](C& c) -> FieldRef { return &c.SSH.LoginNames; }),
      custom<C>("AuthTimeout", K::Int, 0, "60", [](C& c) -> FieldRef { return &c.SSH.AuthTimeout; }),
  }});
  s.push_back({"Web", "; Port=0 disables the web terminal; Host lists the names the page is reached by", {
      custom<C>("Port", K::Int, 0, "0", [](C& c) -> FieldRef { return &c.Web.Port; }),
      custom<C>("Bind", K::Text, 48, "127.0.0.1", [](C& c) -> FieldRef { return &c.Web.Bind; }),
      custom<C>("Host", K::Text, 128, "", [](C& c) -> FieldRef { return &c.Web.Host; }),
      custom<C>("MaxPerIP", K::Int, 0, "8", [](C& c) -> FieldRef { return &c.Web.MaxPerIP; }),
      custom<C>("RequestTimeout", K::Int, 0, "10", [](C& c) -> FieldRef { return &c.Web.RequestTimeout; }),
      custom<C>("Certificate", K::Path, kMaxPath + 1, "", [](C& c) -> FieldRef { return &c.Web.Certificate; }),
      custom<C>("Key", K::Path, kMaxPath + 1, "", [](C& c) -> FieldRef { return &c.Web.Key; }),
      custom<C>("Page", K::Path, kMaxPath + 1, "", [](C& c) -> FieldRef { return &c.Web.Page; }),
  }});

  SectionDesc<C> qv{"QuickValidate", nullptr, {}};
  for (size_t i = 0; i < kQuickValidateCount; ++i) {
    qv.fields.push_back(custom<C>("SL" + std::to_string(i), K::Int, 0, std::to_string(10 + 20 * i),
                                  [i](C& c) -> FieldRef { return &c.QuickValidate[i].SL; }));
    qv.fields.push_back(custom<C>("Time" + std::to_string(i), K::Int, 0, std::to_string(60 + 10 * i),
                                  [i](C& c) -> FieldRef { return &c.QuickValidate[i].Time; }));
  }
  s.push_back(std::move(qv));

  SectionDesc<C> wfc{"WFCKeys", nullptr, {}};
  for (size_t i = 0; i < kWfcKeyCount; ++i) {
    wfc.fields.push_back(custom<C>("F" + std::to_string(i + 1), K::Text, kMaxPath + 1, "",
                                   [i](C& c) -> FieldRef { return &c.WFCKeys[i]; }));
  }
  s.push_back(std::move(wfc));

  SectionDesc<C> hearts{"HeartCodes", "; bold,foreground,background (ANSI colour numbers 0-7)", {}};
  for (size_t i = 0; i < kHeartColorCount; ++i) {
    const HeartColor& h = kDefaultHearts[i];
    std::string def = std::to_string(h.bold) + "," + std::to_string(h.fg) + "," + std::to_string(h.bg);
    hearts.fields.push_back(custom<C>(std::string("Code") + kHeartCodeNames[i], K::Color, 0, def,
                                      [i](C& c) -> FieldRef { return &c.HeartCodes[i]; }));
  }
  s.push_back(std::move(hearts));
  return s;
}

template <class T>
void apply_defaults(const SectionDesc<T>& s, T& e) {
  for (const FieldDesc<T>& f : s.fields) field_apply(f, e, f.def);
}

void finish_protocol(ProtocolDef& p) {
  p.Internal = equals_nocase(p.Command, "internal") ? p.Key : 0;
}

}  // namespace

const std::vector<SectionDesc<Config>>& config_sections() {
  static const std::vector<SectionDesc<Config>> sections = build_config_sections();
  return sections;
}

const SectionDesc<Config>* find_config_section(std::string_view name) {
  for (const auto& s : config_sections())
    if (equals_nocase(s.name, name)) return &s;
  return nullptr;
}

const TableDesc<TopicGroup>& topic_table() {
  using T = TopicGroup;
  static const TableDesc<T> t{{"Topic", nullptr, {
      chr("ID", &T::ID, "", kFieldRequired),
      coded("Type", &T::Type, kTopicType, "M"),
      text("Description", &T::Description, 65),
  }}, kMaxTopics, &Config::Topics, nullptr, nullptr};
  return t;
}

const TableDesc<BaseDef>& base_table() {
  using T = BaseDef;
  static const TableDesc<T> t{{"Base", nullptr, {
      text("File", &T::File, 9, "", kFieldUpper | kFieldRequired),
      path("Path", &T::Path),
      text("Name", &T::Name, 65, "", kFieldNameOfRequired),
      chr("Group", &T::Group, "A"),
      num("Private", &T::Private, 0),
      num("MaxEntries", &T::MaxEntries, 0),
      num("ReadSL", &T::ReadSL, 1),
      num("WriteSL", &T::WriteSL, 10),
      chr("AccessFlag", &T::AccessFlag, "", kFieldUpper),
      num("AgeLimit", &T::AgeLimit, 0),
      text("Tagline", &T::Tagline, 64),
      num("RandomTitles", &T::RandomTitles, 0),
      coded("NameUsed", &T::NameUsed, kNameUsed, "Handle"),
      num("QWK", &T::QWK, 0),
      num("CoSysop", &T::CoSysop, 0),
      text("Networks", &T::Networks, 128),
  }}, kMaxBases, &Config::Bases, nullptr, nullptr};
  return t;
}

const TableDesc<DoorDef>& door_table() {
  using T = DoorDef;
  static const TableDesc<T> t{{"Door", nullptr, {
      text("Name", &T::Name, 41),
      text("Command", &T::Command, kMaxPath + 1, "", kFieldRequired),
      num("SL", &T::SL, 10),
      chr("AccessFlag", &T::AccessFlag, "", kFieldUpper),
      num("Credits", &T::Credits, 0),
      num("SingleUser", &T::SingleUser, 0),
      with_comment(coded("IOMode", &T::IOMode, kIOMode, "Door32"),
                   "; IOMode: Door32 (32-bit socket door), Stdio, or DOS (16-bit FOSSIL/COM1 door)"),
      coded("DropFiles", &T::DropFiles, kDropFiles, "Main"),
      text("StartDir", &T::StartDir, kMaxPath + 1, "", kFieldNative),
  }}, kMaxDoors, &Config::DoorDefs, nullptr, nullptr};
  return t;
}

const TableDesc<EventDef>& event_table() {
  using T = EventDef;
  static const TableDesc<T> t{{"Event", nullptr, {
      text("Time", &T::Time, 6, "00:00"),
      text("Command", &T::Command, kMaxPath + 1, "", kFieldRequired),
  }}, kMaxEvents, &Config::Events, nullptr, nullptr};
  return t;
}

namespace {
SectionDesc<ProtocolDef> protocol_section(const char* name) {
  using T = ProtocolDef;
  return {name, nullptr, {
      chr("Key", &T::Key, "?", kFieldUpper),
      text("Name", &T::Name, 41),
      text("Command", &T::Command, kMaxPath + 1, "internal"),
      num("Batch", &T::Batch, 0),
  }};
}
}  // namespace

const TableDesc<ProtocolDef>& dlproto_table() {
  static const TableDesc<ProtocolDef> t{protocol_section("DLProto"), kMaxProtocols,
                                        &Config::DLProtocols, nullptr, finish_protocol};
  return t;
}

const TableDesc<ProtocolDef>& ulproto_table() {
  static const TableDesc<ProtocolDef> t{protocol_section("ULProto"), kMaxProtocols,
                                        &Config::ULProtocols, nullptr, finish_protocol};
  return t;
}

const TableDesc<TextSectionDef>& text_section_table() {
  using T = TextSectionDef;
  static const TableDesc<T> t{{"Text", nullptr, {
      text("Name", &T::Name, 65),
      path("Path", &T::Path, "", kFieldRequired),
      num("SL", &T::SL, 1),
  }}, kMaxTextSections, &Config::TextSections, nullptr, nullptr};
  return t;
}

const TableDesc<PollDef>& poll_table() {
  using T = PollDef;
  static const TableDesc<T> t = [] {
    TableDesc<T> d{{"Poll", nullptr, {
        text("Question", &T::Question, 81, "", kFieldRequired),
        num("SL", &T::SL, 1),
    }}, kMaxPolls, &Config::Polls, [](T& p) -> int& { return p.AnswerCount; }, nullptr};
    for (size_t i = 0; i < kMaxPollAnswers; ++i) {
      d.section.fields.push_back(custom<T>("Answer" + std::to_string(i + 1), K::Text, 61, "",
                                           [i](T& p) -> FieldRef { return &p.Answer[i]; },
                                           kFieldSequence));
    }
    return d;
  }();
  return t;
}

const TableDesc<FeedbackDef>& feedback_table() {
  using T = FeedbackDef;
  static const TableDesc<T> t{{"Feedback", nullptr, {
      text("Name", &T::Name, 41, "", kFieldRequired),
      num("User", &T::User, 1),
  }}, kMaxFeedback, &Config::FeedbackTargets, nullptr, nullptr};
  return t;
}

const TableDesc<NetworkDef>& network_table() {
  using T = NetworkDef;
  static const TableDesc<T> t{{"Network", nullptr, {
      text("Name", &T::Name, 21, "", kFieldUpper | kFieldRequired),
      coded("Style", &T::Style, kStyle, "Skelmir"),
      num("Enabled", &T::Enabled, 1),
      num("NetworkID", &T::NetworkID, 0),
      text("HubID", &T::HubID, 9, "", kFieldUpper),
      coded("Transport", &T::Transport, kTransport, "FTP"),
      text("Host", &T::Host, 81),
      num("Port", &T::Port, 21),
      text("User", &T::User, 41),
      text("Password", &T::Password, 41, "", kFieldSecret),
      num("Passive", &T::Passive, 1),
      text("RemoteDir", &T::RemoteDir, 81),
      path("Inbound", &T::Inbound),
      path("Outbound", &T::Outbound),
      num("DummyUser", &T::DummyUser, 0),
      num("PollMinutes", &T::PollMinutes, 0),
      text("Tagline", &T::Tagline, 81),
      num("Timeout", &T::Timeout, 60),
  }}, kMaxNetworks, &Config::Networks, nullptr, nullptr};
  return t;
}

const std::array<HeartColor, kHeartColorCount>& default_heart_colors() { return kDefaultHearts; }

void set_entry_defaults(TopicGroup& e) { e = {}; apply_defaults(topic_table().section, e); }
void set_entry_defaults(BaseDef& e) { e = {}; apply_defaults(base_table().section, e); }
void set_entry_defaults(DoorDef& e) { e = {}; apply_defaults(door_table().section, e); }
void set_entry_defaults(EventDef& e) { e = {}; apply_defaults(event_table().section, e); }
void set_entry_defaults(ProtocolDef& e) {
  e = {};
  apply_defaults(dlproto_table().section, e);
  finish_protocol(e);
}
void set_entry_defaults(TextSectionDef& e) { e = {}; apply_defaults(text_section_table().section, e); }
void set_entry_defaults(PollDef& e) { e = {}; apply_defaults(poll_table().section, e); }
void set_entry_defaults(FeedbackDef& e) { e = {}; apply_defaults(feedback_table().section, e); }
void set_entry_defaults(NetworkDef& e) { e = {}; apply_defaults(network_table().section, e); }

std::string resolve_config_path(std::string_view value) {
  if (value == "." || value == "./") return program_dir();
  return join_path(program_dir(), value);
}

namespace {

// A value as a one-line, NUL-terminated field holds it: cut at the first
// NUL or line break (a lone CR is a break to other readers of the file).
std::string_view one_line(std::string_view s) {
  size_t z = s.find_first_of(std::string_view("\r\n\0", 3));
  return z == std::string_view::npos ? s : s.substr(0, z);
}

// Cut to the field, without the trailing blanks a reload would drop anyway.
std::string fit(std::string_view s, size_t width) {
  std::string v = cut(s, width);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return v;
}

// native_path until nothing changes, so that "C:D:\x" and its saved form agree.
std::string native_fixed(std::string_view s) {
  std::string v(s);
  for (;;) {
    std::string n = native_path(v);
    if (n == v) return v;
    v = std::move(n);
  }
}

// Decimal real: optional blanks and sign, digits, fraction, exponent.
// Anything else (including inf and nan) gives 0.
double parse_real(std::string_view s) {
  s = skip_blanks(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return 0;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

// Exactly three integers 0-255 separated by commas (blanks allowed around them).
bool parse_color(std::string_view s, HeartColor& out) {
  int v[3];
  for (int i = 0; i < 3; ++i) {
    s = skip_blanks(s);
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9' && n < 4) ++n;
    if (n == 0 || n > 3) return false;
    v[i] = parse_int(s.substr(0, n));
    if (v[i] > 255) return false;
    s = skip_blanks(s.substr(n));
    if (i < 2) {
      if (s.empty() || s[0] != ',') return false;
      s.remove_prefix(1);
    }
  }
  if (!s.empty()) return false;
  out = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
  return true;
}

int read_coded(const WordTable& words, std::string_view s) {
  for (const CodeWord& w : words.words)
    if (*w.prefix && starts_with_nocase(s, w.prefix)) return w.value;
  return words.fallback;
}

}  // namespace

void field_apply(FieldKind kind, size_t width, unsigned flags, const WordTable* words, int min,
                 int max, const FieldRef& ref, std::string_view text) {
  switch (kind) {
    case K::Text: {
      std::string_view line = one_line(text);
      std::string v = fit((flags & kFieldNative) ? native_fixed(line) : std::string(line), width);
      if (flags & kFieldUpper) v = to_upper(v);
      *std::get<std::string*>(ref) = std::move(v);
      break;
    }
    case K::Path: {
      std::string v = native_fixed(one_line(text));
      if (!v.empty()) *std::get<std::string*>(ref) = fit(resolve_config_path(v), width);
      break;
    }
    case K::Int: {
      if (text.empty()) break;
      int v;
      if (equals_nocase(text, "yes") || equals_nocase(text, "on") || equals_nocase(text, "true"))
        v = 1;
      else if (equals_nocase(text, "no") || equals_nocase(text, "off") || equals_nocase(text, "false"))
        v = 0;
      else
        v = parse_int(text);
      if (min < max) v = std::clamp(v, min, max);
      *std::get<int*>(ref) = v;
      break;
    }
    case K::Real: {
      // Kept at the precision the file holds (%g), so a reload gives the same value.
      double v = parse_real(text);
      std::string t = field_text(kind, width, words, FieldRef(&v));
      std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
      *std::get<double*>(ref) = v;
      break;
    }
    case K::Char: {
      std::string_view line = one_line(text);
      char c = line.empty() ? 0 : line[0];
      if (flags & kFieldUpper) c = upper_char(c);
      *std::get<char*>(ref) = c;
      break;
    }
    case K::Coded: {
      int v = read_coded(*words, text);
      if (auto* p = std::get_if<int*>(&ref)) **p = v;
      else *std::get<char*>(ref) = static_cast<char>(v);
      break;
    }
    case K::Color: {
      HeartColor h;
      if (parse_color(text, h)) *std::get<HeartColor*>(ref) = h;
      break;
    }
  }
}

std::string field_text(FieldKind kind, size_t width, const WordTable* words, const FieldRef& ref) {
  switch (kind) {
    case K::Text:
      return fit(one_line(*std::get<std::string*>(ref)), width);
    case K::Path: {
      const std::string& p = *std::get<std::string*>(ref);
      if (p.empty()) return {};
      // Only a path really under the program directory is made relative: on
      // this system "/BBS/x" and "/bbs/x" are different folders.
      const std::string& dir = program_dir();
      bool under = !dir.empty() && p.compare(0, dir.size(), dir) == 0 &&
                   (p.size() == dir.size() || p[dir.size()] == '/');
      return fit(one_line(under ? relative_path(p, dir) : std::string_view(p)), width);
    }
    case K::Int:
      return std::to_string(*std::get<int*>(ref));
    case K::Real: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, *std::get<double*>(ref), std::chars_format::general, 6);
      return std::string(buf, r.ptr);
    }
    case K::Char: {
      char c = *std::get<char*>(ref);
      return std::string(1, (c == 0 || c == '\r' || c == '\n') ? ' ' : c);
    }
    case K::Coded: {
      int v = 0;
      if (auto* p = std::get_if<int*>(&ref)) v = **p;
      else v = *std::get<char*>(ref);
      const char* fallback = "";
      for (const CodeWord& w : words->words) {
        if (w.value == v) return w.word;
        if (w.value == words->fallback) fallback = w.word;
      }
      return fallback;
    }
    case K::Color: {
      const HeartColor& h = *std::get<HeartColor*>(ref);
      return std::to_string(h.bold) + "," + std::to_string(h.fg) + "," + std::to_string(h.bg);
    }
  }
  return {};
}

}  // namespace tarq
