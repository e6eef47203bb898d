#include "console/config_forms.h"

#include <algorithm>
#include <cstring>

#include "core/config/config_fields.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

using F = FormType;

template <class T>
FormField make_field(const SectionDesc<T>& s, T& rec, const FormRow& row) {
  FormField out;
  out.label = row.label;
  out.type = row.type;
  if (row.options) out.options = row.options;
  for (const FieldDesc<T>& f : s.fields) {
    if (f.key != row.key) continue;
    out.ref = f.ref(rec);
    out.size = f.width;
    out.flags = f.flags;
    out.min = f.min;
    out.max = f.max;
    return out;
  }
  // A row naming no field is a mistake in the tables below.
  fprintf(stderr, "configuration editor: no field %s\n", row.key);
  abort();
}

template <class T, size_t N>
std::vector<FormField> build(const SectionDesc<T>& s, T& rec, const FormRow (&rows)[N]) {
  std::vector<FormField> out;
  for (const FormRow& r : rows) out.push_back(make_field(s, rec, r));
  return out;
}

std::vector<FormField> build_config(Config& c, const FormRow* rows, size_t n) {
  std::vector<FormField> out;
  for (size_t i = 0; i < n; ++i) out.push_back(make_field(*find_config_section(rows[i].section), c, rows[i]));
  return out;
}

// Forms of the scalar settings.
constexpr FormRow kMainRows[] = {
    {"BBS Name", "Main", "BBSName", F::Text},
    {"SysOp Name", "Main", "SysOp", F::Text},
    {"Local Time Zone", "Main", "TimeZone", F::Text},
    {"New User Password", "Main", "NewUserPassword", F::Text},
    {"System Password", "Main", "SystemPassword", F::Text},
    {"Phone Number Format", "Main", "PhoneFormat", F::Text},
    {"QWK ID / Packet Filename", "Main", "QWKName", F::Text},
    {"Net Low Time", "Telnet", "NetLowTime", F::Text},
    {"Net High Time", "Telnet", "NetHighTime", F::Text},
    {"Allow Handles", "Main", "AllowHandles", F::YesNo},
    {"Force New User Feedback", "Main", "ForceFeedback", F::YesNo},
    {"Auto-Check Polls", "Main", "AutoCheckPolls", F::YesNo},
    {"Secure Uploads", "Main", "SecureUploads", F::YesNo},
    {"Allow Remote SysOp", "Main", "AllowRemoteSysop", F::YesNo},
    {"Log Detail (extended)", "Main", "LogDetail", F::YesNo},
    {"Ignore Extensions (dupes)", "Main", "IgnoreExtensions", F::YesNo},
    {"Require Filename Entry", "Main", "RequireFilenameEntry", F::YesNo},
    {"Inverse Bar", "Main", "InverseBar", F::YesNo},
    {"SysOp Available for chat", "Main", "SysopAvailable", F::YesNo},
    {"Send NEWUMAIL.TXT", "Main", "NewUserEmail", F::YesNo},
    {"ANSI callers: show .ANS before .MNU", "Main", "AnsiBeforeMnu", F::YesNo},
};

constexpr FormRow kChannelRows[] = {
    {"Telnet Port", "Telnet", "Port", F::Int},
    {"Number of Telnet Channels", "Telnet", "Nodes", F::Int},
    {"Bind Address (blank = all)", "Telnet", "Bind", F::Text},
    {"Max Connections per IP", "Telnet", "MaxPerIP", F::Int},
};

constexpr FormRow kPathRows[] = {
    {"Main Directory", "Paths", "Main", F::Path},
    {"Scripts Directory (V)", "Paths", "Scripts", F::Path},
    {"Data Directory", "Paths", "Data", F::Path},
    {"System Text Files (TXT)", "Paths", "Text", F::Path},
    {"Temporary Directory", "Paths", "Temp", F::Path},
    {"Database Directory", "Paths", "Database", F::Path},
    {"Upload/E-Mail Directory", "Paths", "Upload", F::Path},
    {"Doors Directory", "Paths", "Doors", F::Path},
};

