// Runs the local console in raw mode and prints the code of every key it
// reads on a line of its own; 'q' ends it. Used by test_console_keys.py
// inside tmux.
//   console_keys_helper            keys only
//   console_keys_helper crash DIR  also installs the crash handler (report in
//                                  DIR); the key 'c' then aborts the process
// The key 'w' writes a line of CP437 through both output calls.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/platform/console.h"
#include "core/platform/crash.h"

int main(int argc, char** argv) {
  bool crash_mode = argc >= 3 && std::string(argv[1]) == "crash";
  if (crash_mode && tarq::crash_install(argv[2]) != 0) return 2;

  tarq::ConsoleGuard console;
  if (!console.ok()) return 3;
  int cols = 0, rows = 0;
  tarq::console_size(&cols, &rows);
  tarq::console_title("keys\x07\x1b]0;injected");
  tarq::console_write("SIZE " + std::to_string(cols) + " " + std::to_string(rows) + "\r\n");
  tarq::console_write("READY " + std::to_string(getpid()) + "\r\n");
  for (;;) {
    int key = tarq::console_read_key(-1);
    if (key == tarq::kKeyTimeout) return 4;
    tarq::console_write("KEY " + std::to_string(key) + "\r\n");
    if (key == 'q') return 0;
    if (key == 'c' && crash_mode) std::abort();
    if (key == 'w') {
      tarq::console_write("\xC9\xCD\xBB \x1b[1mB\x1b[0m \x01|");
      tarq::console_write_raw("\x01\x1b[|");
      tarq::console_write("\r\n");
    }
  }
}
