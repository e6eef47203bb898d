#include "console/config_forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/config_fields.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

using F = FormType;

template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Owner = C;
};

// The address of rec.*M (then of its .*Nested...). Rows name their field by
// member, so a misspelt field does not compile; the field's descriptor is the
// one whose reference is that address.
template <auto M, auto... Nested>
FieldRef at(typename MemberOf<decltype(M)>::Owner& rec) {
  auto& value = rec.*M;
  if constexpr (sizeof...(Nested) == 0) {
    return &value;
  } else {
    return at<Nested...>(value);
  }
}

template <class T>
struct FormRow {
  const char* label;
  FieldRef (*field)(T&);
  FormType type;
  const char* options = nullptr;
};

template <class T>
const FieldDesc<T>* descriptor_at(const SectionDesc<T>& s, T& rec, const FieldRef& where) {
  for (const FieldDesc<T>& f : s.fields)
    if (f.ref(rec) == where) return &f;
  return nullptr;
}

const FieldDesc<Config>* descriptor_at(Config& c, const FieldRef& where) {
  for (const SectionDesc<Config>& s : config_sections())
    if (const FieldDesc<Config>* f = descriptor_at(s, c, where)) return f;
  return nullptr;
}

// A field the INI tables do not describe is a mistake in the rows below; the
// editor tests build every form, so it shows there, never at a sysop's console.
template <class T>
FormField make_field(const FieldDesc<T>* f, T& rec, std::string label, FormType type,
                     const char* options = nullptr) {
  if (!f) {
    fprintf(stderr, "configuration editor: no INI field for \"%s\"\n", label.c_str());
    abort();
  }
  FormField out;
  out.label = std::move(label);
  out.type = type;
  if (options) out.options = options;
  out.ref = f->ref(rec);
  out.size = f->width;
  out.flags = f->flags;
  out.min = f->min;
  out.max = f->max;
  return out;
}

template <class T, size_t N>
std::vector<FormField> build(const SectionDesc<T>& s, T& rec, const FormRow<T> (&rows)[N]) {
  std::vector<FormField> out;
  for (const FormRow<T>& r : rows)
    out.push_back(make_field(descriptor_at(s, rec, r.field(rec)), rec, r.label, r.type, r.options));
  return out;
}

template <size_t N>
std::vector<FormField> build_config(Config& c, const FormRow<Config> (&rows)[N]) {
  std::vector<FormField> out;
  for (const FormRow<Config>& r : rows)
    out.push_back(make_field(descriptor_at(c, r.field(c)), c, r.label, r.type, r.options));
  return out;
}

using C = Config;

// Forms of the scalar settings.
constexpr FormRow<Config> kMainRows[] = {
    {"BBS Name", at<&C::BBSName>, F::Text},
    {"SysOp Name", at<&C::SysOp>, F::Text},
    {"Local Time Zone", at<&C::TimeZone>, F::Text},
    {"New User Password", at<&C::NewUserPassword>, F::Text},
    {"System Password", at<&C::SystemPassword>, F::Text},
    {"Phone Number Format", at<&C::PhoneFormat>, F::Text},
    {"QWK ID / Packet Filename", at<&C::QWKName>, F::Text},
    {"Net Low Time", at<&C::NetLowTime>, F::Text},
    {"Net High Time", at<&C::NetHighTime>, F::Text},
    {"Allow Handles", at<&C::AllowHandles>, F::YesNo},
    {"Force New User Feedback", at<&C::ForceFeedback>, F::YesNo},
    {"Auto-Check Polls", at<&C::AutoCheckPolls>, F::YesNo},
    {"Secure Uploads", at<&C::SecureUploads>, F::YesNo},
    {"Allow Remote SysOp", at<&C::AllowRemoteSysop>, F::YesNo},
    {"Log Detail (extended)", at<&C::LogDetail>, F::YesNo},
    {"Ignore Extensions (dupes)", at<&C::IgnoreExtensions>, F::YesNo},
    {"Require Filename Entry", at<&C::RequireFilenameEntry>, F::YesNo},
    {"Inverse Bar", at<&C::InverseBar>, F::YesNo},
    {"SysOp Available for chat", at<&C::SysopAvailable>, F::YesNo},
    {"Send NEWUMAIL.TXT", at<&C::NewUserEmail>, F::YesNo},
    {"ANSI callers: show .ANS before .MNU", at<&C::AnsiBeforeMnu>, F::YesNo},
    {"System Log Size Limit (KB)", at<&C::LogLimitKB>, F::Int},
};

