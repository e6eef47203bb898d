#include "legacy/legacy_config_records.h"

#include <cstdint>

#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// Widths of the destination fields, NUL included (as TARQ.INI holds them).
constexpr size_t kLegacyNameWidth = 61;
constexpr size_t kSysOpWidth = 41;
constexpr size_t kShortTextWidth = 21;
constexpr size_t kDescriptionWidth = 65;
constexpr size_t kStemWidth = 9;
constexpr size_t kProtocolNameWidth = 41;
constexpr size_t kCommandWidth = kMaxPath + 1;
constexpr size_t kTimeWidth = 6;

// The text field at `offset` of `width` bytes of a record; bytes the record
// does not hold read as absent.
std::string field(std::string_view record, size_t offset, size_t width, size_t dest_width) {
  if (offset >= record.size()) return {};
  return copy_trimmed_field(record.substr(offset), width, dest_width);
}

uint8_t byte_at(std::string_view record, size_t offset) {
  return offset < record.size() ? static_cast<uint8_t>(record[offset]) : 0;
}

// Calls take(record) for each record of `size` bytes from offset 0 that the
// file holds at least `min_bytes` of, until take returns false.
template <class Take>
void for_each_record(std::string_view bytes, size_t size, size_t min_bytes, Take take) {
  for (size_t at = 0; at < bytes.size() && bytes.size() - at >= min_bytes; at += size) {
    if (!take(bytes.substr(at, size))) return;
  }
}

// A name that stays one name below a folder: no separators, no leading
// dot, no control bytes, and nothing a path conversion would change (a
// leading drive letter such as "C:" is dropped from paths).
bool plain_name(const std::string& name) {
  return !name.empty() && bare_file_name(name) == name && native_path(name) == name;
}

}  // namespace

std::optional<LegacyMain> read_main_cfg(std::string_view bytes) {
  if (bytes.size() < kLegacyMainMinBytes) return std::nullopt;
  LegacyMain m;
  m.BBSName = field(bytes, 0, 40, kLegacyNameWidth);
  m.SysOp = field(bytes, 40, 40, kSysOpWidth);
  m.PhoneFormat = field(bytes, 84, 20, kShortTextWidth);
  m.TimeZone = field(bytes, 143, 12, kShortTextWidth);
  return m;
}

std::vector<TopicGroup> read_dbgroup_cfg(std::string_view bytes) {
  std::vector<TopicGroup> groups;
  for_each_record(bytes, kLegacyGroupRecord, kLegacyGroupMinBytes, [&](std::string_view r) {
    const char letter = static_cast<char>(byte_at(r, 1));
    if (letter == '\0' || letter == ' ') return true;
    const char type = static_cast<char>(byte_at(r, 0));
    TopicGroup g;
    g.ID = letter;
    g.Type = type == 'M' || type == 'F' ? type : 'O';
    g.Description = field(r, 2, 64, kDescriptionWidth);
    groups.push_back(std::move(g));
    return groups.size() < kMaxTopics;
  });
  return groups;
}

std::vector<LegacyBase> read_database_cfg(std::string_view bytes) {
  std::vector<LegacyBase> bases;
  for_each_record(bytes, kLegacyBaseRecord, kLegacyBaseMinBytes, [&](std::string_view r) {
    LegacyBase b;
    b.stem = to_upper(field(r, 0, 8, kStemWidth));
    if (!plain_name(b.stem)) return true;
    b.folder = field(r, 8, 32, kMaxPath + 1);
    b.name = field(r, 40, 32, kDescriptionWidth);
    b.group = static_cast<char>(byte_at(r, 74));
    bases.push_back(std::move(b));
    return bases.size() < kMaxBases;
  });
  return bases;
}

BaseDef base_from_legacy(const LegacyBase& legacy, const std::vector<TopicGroup>& topics, std::string_view main) {
  BaseDef b;
  b.File = legacy.stem;
  b.Name = legacy.name;
  b.Group = legacy.group;
  b.ReadSL = 1;
  b.WriteSL = 10;
  const std::string files = join_path(main, "FILES");
  if (!legacy.folder.empty()) {
    // Only the last component names the new folder, and only as a plain
    // name: "..", "." or a trailing separator fall back to the stem.
    std::string last(file_name_part(legacy.folder));
    b.Path = join_path(files, plain_name(last) ? last : legacy.stem);
  } else {
    const TopicGroup* group = nullptr;
    for (const TopicGroup& t : topics) {
      if (t.ID == legacy.group) {
        group = &t;
        break;
      }
    }
    if (group && group->Type == 'F') b.Path = join_path(files, legacy.stem);
  }
  return b;
}

std::vector<HeartColor> read_color_cfg(std::string_view bytes) {
  std::vector<HeartColor> colors;
  for (size_t at = 0; at + kLegacyColorEntry <= bytes.size() && colors.size() < kLegacyColorEntries;
       at += kLegacyColorEntry) {
    HeartColor h;
    h.bold = byte_at(bytes, at) != 0 ? 1 : 0;
    h.fg = byte_at(bytes, at + 2) & 7;
    h.bg = byte_at(bytes, at + 4) & 7;
    colors.push_back(h);
  }
  return colors;
}

std::vector<EventDef> read_events_cfg(std::string_view bytes) {
  std::vector<EventDef> events;
  for_each_record(bytes, kLegacyEventRecord, kLegacyEventMinBytes, [&](std::string_view r) {
    EventDef e;
    e.Time = field(r, 0, 5, kTimeWidth);
    e.Command = field(r, 13, 32, kCommandWidth);
    if (!e.Command.empty() && e.Time != "00:00") events.push_back(std::move(e));
    return events.size() < kMaxEvents;
  });
  return events;
}

std::vector<ProtocolDef> read_protocols_cfg(std::string_view bytes) {
  std::vector<ProtocolDef> protocols;
  for_each_record(bytes, kLegacyProtocolRecord, kLegacyProtocolMinBytes, [&](std::string_view r) {
    const uint8_t key = byte_at(r, 0);
    if (key <= ' ' || key == 127) return true;
    ProtocolDef p;
    p.Key = upper_char(static_cast<char>(key));
    p.Name = field(r, 1, 23, kProtocolNameWidth);
    p.Batch = byte_at(r, 24) != 0 ? 1 : 0;
    std::string command = field(r, 25, 48, kCommandWidth);
    if (starts_with_nocase(command, "KXY")) {
      // The predecessor's own transfer program: its " -x" option names the
      // protocol it speaks.
      p.Internal = p.Key;
      size_t option = command.find(" -");
      if (option != std::string::npos && option + 2 < command.size() && command[option + 2] > ' ') {
        p.Internal = upper_char(command[option + 2]);
      }
      p.Command = "internal";
    } else if (equals_nocase(command, "internal")) {
      // As TARQ.INI reads it: the internal protocol of the same key.
      p.Command = "internal";
      p.Internal = p.Key;
    } else {
      p.Command = std::move(command);
      p.Internal = 0;
    }
    protocols.push_back(std::move(p));
    return protocols.size() < kMaxProtocols;
  });
  return protocols;
}

}  // namespace tarq
