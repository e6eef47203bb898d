#include "menus/menu_scripts.h"

#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "session/services.h"

namespace tarq {

namespace {
constexpr size_t kScriptFileMax = 63;
}  // namespace

bool menu_script_exists(std::string_view command) {
  if (command.empty()) return false;
  std::string file = std::string(command.substr(0, kScriptFileMax - 2)) + ".V";
  const Config& c = cfg();
  return find_file(file, {c.Scripts, c.Main}).has_value();
}

int run_menu_script(Context& context, std::string_view command) {
  auto runner = services().menu_script;
  return runner ? runner(context, command) : -1;
}

}  // namespace tarq