constexpr FormRow<Config> kChannelRows[] = {
    {"Telnet Port", at<&C::Port>, F::Int},
    {"Number of Telnet Channels", at<&C::Nodes>, F::Int},
    {"Bind Address (blank = all)", at<&C::Bind>, F::Text},
    {"Max Connections per IP", at<&C::MaxPerIP>, F::Int},
    {"Logon Time Limit (secs, 0=none)", at<&C::LogonTimeout>, F::Int},
    {"SSH Port (0=off)", at<&C::SSH, &SshSettings::Port>, F::Int},
    {"SSH Names for the Login Prompt", at<&C::SSH, &SshSettings::LoginNames>, F::Text},
    {"SSH Handshake Time Limit (secs)", at<&C::SSH, &SshSettings::AuthTimeout>, F::Int},
};

constexpr FormRow<Config> kPathRows[] = {
    {"Main Directory", at<&C::Main>, F::Path},
    {"Scripts Directory (V)", at<&C::Scripts>, F::Path},
    {"Data Directory", at<&C::Data>, F::Path},
    {"System Text Files (TXT)", at<&C::Text>, F::Path},
    {"Temporary Directory", at<&C::Temp>, F::Path},
    {"Database Directory", at<&C::Database>, F::Path},
    {"Upload/E-Mail Directory", at<&C::Upload>, F::Path},
    {"Doors Directory", at<&C::Doors>, F::Path},
};

constexpr FormRow<Config> kSecurityRows[] = {
    {"SL: Autopost", at<&C::Autopost>, F::Int},
    {"SL: Email Others", at<&C::EmailOthers>, F::Int},
    {"SL: Email SysOp Att File", at<&C::EmailSysopAttach>, F::Int},
    {"SL: Email Other Att File", at<&C::EmailOtherAttach>, F::Int},
    {"SL: MultiMail", at<&C::MultiMail>, F::Int},
    {"SL: Email Carbon Copy", at<&C::CarbonCopy>, F::Int},
    {"New User Security Level", at<&C::NewUserSL>, F::Int},
    {"New User Time Limit", at<&C::NewUserTime>, F::Int},
    {"New User Credits", at<&C::NewUserCredits>, F::Int},
    {"Auto-SysOp SL (0=off)", at<&C::AutoSysopSL>, F::Int},
    {"Auto-SysOp Time", at<&C::AutoSysopTime>, F::Int},
    {"Credits: Cost/Minute", at<&C::CostPerMinute>, F::Int},
    {"Credits: Cost/Download KB", at<&C::CostPerDownloadKB>, F::Int},
    {"Credits: Given/Post", at<&C::CreditsPerPost>, F::Int},
    {"Credits: Given/Upload KB", at<&C::CreditsPerUploadKB>, F::Int},
    {"Inactivity Timeout (secs)", at<&C::InactivityTimeout>, F::Int},
    {"Blank WFC Screen (secs)", at<&C::BlankWFC>, F::Int},
    {"Reserve Space (KB)", at<&C::ReserveKB>, F::Int},
    {"UL/DL Ratio (0=off)", at<&C::Ratio>, F::Real},
    {"Mail Hold Time (days)", at<&C::MailHoldDays>, F::Int},
    {"Max Time Bank", at<&C::MaxTimeBank>, F::Int},
    {"QWK Message Limit", at<&C::QWKLimit>, F::Int},
};

