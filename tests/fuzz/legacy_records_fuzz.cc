// The predecessor's configuration and user files come from another system:
// any bytes read within the tables' capacities and the fields' widths, and
// every record read keeps the promises the import relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/paths.h"
#include "legacy/legacy_config_records.h"
#include "legacy/legacy_user_records.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

bool trimmed(const std::string& s) {
  return s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t' &&
                       s.back() != '\r' && s.back() != '\n');
}

bool no_nul(const std::string& s) { return s.find('\0') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto m = tarq::read_main_cfg(bytes)) {
    check(size >= tarq::kLegacyMainMinBytes);
    for (const std::string* s : {&m->BBSName, &m->SysOp, &m->PhoneFormat, &m->TimeZone})
      check(trimmed(*s) && no_nul(*s) && s->size() <= 40);
  }

  auto groups = tarq::read_dbgroup_cfg(bytes);
  check(groups.size() <= tarq::kMaxTopics);
  for (const auto& g : groups) {
    check(g.ID != '\0' && g.ID != ' ');
    check(g.Type == 'M' || g.Type == 'F' || g.Type == 'O');
    check(trimmed(g.Description) && no_nul(g.Description) && g.Description.size() <= 64);
  }

  auto bases = tarq::read_database_cfg(bytes);
  check(bases.size() <= tarq::kMaxBases);
  for (const auto& b : bases) {
    check(!b.stem.empty() && b.stem.size() <= 8 && tarq::bare_file_name(b.stem) == b.stem &&
          tarq::native_path(b.stem) == b.stem);
    tarq::BaseDef def = tarq::base_from_legacy(b, groups, "/bbs");
    // A file base's folder is always one name below FILES.
    if (!def.Path.empty()) {
      check(def.Path.rfind("/bbs/FILES/", 0) == 0);
      std::string last = def.Path.substr(11);
      check(!last.empty() && last.find('/') == std::string::npos && last != "." && last != "..");
    }
  }

  auto colors = tarq::read_color_cfg(bytes);
  check(colors.size() <= tarq::kLegacyColorEntries && colors.size() * tarq::kLegacyColorEntry <= size);
  for (const auto& h : colors) check(h.bold <= 1 && h.fg < 8 && h.bg < 8);

  auto events = tarq::read_events_cfg(bytes);
  check(events.size() <= tarq::kMaxEvents);
  for (const auto& e : events) check(!e.Command.empty() && e.Time != "00:00" && e.Time.size() <= 5 && no_nul(e.Command));

  auto protocols = tarq::read_protocols_cfg(bytes);
  check(protocols.size() <= tarq::kMaxProtocols);
  for (const auto& p : protocols) {
    check(static_cast<uint8_t>(p.Key) > ' ' && p.Key != 127);
    check((p.Command == "internal") == (p.Internal != 0));
    check(p.Name.size() <= 23 && p.Command.size() <= 48 && no_nul(p.Command));
  }

  int last_slot = 0;
  for (const auto& u : tarq::read_userfile(bytes)) {
    check(u.slot > last_slot);
    last_slot = u.slot;
    check(static_cast<size_t>(u.slot - 1) * tarq::kLegacyUserRecord + tarq::kLegacyUserMinBytes <= size);
    check(!u.handle.empty() && trimmed(u.handle) && no_nul(u.handle) && u.handle.size() <= 40);
    check(trimmed(u.real_name) && u.real_name.size() <= 40);
    for (char c : u.real_name) check(static_cast<uint8_t>(c) >= 32 && c != 127);
    check(u.password.size() <= 8 && no_nul(u.password));
    check(u.security_level >= 0 && u.security_level <= 255);
  }
  return 0;
}
