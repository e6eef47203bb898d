// Writes TARQ.INI into the folder given: the defaults, or with "load" the
// folder's existing TARQ.INI read and saved back. Used by the configparser test.
#include <cstdio>
#include <cstring>

#include "core/config/config.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder [load]\n", argv[0]);
    return 2;
  }
  tarq::set_program_dir(argv[1]);
  tarq::Config c;
  if (argc > 2 && std::strcmp(argv[2], "load") == 0) {
    if (tarq::config_load(c) != 0) {
      std::fprintf(stderr, "cannot read TARQ.INI\n");
      return 1;
    }
  } else {
    tarq::config_set_defaults(c);
  }
  return tarq::config_save(c) == 0 ? 0 : 1;
}