constexpr FormRow<Config> kSignupRows[] = {
    {"Address (and Zip Code) is optional", at<&C::AddressOptional>, F::YesNo},
    {"City is optional", at<&C::CityOptional>, F::YesNo},
    {"State is optional", at<&C::StateOptional>, F::YesNo},
    {"Phone Numbers (voice and data) are optional", at<&C::PhoneOptional>, F::YesNo},
};

constexpr FormRow<Config> kFtpRows[] = {
    {"FTP port (0 = server off, 21 = standard)", at<&C::FTP, &FtpSettings::Port>, F::Int},
    {"Passive address to announce (blank = auto)", at<&C::FTP, &FtpSettings::PassiveAddress>, F::Text},
    {"Passive port range low (0 = any)", at<&C::FTP, &FtpSettings::PassivePortLow>, F::Int},
    {"Passive port range high", at<&C::FTP, &FtpSettings::PassivePortHigh>, F::Int},
    {"Connections at once (0 = no cap)", at<&C::FTP, &FtpSettings::MaxConnections>, F::Int},
    {"Connections at once per address (0 = no cap)", at<&C::FTP, &FtpSettings::MaxPerIP>, F::Int},
    {"Idle time-out in seconds", at<&C::FTP, &FtpSettings::IdleTimeout>, F::Int},
};

// Entry forms.
constexpr FormRow<TopicGroup> kTopicRows[] = {
    {"Group ID (character)", at<&TopicGroup::ID>, F::Char},
    {"Description", at<&TopicGroup::Description>, F::Text},
    {"Type (M/F/O)", at<&TopicGroup::Type>, F::Char},
};

constexpr FormRow<BaseDef> kBaseRows[] = {
    {"DB Group", at<&BaseDef::Group>, F::Char},
    {"File Name (8 chars)", at<&BaseDef::File>, F::Text},
    {"Files Path", at<&BaseDef::Path>, F::Path},
    {"Long Name", at<&BaseDef::Name>, F::Text},
    {"Private?", at<&BaseDef::Private>, F::YesNo},
    {"Max Entries (0=unlimited)", at<&BaseDef::MaxEntries>, F::Int},
    {"Read SL", at<&BaseDef::ReadSL>, F::Int},
    {"Write SL (256 = read-only)", at<&BaseDef::WriteSL>, F::Int},
    {"Access Flag (A-Z, blank)", at<&BaseDef::AccessFlag>, F::Char},
    {"Age Limit", at<&BaseDef::AgeLimit>, F::Int},
    {"Tagline file", at<&BaseDef::Tagline>, F::Text},
    {"Random Titles (RNDTITLE.n)", at<&BaseDef::RandomTitles>, F::Int},
    {"Name Used", at<&BaseDef::NameUsed>, F::Choice, "Handle|Real Name|Anonymous"},
    {"QWK Conference", at<&BaseDef::QWK>, F::Int},
    {"QWK Networks (NAME=conf,...)", at<&BaseDef::Networks>, F::Text},
    {"Database Co-SysOp (user #)", at<&BaseDef::CoSysop>, F::Int},
};

constexpr FormRow<ProtocolDef> kProtocolRows[] = {
    {"Key", at<&ProtocolDef::Key>, F::Char},
    {"Name", at<&ProtocolDef::Name>, F::Text},
    {"Command (internal or %3 file %8 node %H socket)", at<&ProtocolDef::Command>, F::Text},
    {"Batch capable?", at<&ProtocolDef::Batch>, F::YesNo},
};

constexpr FormRow<EventDef> kEventRows[] = {
    {"Time (HH:MM, 24 hour)", at<&EventDef::Time>, F::Text},
    {"Command (KCLEANDB, QNET [net] built in)", at<&EventDef::Command>, F::Text},
};