constexpr FormRow kSecurityRows[] = {
    {"SL: Autopost", "Security", "Autopost", F::Int},
    {"SL: Email Others", "Security", "EmailOthers", F::Int},
    {"SL: Email SysOp Att File", "Security", "EmailSysopAttach", F::Int},
    {"SL: Email Other Att File", "Security", "EmailOtherAttach", F::Int},
    {"SL: MultiMail", "Security", "MultiMail", F::Int},
    {"SL: Email Carbon Copy", "Security", "CarbonCopy", F::Int},
    {"New User Security Level", "Security", "NewUserSL", F::Int},
    {"New User Time Limit", "Security", "NewUserTime", F::Int},
    {"New User Credits", "Security", "NewUserCredits", F::Int},
    {"Auto-SysOp SL (0=off)", "Security", "AutoSysopSL", F::Int},
    {"Auto-SysOp Time", "Security", "AutoSysopTime", F::Int},
    {"Credits: Cost/Minute", "Security", "CostPerMinute", F::Int},
    {"Credits: Cost/Download KB", "Security", "CostPerDownloadKB", F::Int},
    {"Credits: Given/Post", "Security", "CreditsPerPost", F::Int},
    {"Credits: Given/Upload KB", "Security", "CreditsPerUploadKB", F::Int},
    {"Inactivity Timeout (secs)", "Security", "InactivityTimeout", F::Int},
    {"Blank WFC Screen (secs)", "Security", "BlankWFC", F::Int},
    {"Reserve Space (KB)", "Security", "ReserveKB", F::Int},
    {"UL/DL Ratio (0=off)", "Security", "Ratio", F::Real},
    {"Mail Hold Time (days)", "Security", "MailHoldDays", F::Int},
    {"Max Time Bank", "Security", "MaxTimeBank", F::Int},
    {"QWK Message Limit", "Security", "QWKLimit", F::Int},
};

constexpr FormRow kSignupRows[] = {
    {"Address (and Zip Code) is optional", "NewUser", "AddressOptional", F::YesNo},
    {"City is optional", "NewUser", "CityOptional", F::YesNo},
    {"State is optional", "NewUser", "StateOptional", F::YesNo},
    {"Phone Numbers (voice and data) are optional", "NewUser", "PhoneOptional", F::YesNo},
};

constexpr FormRow kFtpRows[] = {
    {"FTP port (0 = server off, 21 = standard)", "FTP", "Port", F::Int},
    {"Passive address to announce (blank = auto)", "FTP", "PassiveAddress", F::Text},
    {"Passive port range low (0 = any)", "FTP", "PassivePortLow", F::Int},
    {"Passive port range high", "FTP", "PassivePortHigh", F::Int},
};

// Entry forms.
constexpr FormRow kTopicRows[] = {
    {"Group ID (character)", nullptr, "ID", F::Char},
    {"Description", nullptr, "Description", F::Text},
    {"Type (M/F/O)", nullptr, "Type", F::Char},
};

constexpr FormRow kBaseRows[] = {
    {"DB Group", nullptr, "Group", F::Char},
    {"File Name (8 chars)", nullptr, "File", F::Text},
    {"Files Path", nullptr, "Path", F::Path},
    {"Long Name", nullptr, "Name", F::Text},
    {"Private?", nullptr, "Private", F::YesNo},
    {"Max Entries (0=unlimited)", nullptr, "MaxEntries", F::Int},
    {"Read SL", nullptr, "ReadSL", F::Int},
    {"Write SL (256 = read-only)", nullptr, "WriteSL", F::Int},
    {"Access Flag (A-Z, blank)", nullptr, "AccessFlag", F::Char},
    {"Age Limit", nullptr, "AgeLimit", F::Int},
    {"Tagline file", nullptr, "Tagline", F::Text},
    {"Random Titles (RNDTITLE.n)", nullptr, "RandomTitles", F::Int},
    {"Name Used", nullptr, "NameUsed", F::Choice, "Handle|Real Name|Anonymous"},
    {"QWK Conference", nullptr, "QWK", F::Int},
    {"QWK Networks (NAME=conf,...)", nullptr, "Networks", F::Text},
    {"Database Co-SysOp (user #)", nullptr, "CoSysop", F::Int},
};

constexpr FormRow kProtocolRows[] = {
    {"Key", nullptr, "Key", F::Char},
    {"Name", nullptr, "Name", F::Text},
    {"Command (internal or %3 file %8 node %H socket)", nullptr, "Command", F::Text},
    {"Batch capable?", nullptr, "Batch", F::YesNo},
};

constexpr FormRow kEventRows[] = {
    {"Time (HH:MM, 24 hour)", nullptr, "Time", F::Text},
    {"Command (KCLEANDB, QNET [net] built in)", nullptr, "Command", F::Text},
};

