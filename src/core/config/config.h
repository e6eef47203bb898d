#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/fs.h"

namespace tarq {

// The process-wide configuration, filled from TARQ.INI in the program
// directory. Member names are the INI key names. Text fields hold at most
// their documented width minus one bytes (cut at load); tables are vectors
// whose size is the count of valid entries, never above the capacity below.

inline constexpr size_t kMaxTopics = 64;
inline constexpr size_t kMaxBases = 512;
inline constexpr size_t kMaxDoors = 100;
inline constexpr size_t kMaxEvents = 48;
inline constexpr size_t kMaxProtocols = 16;  // download and upload each
inline constexpr size_t kMaxTextSections = 50;
inline constexpr size_t kMaxPolls = 50;
inline constexpr size_t kMaxPollAnswers = 10;
inline constexpr size_t kMaxFeedback = 10;
inline constexpr size_t kMaxNetworks = 16;
inline constexpr size_t kQuickValidateCount = 10;
inline constexpr size_t kHeartColorCount = 36;  // codes 0-9 then A-Z
inline constexpr size_t kWfcKeyCount = 10;      // F1-F10

// The sysop's security level; every test of sysop rights is is_sysop_level
// (or is_sysop on a user record), so the rule lives here alone.
inline constexpr int kSysopLevel = 255;
constexpr bool is_sysop_level(int security_level) { return security_level >= kSysopLevel; }

struct TopicGroup {
  char ID = 0;
  char Type = 'M';  // 'M' message, 'F' file, 'O' other
  std::string Description;

  bool operator==(const TopicGroup&) const = default;
};

struct BaseDef {
  std::string File;  // record-store stem, upper-case
  std::string Path;  // folder of a file base, absolute after load
  std::string Name;
  char Group = 'A';
  int Private = 0;
  int MaxEntries = 0;
  int ReadSL = 1;
  int WriteSL = 10;
  char AccessFlag = 0;  // 'A'-'Z' or 0
  int AgeLimit = 0;
  std::string Tagline;
  int RandomTitles = 0;
  int NameUsed = 0;  // 0 Handle, 1 RealName, 2 Anonymous
  int QWK = 0;       // conference number; below 1 = none yet
  int CoSysop = 0;
  std::string Networks;

  bool operator==(const BaseDef&) const = default;
};

struct DoorDef {
  std::string Name;
  std::string Command;
  int SL = 10;
  char AccessFlag = 0;
  int Credits = 0;
  int SingleUser = 0;
  int IOMode = 0;     // 0 Door32, 1 Stdio, 2 DOS
  int DropFiles = 0;  // 0 Main, 1 Node
  std::string StartDir;

  bool operator==(const DoorDef&) const = default;
};

struct EventDef {
  std::string Time = "00:00";
  std::string Command;

  bool operator==(const EventDef&) const = default;
};

struct ProtocolDef {
  char Key = '?';
  std::string Name;
  std::string Command = "internal";
  int Batch = 0;
  char Internal = '?';  // Key when Command is "internal", else 0

  bool operator==(const ProtocolDef&) const = default;
};

struct TextSectionDef {
  std::string Name;
  std::string Path;
  int SL = 1;

  bool operator==(const TextSectionDef&) const = default;
};

struct PollDef {
  std::string Question;
  std::array<std::string, kMaxPollAnswers> Answer;  // Answer1..Answer10
  int AnswerCount = 0;
  int SL = 1;

  bool operator==(const PollDef&) const = default;
};

struct FeedbackDef {
  std::string Name;
  int User = 1;

  bool operator==(const FeedbackDef&) const = default;
};

struct HeartColor {
  uint8_t bold = 0;
  uint8_t fg = 7;  // ANSI colour numbers 0-7
  uint8_t bg = 0;

  bool operator==(const HeartColor&) const = default;
};

struct NetworkDef {
  std::string Name;  // upper-case
  int Style = 0;     // 0 Skelmir, 1 Zentrix
  int Enabled = 1;
  int NetworkID = 0;
  std::string HubID;  // upper-case
  int Transport = 0;  // 0 FTP, 1 Folder
  std::string Host;
  int Port = 21;
  std::string User;
  std::string Password;  // sent to the hub; never log it
  int Passive = 1;
  std::string RemoteDir;
  std::string Inbound;
  std::string Outbound;
  int DummyUser = 0;
  int PollMinutes = 0;
  std::string Tagline;
  // Seconds to wait for the hub's replies; transfers and the whole call-out
  // are bounded by multiples of it (network call-out).
  int Timeout = 60;