constexpr FormRow<DoorDef> kDoorRows[] = {
    {"Name", at<&DoorDef::Name>, F::Text},
    {"Command line (%N %D %F %H %U %T)", at<&DoorDef::Command>, F::Text},
    {"Security level", at<&DoorDef::SL>, F::Int},
    {"Access flag", at<&DoorDef::AccessFlag>, F::Char},
    {"Credits per use", at<&DoorDef::Credits>, F::Int},
    {"Single user?", at<&DoorDef::SingleUser>, F::YesNo},
    {"Door type", at<&DoorDef::IOMode>, F::Choice,
     "32-bit DOOR32 (socket handle)|Stdio redirect|16-bit DOS (FOSSIL / COM1)"},
    {"Drop files written to", at<&DoorDef::DropFiles>, F::Choice, "Main BBS folder|TEMP\\NODEn folder"},
    // Kept as typed: the loader does not resolve it against the program folder.
    {"Start-up folder (blank = door's folder)", at<&DoorDef::StartDir>, F::Text},
};

constexpr FormRow<PollDef> kPollQuestionRows[] = {
    {"Question", at<&PollDef::Question>, F::Text},
    {"Security level", at<&PollDef::SL>, F::Int},
};

constexpr FormRow<TextSectionDef> kTextSectionRows[] = {
    {"Section name", at<&TextSectionDef::Name>, F::Text},
    {"Directory of text files", at<&TextSectionDef::Path>, F::Path},
    {"Security level", at<&TextSectionDef::SL>, F::Int},
};

constexpr FormRow<FeedbackDef> kFeedbackRows[] = {
    {"Name shown to callers", at<&FeedbackDef::Name>, F::Text},
    {"Deliver to user #", at<&FeedbackDef::User>, F::Int},
};

constexpr FormRow<NetworkDef> kNetworkRows[] = {
    {"Network name (used in base links)", at<&NetworkDef::Name>, F::Text},
    {"Network style", at<&NetworkDef::Style>, F::Choice, "Skelmir QWK|Zentrix QWK (Pyrl-Mesh style)"},
    {"Enabled", at<&NetworkDef::Enabled>, F::YesNo},
    {"Hub QWK ID (packet name)", at<&NetworkDef::HubID>, F::Text},
    {"Skelmir node number (Skelmir style)", at<&NetworkDef::NetworkID>, F::Int},
    {"Transport", at<&NetworkDef::Transport>, F::Choice, "FTP|Folder (packets moved by another program)"},
    {"FTP host", at<&NetworkDef::Host>, F::Text},
    {"FTP port", at<&NetworkDef::Port>, F::Int},
    {"FTP user (blank = our QWK ID)", at<&NetworkDef::User>, F::Text},
    {"FTP password", at<&NetworkDef::Password>, F::Text},
    {"FTP passive mode", at<&NetworkDef::Passive>, F::YesNo},
    {"FTP remote directory (blank = login dir)", at<&NetworkDef::RemoteDir>, F::Text},
    {"Folder: inbound (hub .QWK arrives here)", at<&NetworkDef::Inbound>, F::Path},
    {"Folder: outbound (.REP is written here)", at<&NetworkDef::Outbound>, F::Path},
    {"Dummy user # for export pointers (Skelmir)", at<&NetworkDef::DummyUser>, F::Int},
    {"Call every N minutes (0 = events only)", at<&NetworkDef::PollMinutes>, F::Int},
    {"Origin tagline", at<&NetworkDef::Tagline>, F::Text},
    {"Seconds to wait for the hub", at<&NetworkDef::Timeout>, F::Int},
};

const char* topic_type_word(char type) {
  switch (type) {
    case 'M': return "Message";
    case 'F': return "File";
    default: return "Custom";
  }
}

}  // namespace

