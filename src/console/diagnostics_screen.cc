// The diagnostics page: folders, key files, table sizes and disk space.

#include <optional>

#include "console/config_screens.h"
#include "core/platform/fs.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/output.h"
#include "users/user_db.h"

namespace tarq {

namespace {

constexpr const char* kMenuFiles[] = {"MAIN.FB", "MESSAGE.FB", "EMAIL.FB", "FILE.FB", "INFO.FB", "SYSOP.FB", "START.V"};

}  // namespace

void diagnostics_screen(Context& c, ConfigEditing& e) {
  const Config& w = e.work;
  ScreenPager page(c, "Diagnostics");
  page.start();
  const std::pair<const char*, const std::string*> paths[] = {
      {"Main", &w.Main}, {"Scripts", &w.Scripts}, {"Data", &w.Data},         {"Text", &w.Text},
      {"Temp", &w.Temp}, {"Database", &w.Database}, {"Upload", &w.Upload}, {"Doors", &w.Doors},
  };
  for (const auto& [name, path] : paths) {
    page.line();
    put_textf(c, " %-9s %-50.50s %s\n", name, path->c_str(), is_directory(*path) ? "\0035OK\0030" : "\0036MISSING\0030");
  }
  page.line();
  newline(c);
  for (const char* name : kMenuFiles) {
    page.line();
    bool found = find_file(name, {w.Scripts, w.Main}).has_value();
    put_textf(c, " %-12s %s\n", name, found ? "\0035found\0030" : "\0036missing\0030");
  }
  page.line();
  put_textf(c, " %-12s %s\n", "DEFAULT.S",
            find_file("DEFAULT.S", {w.Text, w.Main}) ? "\0035found\0030" : "\0036missing (built-in text used)\0030");
  page.lines(3);
  put_textf(c, "\n Users: %d   Topics: %d   Databases: %d   Doors: %d   Events: %d\n", std::max(user_count(), 0),
            static_cast<int>(w.Topics.size()), static_cast<int>(w.Bases.size()), static_cast<int>(w.DoorDefs.size()),
            static_cast<int>(w.Events.size()));
  put_textf(c, " Telnet port %d, %d channel(s)\n", w.Port, w.Nodes);
  for (const BaseDef& b : w.Bases) {
    if (find_topic(b.Group, w)) continue;
    page.line();
    put_textf(c, " \0036Database %s uses undefined group '%c'\0030\n", b.File.c_str(), b.Group ? b.Group : ' ');
  }
  uint64_t total = 0, free_bytes = 0;
  if (disk_space(w.Main, &total, &free_bytes) == 0) {
    page.line();
    put_textf(c, " Disk: %llu MB free of %llu MB\n", static_cast<unsigned long long>(free_bytes >> 20),
              static_cast<unsigned long long>(total >> 20));
  }
  newline(c);
  press_any_key(c);
}

}  // namespace tarq
