// Arbitrary bytes through the INI parser, the configuration loader, a save
// and a reload: none of it may crash or read out of bounds, and what a save
// writes must load back to the same configuration (saved again, same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/config/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarq::IniFile ini = tarq::ini_parse(text);
  tarq::ini_list_sections(ini, "Base ", 512);
  tarq::ini_get_int(ini, "Main", "Nodes", 4);

  tarq::set_program_dir("/bbs");
  tarq::Config c;
  tarq::config_load_text(c, text);
  tarq::Config again;
  const std::string saved = tarq::config_to_text(c);
  tarq::config_load_text(again, saved);
  if (tarq::config_to_text(again) != saved) std::abort();
  return 0;
}