const char* config_form_title(ConfigForm form) {
  switch (form) {
    case ConfigForm::Main: return "Main Configuration";
    case ConfigForm::Channel: return "Channel (Telnet, SSH) Configuration";
    case ConfigForm::Paths: return "Paths Configuration";
    case ConfigForm::Security: return "Security & New User Defaults";
    case ConfigForm::Signup: return "Signup Fields (Yes=optional)";
    case ConfigForm::Ftp: return "FTP Server";
    case ConfigForm::ControlPanel: return "Control Panel (WFC function keys)";
    case ConfigForm::QuickValidate: return "User Quick Validation";
  }
  return "";
}

std::vector<FormField> config_form(Config& c, ConfigForm form) {
  switch (form) {
    case ConfigForm::Main: return build_config(c, kMainRows);
    case ConfigForm::Channel: return build_config(c, kChannelRows);
    case ConfigForm::Paths: return build_config(c, kPathRows);
    case ConfigForm::Security: return build_config(c, kSecurityRows);
    case ConfigForm::Signup: return build_config(c, kSignupRows);
    case ConfigForm::Ftp: return build_config(c, kFtpRows);
    case ConfigForm::ControlPanel: {
      std::vector<FormField> out;
      for (size_t i = 0; i < kWfcKeyCount; ++i)
        out.push_back(make_field(descriptor_at(c, &c.WFCKeys[i]), c, format("F%zu", i + 1), F::Text));
      return out;
    }
    case ConfigForm::QuickValidate: {
      std::vector<FormField> out;
      for (size_t i = 0; i < kQuickValidateCount; ++i) {
        QuickValidateDef& q = c.QuickValidate[i];
        out.push_back(make_field(descriptor_at(c, &q.SL), c, format("Preset %zu Security Level", i), F::Int));
        out.push_back(make_field(descriptor_at(c, &q.Time), c, format("Preset %zu Time Limit", i), F::Int));
      }
      return out;
    }
  }
  return {};
}

char base_kind(const Config& c, const BaseDef& b) {
  const TopicGroup* t = find_topic(b.Group, c);
  return t ? t->Type : 'M';
}

ListDesc<TopicGroup> topic_list() {
  ListDesc<TopicGroup> d;
  d.title = "Topic Groups";
  d.capacity = kMaxTopics;
  d.line = [](const TopicGroup& t) {
    return format("[%c] %-8s %s", t.ID ? t.ID : '?', topic_type_word(t.Type), t.Description.c_str());
  };
  d.form = [](TopicGroup& t) { return build(topic_table().section, t, kTopicRows); };
  d.init = [](TopicGroup& t, const std::vector<TopicGroup>&) {
    set_entry_defaults(t);
    t.ID = 'Z';
    t.Type = 'M';
    t.Description = "New Topic";
  };
  return d;
}

ListDesc<BaseDef> base_list(const Config& c, char kind) {
  ListDesc<BaseDef> d;
  d.title = kind == 'M' ? "Message Databases" : kind == 'F' ? "File Databases" : "Custom Databases";
  d.capacity = kMaxBases;
  d.line = [](const BaseDef& b) {
    return format("[%c] %-8s %-30s %s", b.Group ? b.Group : ' ', b.File.c_str(), b.Name.c_str(),
                  b.Path.c_str());
  };
  d.form = [](BaseDef& b) { return build(base_table().section, b, kBaseRows); };
  d.init = [&c, kind](BaseDef& b, const std::vector<BaseDef>& table) {
    set_entry_defaults(b);
    b.Group = 'A';
    for (const TopicGroup& t : c.Topics) {
      if (t.Type == kind) {
        b.Group = t.ID;
        break;
      }
    }
    // Two bases with one file name would share one store: take the next
    // free number when "BASE<count>" is taken.
    for (size_t n = table.size() + 1;; ++n) {
      b.File = format("BASE%zu", n);
      bool taken = std::any_of(table.begin(), table.end(),
                               [&](const BaseDef& o) { return equals_nocase(o.File, b.File); });
      if (!taken) break;
    }
    b.Name = "New Database";
    b.ReadSL = 1;
    b.WriteSL = 10;
    if (kind == 'F') b.Path = join_path(program_dir(), "FILES/" + b.File);
  };
  d.filter = [&c, kind](const BaseDef& b) { return base_kind(c, b) == kind; };
  return d;
}