  bool operator==(const NetworkDef&) const = default;
};

struct QuickValidateDef {
  int SL = 0;
  int Time = 0;

  bool operator==(const QuickValidateDef&) const = default;
};

struct FtpSettings {
  int Port = 0;  // 0 disables the FTP server
  std::string PassiveAddress;
  int PassivePortLow = 0;
  int PassivePortHigh = 0;
  int MaxConnections = 32;  // connections at once; 0: no cap
  int MaxPerIP = 8;         // connections at once from one address; 0: no cap
  int IdleTimeout = 300;    // seconds a control connection may stay silent

  bool operator==(const FtpSettings&) const = default;
};

struct SshSettings {
  int Port = 0;            // 0: no SSH listener
  std::string LoginNames;  // user names besides NEW that take no SSH password and reach the Login: prompt
  int AuthTimeout = 0;     // seconds a connection has to reach its session (handshake, authentication)

  bool operator==(const SshSettings&) const = default;
};

// The built-in web terminal: a page and a WebSocket that carries a browser
// caller to an ordinary session.
struct WebSettings {
  int Port = 0;              // 0 disables the web terminal
  std::string Bind;          // address to listen on ("127.0.0.1": this machine only)
  std::string Host;          // host names the page is reached by, for the Origin check
  int MaxPerIP = 0;          // connections open at once from one address (page and WebSocket)
  int RequestTimeout = 0;    // seconds a connection has to send its request
  std::string Certificate;   // PEM files; both set: HTTPS and WSS
  std::string Key;           // secret: readable by the board's user alone
  std::string Page;          // folder of the page; empty: the one installed with the programs

  bool operator==(const WebSettings&) const = default;
};

// A default-constructed Config is the documented default configuration, as a
// load of an empty TARQ.INI gives it: every field takes its default from the
// field tables (config_fields.cc), the one place defaults are written, and the
// built-in topics, bases, event and protocols are installed. Paths are resolved
// against the program directory of that moment. The member values below are
// only what a field holds before that. (The entry records are aggregates built
// in code too; their member values are the tables' defaults, held so by a test.)
struct Config {
  Config();

  // [Main]
  std::string BBSName;
  std::string SysOp;
  std::string TimeZone;
  std::string NewUserPassword;  // secret: never log
  std::string SystemPassword;   // secret: never log
  std::string PhoneFormat;
  std::string QWKName;
  int AllowHandles = 0;
  int ForceFeedback = 0;
  int AutoCheckPolls = 0;
  int SecureUploads = 0;
  int AllowRemoteSysop = 0;
  int LogDetail = 0;
  int LogLimitKB = 0;  // BBS.LOG is moved to BBS.OLD beyond this size
  int IgnoreExtensions = 0;
  int RequireFilenameEntry = 0;
  int InverseBar = 0;
  int SysopAvailable = 0;
  int NewUserEmail = 0;
  int AnsiBeforeMnu = 0;

  // [NewUser]: 1 = may be left blank
  int AddressOptional = 0;
  int CityOptional = 0;
  int StateOptional = 0;
  int PhoneOptional = 0;

  // [Security]
  int Autopost = 0;
  int EmailOthers = 0;
  int EmailSysopAttach = 0;
  int EmailOtherAttach = 0;
  int MultiMail = 0;
  int CarbonCopy = 0;
  int NewUserSL = 0;
  int NewUserTime = 0;
  int NewUserCredits = 0;
  int AutoSysopSL = 0;
  int AutoSysopTime = 0;
  int CostPerMinute = 0;
  int CostPerDownloadKB = 0;
  int CreditsPerPost = 0;
  int CreditsPerUploadKB = 0;
  int InactivityTimeout = 0;
  int BlankWFC = 0;
  int ReserveKB = 0;
  int MaxUploadKB = 0;  // largest file a transfer receives; 0: no limit
  double Ratio = 0;
  int MailHoldDays = 0;
  int MaxTimeBank = 0;
  int QWKLimit = 0;

  // [Telnet]
  int Port = 0;
  int Nodes = 0;  // 1..64 once loaded
  int MaxPerIP = 0;
  std::string Bind;
  std::string NetHighTime;
  std::string NetLowTime;
  int LogonTimeout = 0;  // seconds a telnet caller has to log on; 0 = no limit

  // [Paths], absolute after load
  std::string Main;
  std::string Scripts;
  std::string Data;
  std::string Text;
  std::string Temp;
  std::string Database;
  std::string Upload;
  std::string Doors;  // the folder; the door table is DoorDefs

