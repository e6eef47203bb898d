// tarqcfg: the configuration program. It runs the shared start-up and then
// exactly one action: an import, a network call-out, the network preset, or
// the configuration editor on the local console.
#include <cstdio>
#include <string>
#include <vector>

#include "console/editor_action.h"
#include "core/entry/options.h"
#include "core/entry/setup.h"
#include "core/platform/console.h"
#include "core/platform/fs.h"
#include "core/config/config.h"
#include "programs/board_backup.h"
#include "qnet/call_out.h"
#include "qnet/network_state.h"
#include "qnet/poller.h"
#include "qnet/preset_network.h"
#include "programs/startup.h"
#include "programs/subsystems.h"
#include "users/first_user.h"

namespace {

constexpr char kNeedsTerminal[] = "The configuration editor needs a terminal on standard input and output.\n";

// /QNET [name]: the call-outs on this thread, progress on the console. 0 when
// at least one network was called and none failed.
int call_networks(const std::string& name) {
  const std::shared_ptr<const tarq::Config> conf = tarq::cfg_snapshot();
  int called = 0, failed = 0;
  for (size_t i = 0; i < conf->Networks.size(); ++i) {
    const tarq::NetworkDef& net = conf->Networks[i];
    if (!tarq::network_selected(net, name)) continue;
    ++called;
    if (tarq::network_call_out(static_cast<int>(i), [](const std::string& text) {
          tarq::console_progress("%s", text.c_str());
        }) != 0)
      ++failed;
    printf("%s: %s\n", net.Name.c_str(), tarq::network_run_state(net.Name).status.c_str());
    fflush(stdout);
  }
  if (called == 0) {
    printf("No QWK network %s.\n", name.empty() ? "is enabled" : "by that name");
    return 1;
  }
  return failed == 0 ? 0 : 1;
}

// /PYRLMESH: the preset network and its bases, numbered and saved.
int create_preset() {
  tarq::Config c = *tarq::cfg_snapshot();
  tarq::create_preset_network(c);
  tarq::number_qwk_conferences(c);
  if (tarq::config_save(c) != 0) {
    fprintf(stderr, "Cannot write %s.\n", tarq::config_path().c_str());
    return 1;
  }
  tarq::config_publish(c);
  printf("Pyrl-Mesh network and message areas created.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The editor is the action unless an option names another; without a
  // terminal it cannot run, and nothing may be created before that is known.
  const tarq::Options early = tarq::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (tarq::runs_console_editor(early) && !tarq::console_is_terminal()) {
    fputs(kNeedsTerminal, stderr);
    return 1;
  }
  // A backup of a folder that holds no board would set a new board up there
  // and back that up: refuse before anything is created.
  if (early.backup) {
    const std::string dir = early.dir_given ? early.dir : tarq::get_program_dir();
    if (!tarq::resolve_case(dir + "/TARQ.INI")) {
      fprintf(stderr, "No board in %s (it has no TARQ.INI); nothing was copied.\n", dir.c_str());
      return 1;
    }
  }
  tarq::Options opts;
  if (auto status = tarq::run_startup(argc, argv, opts)) return *status;
  tarq::register_subsystems();
  if (opts.qnet) return call_networks(opts.qnet_name);
  if (opts.pyrlmesh) return create_preset();
  if (opts.backup) {
    tarq::BackupResult copied;
    if (tarq::backup_board(opts.backup_folder, copied) != 0) {
      fprintf(stderr, "Cannot create %s (it must not exist yet).\n", opts.backup_folder.c_str());
      return 1;
    }
    printf("Copied %d files (%d stores, each whole) into %s.\n", copied.files, copied.stores,
           opts.backup_folder.c_str());
    if (copied.failed > 0) fprintf(stderr, "%d files could not be copied.\n", copied.failed);
    return copied.failed > 0 ? 1 : 0;
  }
  // The editor clears the screen: a password just issued would go unread.
  if (tarq::first_user_issued()) {
    fputs("Note the password, then press Enter to open the configuration editor.\n", stdout);
    fflush(stdout);
    char line[16];
    if (!fgets(line, sizeof line, stdin)) return 1;
  }
  if (tarq::run_console_editor() != 0) {
    fputs(kNeedsTerminal, stderr);
    return 1;
  }
  return 0;
}