ListDesc<ProtocolDef> protocol_list(bool upload) {
  ListDesc<ProtocolDef> d;
  d.title = upload ? "Upload Protocols" : "Download Protocols";
  d.capacity = kMaxProtocols;
  d.line = [](const ProtocolDef& p) {
    return format("(%c) %-24s %-6s %s", p.Key ? p.Key : ' ', p.Name.c_str(), p.Batch ? "batch" : "",
                  p.Internal ? "[built-in]" : p.Command.c_str());
  };
  d.form = [](ProtocolDef& p) {
    std::vector<FormField> f = build(dlproto_table().section, p, kProtocolRows);
    FormField internal;
    internal.label = "Built-in engine (X K Y G Z, blank=external)";
    internal.type = F::Char;
    internal.ref = &p.Internal;
    internal.flags = kFieldUpper;
    f.push_back(internal);
    return f;
  };
  d.init = [](ProtocolDef& p, const std::vector<ProtocolDef>&) {
    set_entry_defaults(p);
    p.Key = 'E';
    p.Name = "External";
    p.Command = "QUIRZ.EXE -telnet -s %H sz %3";
    p.Internal = 0;
  };
  return d;
}

ListDesc<EventDef> event_list() {
  ListDesc<EventDef> d;
  d.title = "Events";
  d.capacity = kMaxEvents;
  d.line = [](const EventDef& e) { return format("%s  %s", e.Time.c_str(), e.Command.c_str()); };
  d.form = [](EventDef& e) { return build(event_table().section, e, kEventRows); };
  d.init = [](EventDef& e, const std::vector<EventDef>&) {
    set_entry_defaults(e);
    e.Time = "04:00";
    e.Command = "KCLEANDB";
  };
  return d;
}

ListDesc<DoorDef> door_list() {
  ListDesc<DoorDef> d;
  d.title = "Doors";
  d.capacity = kMaxDoors;
  d.line = [](const DoorDef& e) {
    const char* mode = e.IOMode == 1 ? "stdio " : e.IOMode == 2 ? "DOS16 " : "door32";
    return format("%-30s SL %-3d %s  %s", e.Name.c_str(), e.SL, mode, e.Command.c_str());
  };
  d.form = [](DoorDef& e) { return build(door_table().section, e, kDoorRows); };
  d.init = [](DoorDef& e, const std::vector<DoorDef>&) {
    set_entry_defaults(e);
    e.Name = "New Door";
    e.Command = "DOORS/GAME/GAME.EXE -D %F";
    e.SL = 10;
  };
  return d;
}

ListDesc<PollDef> poll_list() {
  ListDesc<PollDef> d;
  d.title = "Voting Booth";
  d.capacity = kMaxPolls;
  d.line = [](const PollDef& p) { return format("%s (%d answers)", p.Question.c_str(), p.AnswerCount); };
  d.form = [](PollDef& p) {
    std::vector<FormField> f = build(poll_table().section, p, kPollQuestionRows);
    FormField count;
    count.label = "Number of answers (1-10)";
    count.type = F::Int;
    count.ref = &p.AnswerCount;
    count.min = 1;
    count.max = static_cast<int>(kMaxPollAnswers);
    f.push_back(count);
    for (size_t i = 0; i < kMaxPollAnswers; ++i) {
      f.push_back(make_field(descriptor_at(poll_table().section, p, &p.Answer[i]), p,
                             format("Answer %zu", i + 1), F::Text));
    }
    return f;
  };
  d.init = [](PollDef& p, const std::vector<PollDef>&) {
    set_entry_defaults(p);
    p.Question = "New poll question?";
    p.SL = 1;
    p.AnswerCount = 2;
    p.Answer[0] = "Yes";
    p.Answer[1] = "No";
  };
  return d;
}