  std::vector<TopicGroup> Topics;
  std::vector<BaseDef> Bases;
  std::vector<DoorDef> DoorDefs;
  std::vector<EventDef> Events;
  std::vector<ProtocolDef> DLProtocols;
  std::vector<ProtocolDef> ULProtocols;
  std::vector<TextSectionDef> TextSections;
  std::vector<PollDef> Polls;
  std::vector<FeedbackDef> FeedbackTargets;
  std::array<QuickValidateDef, kQuickValidateCount> QuickValidate{};
  std::array<HeartColor, kHeartColorCount> HeartCodes{};
  std::array<std::string, kWfcKeyCount> WFCKeys;  // F1..F10
  std::vector<NetworkDef> Networks;
  FtpSettings FTP;
  SshSettings SSH;
  WebSettings Web;

  bool operator==(const Config&) const = default;
};

// The program directory: TARQ.INI lives there and relative configured paths
// are resolved against it.
void set_program_dir(std::string dir);
const std::string& program_dir();

// c = Config(): every documented default, including the built-in tables.
// Touches no file.
void config_set_defaults(Config& c);
// The path of TARQ.INI in the program directory.
std::string config_path();
// Reads TARQ.INI from the program directory. 0, or -1 (c holds the defaults)
// when the file cannot be read. With version, also which state of the file
// was read (size -1 when none).
int config_load(Config& c, FileVersion* version = nullptr);
// Same rules, from INI text already in memory. Always succeeds.
void config_load_text(Config& c, std::string_view text);
// Writes TARQ.INI atomically (mode 0600: it holds passwords). 0 or -1. With
// written, the version of the file it left.
int config_save(const Config& c, FileVersion* written = nullptr);
// config_save for an editor that read the file as `base`: when TARQ.INI is no
// longer that version (another program saved it, or the sysop edited it by
// hand), nothing is written and the result is kConfigChangedOnDisk.
inline constexpr int kConfigChangedOnDisk = -2;
int config_save_unchanged(const Config& c, const FileVersion& base, FileVersion* written = nullptr);
// The exact bytes config_save writes.
std::string config_to_text(const Config& c);

void reset_heart_colors(Config& c);

// Live configuration. Sessions read cfg() without a lock; a reload or edit
// publishes a new immutable snapshot. Retired snapshots live until exit, so a
// reference from cfg() never dangles. Each snapshot carries the version of
// TARQ.INI it agrees with, so an editor that starts from it can tell when the
// file changed since, and the server can tell that the file needs reading.
const Config& cfg();
std::shared_ptr<const Config> cfg_snapshot(FileVersion* source = nullptr);
// Publishes c; the source version stays that of the previous snapshot.
void config_publish(Config c);
// Publishes c as what TARQ.INI holds in version `source`.
void config_publish(Config c, const FileVersion& source);

// Lookups; the Config defaults to the current snapshot.
const TopicGroup* find_topic(char id, const Config& c = cfg());
int find_base(std::string_view file, const Config& c = cfg());
// 0 when index is out of range; the base's group type, 'M' when no group matches.
char base_topic_type(int index, const Config& c = cfg());

// The facts about a user that the base-access tests need.
struct AccessFacts {
  int security_level = 0;
  uint32_t flags = 0;  // bit 0 = A .. bit 25 = Z
  int birth_year = 0;
  int birth_month = 0;
  int birth_day = 0;
};
bool can_read_base(int index, const AccessFacts& user, const Config& c = cfg());
bool can_write_base(int index, const AccessFacts& user, const Config& c = cfg());

// Legacy import helpers.
// True when the extension of file_name (after the last '.') appears in list,
// written "|FB|V|" in upper case.
bool has_extension_in_list(std::string_view file_name, std::string_view list);
// Looks for name in folder, then its subfolders V, TXT, DATA (ignoring case);
// true with the path of the first that exists.
bool find_legacy_file(std::string& result, std::string_view folder, std::string_view name);
// Exactly `width` bytes of a fixed-width field (stopping at a NUL), trimmed of
// blanks at both ends, cut to a destination of `dest_size` bytes.
std::string copy_trimmed_field(std::string_view source, size_t width, size_t dest_size);

// Gives every message base whose QWK number is below 1 the lowest unused
// number from 2 upward. True when any number was given (the caller saves).
bool number_qwk_conferences(Config& c);

}  // namespace tarq