constexpr FormRow kDoorRows[] = {
    {"Name", nullptr, "Name", F::Text},
    {"Command line (%N %D %F %H %U %T)", nullptr, "Command", F::Text},
    {"Security level", nullptr, "SL", F::Int},
    {"Access flag", nullptr, "AccessFlag", F::Char},
    {"Credits per use", nullptr, "Credits", F::Int},
    {"Single user?", nullptr, "SingleUser", F::YesNo},
    {"Door type", nullptr, "IOMode", F::Choice,
     "32-bit DOOR32 (socket handle)|Stdio redirect|16-bit DOS (FOSSIL / COM1)"},
    {"Drop files written to", nullptr, "DropFiles", F::Choice, "Main BBS folder|TEMP\\NODEn folder"},
    // Kept as typed: the loader does not resolve it against the program folder.
    {"Start-up folder (blank = door's folder)", nullptr, "StartDir", F::Text},
};

constexpr FormRow kPollQuestionRows[] = {
    {"Question", nullptr, "Question", F::Text},
    {"Security level", nullptr, "SL", F::Int},
};

constexpr FormRow kTextSectionRows[] = {
    {"Section name", nullptr, "Name", F::Text},
    {"Directory of text files", nullptr, "Path", F::Path},
    {"Security level", nullptr, "SL", F::Int},
};

constexpr FormRow kFeedbackRows[] = {
    {"Name shown to callers", nullptr, "Name", F::Text},
    {"Deliver to user #", nullptr, "User", F::Int},
};

constexpr FormRow kNetworkRows[] = {
    {"Network name (used in base links)", nullptr, "Name", F::Text},
    {"Network style", nullptr, "Style", F::Choice, "Skelmir QWK|Zentrix QWK (Pyrl-Mesh style)"},
    {"Enabled", nullptr, "Enabled", F::YesNo},
    {"Hub QWK ID (packet name)", nullptr, "HubID", F::Text},
    {"Skelmir node number (Skelmir style)", nullptr, "NetworkID", F::Int},
    {"Transport", nullptr, "Transport", F::Choice, "FTP|Folder (packets moved by another program)"},
    {"FTP host", nullptr, "Host", F::Text},
    {"FTP port", nullptr, "Port", F::Int},
    {"FTP user (blank = our QWK ID)", nullptr, "User", F::Text},
    {"FTP password", nullptr, "Password", F::Text},
    {"FTP passive mode", nullptr, "Passive", F::YesNo},
    {"FTP remote directory (blank = login dir)", nullptr, "RemoteDir", F::Text},
    {"Folder: inbound (hub .QWK arrives here)", nullptr, "Inbound", F::Path},
    {"Folder: outbound (.REP is written here)", nullptr, "Outbound", F::Path},
    {"Dummy user # for export pointers (Skelmir)", nullptr, "DummyUser", F::Int},
    {"Call every N minutes (0 = events only)", nullptr, "PollMinutes", F::Int},
    {"Origin tagline", nullptr, "Tagline", F::Text},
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
    case ConfigForm::Channel: return "Channel (Telnet) Configuration";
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
    case ConfigForm::Main: return build_config(c, kMainRows, std::size(kMainRows));
    case ConfigForm::Channel: return build_config(c, kChannelRows, std::size(kChannelRows));
    case ConfigForm::Paths: return build_config(c, kPathRows, std::size(kPathRows));
    case ConfigForm::Security: return build_config(c, kSecurityRows, std::size(kSecurityRows));
    case ConfigForm::Signup: return build_config(c, kSignupRows, std::size(kSignupRows));
    case ConfigForm::Ftp: return build_config(c, kFtpRows, std::size(kFtpRows));
    case ConfigForm::ControlPanel: {
      const SectionDesc<Config>& s = *find_config_section("WFCKeys");
      std::vector<FormField> out;
      for (size_t i = 0; i < kWfcKeyCount; ++i) {
        std::string key = "F" + std::to_string(i + 1);
        out.push_back(make_field(s, c, FormRow{key.c_str(), "WFCKeys", key.c_str(), F::Text}));
      }
      return out;
    }
    case ConfigForm::QuickValidate: {
      const SectionDesc<Config>& s = *find_config_section("QuickValidate");
      std::vector<FormField> out;
      for (size_t i = 0; i < kQuickValidateCount; ++i) {
        std::string sl = "SL" + std::to_string(i), time = "Time" + std::to_string(i);
        std::string sl_label = format("Preset %zu Security Level", i);
        std::string time_label = format("Preset %zu Time Limit", i);
        out.push_back(make_field(s, c, FormRow{sl_label.c_str(), "QuickValidate", sl.c_str(), F::Int}));
        out.push_back(make_field(s, c, FormRow{time_label.c_str(), "QuickValidate", time.c_str(), F::Int}));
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
      std::string key = "Answer" + std::to_string(i + 1);
      std::string label = "Answer " + std::to_string(i + 1);
      f.push_back(make_field(poll_table().section, p, FormRow{label.c_str(), nullptr, key.c_str(), F::Text}));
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
