#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// Readers of the predecessor's fixed-record configuration files. Each takes
// the whole file as bytes and returns what it holds; none touches a file or
// the live configuration. The files are headerless sequences of records,
// numbers little-endian, text fields cut at their first NUL and trimmed.
//
// A record is read while the file holds every fixed field it uses (the
// thresholds below); the command field of a last EVENTS, DOWNLOAD or UPLOAD
// record may be cut short by the end of the file and then takes the bytes
// that are there. So a record whose fields are all present is never lost,
// and a record cut inside a fixed field is never half read.

inline constexpr size_t kLegacyMainMinBytes = 160;
inline constexpr size_t kLegacyGroupRecord = 128;
inline constexpr size_t kLegacyGroupMinBytes = 66;    // type, letter, description
inline constexpr size_t kLegacyBaseRecord = 131;
inline constexpr size_t kLegacyBaseMinBytes = 76;     // through the group letter (byte 74) and one more
inline constexpr size_t kLegacyColorEntry = 6;
inline constexpr size_t kLegacyColorEntries = 35;     // heart colours 1-9, A-Z
inline constexpr size_t kLegacyEventRecord = 45;
inline constexpr size_t kLegacyEventMinBytes = 14;    // the time and at least one command byte
inline constexpr size_t kLegacyProtocolRecord = 73;
inline constexpr size_t kLegacyProtocolMinBytes = 25; // key, name, batch and at least one command byte

// MAIN.CFG: the board's name and its sysop.
struct LegacyMain {
  std::string BBSName;
  std::string SysOp;
  std::string PhoneFormat;
  std::string TimeZone;
  bool operator==(const LegacyMain&) const = default;
};
// nullopt when the file is shorter than kLegacyMainMinBytes.
std::optional<LegacyMain> read_main_cfg(std::string_view bytes);

// DBGROUP.CFG: topic groups in file order, at most kMaxTopics.
std::vector<TopicGroup> read_dbgroup_cfg(std::string_view bytes);

// DATABASE.CFG: one database as the predecessor describes it.
struct LegacyBase {
  std::string stem;    // upper-case record-store stem, a bare file name
  std::string folder;  // the predecessor's folder of the base's files; may be empty
  std::string name;
  char group = 0;
  bool operator==(const LegacyBase&) const = default;
};
// In file order, at most kMaxBases. A record whose stem is empty, or is no
// bare file name (a stem names the store's files in the Database folder),
// is skipped.
std::vector<LegacyBase> read_database_cfg(std::string_view bytes);

// The BaseDef a legacy base becomes, with the topic groups already imported:
// a file base's files lie in FILES under the program directory `main`, in
// the folder named after the legacy folder's last component (or the stem).
BaseDef base_from_legacy(const LegacyBase& base, const std::vector<TopicGroup>& topics, std::string_view main);

// COLOR.CFG: heart colours 1 to 35 (codes 1-9, A-Z); entry k of the result
// is colour k + 1. Only entries wholly inside the file.
std::vector<HeartColor> read_color_cfg(std::string_view bytes);

// EVENTS.CFG: the timed events that count (a command, a time other than
// "00:00"), at most kMaxEvents.
std::vector<EventDef> read_events_cfg(std::string_view bytes);

// DOWNLOAD.CFG and UPLOAD.CFG: protocols, at most kMaxProtocols. The
// predecessor's own transfer program becomes an internal protocol.
std::vector<ProtocolDef> read_protocols_cfg(std::string_view bytes);

}  // namespace tarq
