// tarqcfg: the configuration program. It runs the shared start-up and then
// exactly one action: an import, a network call-out, the network preset, or
// the configuration editor on the local console.
#include <cstdio>

#include "console/editor_action.h"
#include "core/entry/options.h"
#include "programs/startup.h"
#include "programs/subsystems.h"

int main(int argc, char** argv) {
  tarq::Options opts;
  if (auto status = tarq::run_startup(argc, argv, opts)) return *status;
  tarq::register_subsystems();
  if (opts.qnet) return tarq::not_available("The QWK network call-out");
  if (opts.pyrlmesh) return tarq::not_available("The Pyrl-Mesh network preset");
  if (tarq::run_console_editor() != 0) {
    fprintf(stderr, "The configuration editor needs a terminal on standard input and output.\n");
    return 1;
  }
  return 0;
}
