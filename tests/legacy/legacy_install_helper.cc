// Writes the sample installation of the predecessor into a folder and prints
// what importing it must give to each user, one line each:
// handle TAB password TAB level TAB outcome.
#include <cstdio>

#include "legacy_install.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: legacy_install_helper FOLDER\n");
    return 2;
  }
  tarq::legacy_fixture::write_sample_install(argv[1]);
  for (const auto& u : tarq::legacy_fixture::sample_users())
    printf("%s\t%s\t%d\t%s\n", u.handle.c_str(), u.password.c_str(), u.level, u.outcome);
  return 0;
}
