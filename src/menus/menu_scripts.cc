#include "menus/menu_scripts.h"

#include <atomic>
#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"

namespace tarq {

namespace {
std::atomic<MenuScriptRunner> g_runner{nullptr};
constexpr size_t kScriptFileMax = 63;
}  // namespace

void register_menu_script_runner(MenuScriptRunner runner) { g_runner.store(runner); }

bool menu_script_exists(std::string_view command) {
  if (command.empty()) return false;
  std::string file = std::string(command.substr(0, kScriptFileMax - 2)) + ".V";
  const Config& c = cfg();
  return find_file(file, {c.Scripts, c.Main}).has_value();
}

int run_menu_script(Context& context, std::string_view command) {
  MenuScriptRunner runner = g_runner.load();
  return runner ? runner(context, command) : -1;
}

}  // namespace tarq