ListDesc<TextSectionDef> text_section_list() {
  ListDesc<TextSectionDef> d;
  d.title = "Text Sections";
  d.capacity = kMaxTextSections;
  d.line = [](const TextSectionDef& t) {
    return format("%-30s SL %-3d %s", t.Name.c_str(), t.SL, t.Path.c_str());
  };
  d.form = [](TextSectionDef& t) { return build(text_section_table().section, t, kTextSectionRows); };
  d.init = [](TextSectionDef& t, const std::vector<TextSectionDef>&) {
    set_entry_defaults(t);
    t.Name = "Bulletins";
    t.Path = join_path(program_dir(), "BULLETIN");
    t.SL = 1;
  };
  return d;
}

ListDesc<FeedbackDef> feedback_list() {
  ListDesc<FeedbackDef> d;
  d.title = "Multi-Feedback";
  d.capacity = kMaxFeedback;
  d.line = [](const FeedbackDef& f) { return format("%-30s user #%d", f.Name.c_str(), f.User); };
  d.form = [](FeedbackDef& f) { return build(feedback_table().section, f, kFeedbackRows); };
  d.init = [](FeedbackDef& f, const std::vector<FeedbackDef>&) {
    set_entry_defaults(f);
    f.Name = "SysOp";
    f.User = 1;
  };
  return d;
}

ListDesc<NetworkDef> network_list() {
  ListDesc<NetworkDef> d;
  d.title = "QWK Networks";
  d.capacity = kMaxNetworks;
  d.line = [](const NetworkDef& n) {
    bool folder = n.Transport == 1;
    return format("%-10s %-15s %-4s hub %-8s %s%s", n.Name.c_str(), n.Style == 1 ? "Zentrix QWK" : "Skelmir QWK",
                  n.Enabled ? "on" : "off", n.HubID.c_str(), folder ? "folder " : "",
                  folder ? n.Inbound.c_str() : n.Host.c_str());
  };
  d.form = [](NetworkDef& n) { return build(network_table().section, n, kNetworkRows); };
  d.init = [](NetworkDef& n, const std::vector<NetworkDef>&) {
    set_entry_defaults(n);
    n.Name = "NEWNET";
    n.Style = 1;
    n.Enabled = 1;
    n.Port = 21;
    n.Passive = 1;
    n.PollMinutes = 360;
  };
  return d;
}

void tidy_channel(Config& c) { c.Nodes = std::clamp(c.Nodes, 1, kMaxChannel); }

void tidy_polls(Config& c) {
  for (PollDef& p : c.Polls) p.AnswerCount = std::clamp(p.AnswerCount, 1, static_cast<int>(kMaxPollAnswers));
}

void tidy_text_sections(Config& c) {
  for (const TextSectionDef& t : c.TextSections)
    if (!t.Path.empty()) make_folders(t.Path);
}

void tidy_protocols(Config& c) {
  for (auto* table : {&c.DLProtocols, &c.ULProtocols}) {
    for (ProtocolDef& p : *table) {
      // The file knows a built-in engine only as Command "internal" under
      // the protocol's own key.
      if (p.Internal) p.Command = "internal";
      p.Internal = equals_nocase(p.Command, "internal") ? p.Key : 0;
    }
  }
}

void tidy_databases(Config& c) {
  for (TopicGroup& t : c.Topics) {
    t.Type = upper_char(t.Type);
    if (t.Type != 'M' && t.Type != 'F') t.Type = 'O';
  }
  for (BaseDef& b : c.Bases) {
    b.File = to_upper(b.File);
    if (!b.Path.empty()) make_folders(b.Path);
  }
}

void tidy_networks(Config& c) {
  for (NetworkDef& n : c.Networks) {
    n.Name = to_upper(n.Name);
    n.HubID = to_upper(n.HubID);
    if (n.Port < 1) n.Port = 21;
  }
}

}  // namespace tarq
