#include "doors/dosbox_door.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/process.h"
#include "core/platform/socket.h"
#include "core/util/paths.h"
#include "core/util/shell_quote.h"
#include "core/util/strings.h"
#include "doors/dosbox_setup.h"
#include "doors/nullmodem_link.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_driver.h"
#include "session/telnet_parser.h"
#include "session/transfer_channel.h"

namespace tarq {

namespace {

std::mutex g_settings_mutex;
DosBoxSettings g_settings;

DosBoxSettings settings() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

constexpr size_t kDosboxReadChunk = 16384;
constexpr int kTickMs = 100;  // a look at the caller and DOSBox while waiting
constexpr const char* kDriverName = "VEXDOOR.COM";
constexpr const char* kConfigName = "DOSBOX.CNF";


// The caller's waiting bytes, raw, with CR LF and CR NUL folded to CR.
bool take_caller_bytes(Context& c, ByteChannel& channel, CallerKeyFold& fold, std::string& out) {
  if (c.local != 0) {
    // The sysop at the console: keys as the console gives them.
    bool took = false;
    while (peek_key(c) >= 0) {
      const int key = get_key(c, 0);
      if (key < 0) break;
      if (key <= 255) out += static_cast<char>(key);
      took = true;
    }
    return took;
  }
  if (poll_input(c, 0) == -2) return false;
  bool took = false;
  uint8_t buffer[4096];
  while (input_ring_used(c) > 0) {
    const long n = channel.read(buffer, sizeof buffer, 0);
    if (n <= 0) break;
    std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    fold.fold(bytes);
    out += bytes;
    took = true;
  }
  return took;
}

// Waits for DOSBox to connect, watching the caller and DOSBox itself.
Socket accept_link(Context& c, int listener, ChildProcess& child, int wait_ms) {
  const int64_t deadline = monotonic_ms() + wait_ms;
  while (monotonic_ms() < deadline && !relay_must_end(c)) {
    Socket link = socket_accept(listener, kTickMs);
    if (link.valid()) return link;
    if (!process_running(child)) break;
  }
  return Socket();
}

}  // namespace

void set_dosbox_settings(const DosBoxSettings& s) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = s;
}

std::string find_dos_driver() {
  const std::string dir = get_program_dir();
  for (const std::string& candidate :
       {join_path(join_path(dir, "dos"), kDriverName), join_path(dir, "../share/tarquell/dos/" + std::string(kDriverName))}) {
    if (file_exists(candidate)) return candidate;
  }
  return {};
}

int read_dos_result(const std::string& work_folder, int exit_code, std::string& reason) {
  reason.clear();
  int result = exit_code;
  if (auto ret = resolve_case(join_path(work_folder, "vexdoor.RET"))) {
    if (auto text = read_whole_file(*ret)) {
      const size_t at = text->find_first_of("-0123456789");
      if (at != std::string::npos) result = static_cast<int>(std::strtol(text->c_str() + at, nullptr, 10));
    }
  }
  if (result != -1) return result;
  if (auto err = resolve_case(join_path(work_folder, "vexdoor.ERR"))) {
    if (auto text = read_whole_file(*err)) {
      const size_t first = text->find('\n');
      if (first != std::string::npos) {
        std::string line = text->substr(first + 1);
        const size_t end = line.find_first_of("\r\n");
        if (end != std::string::npos) line.resize(end);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        reason = line;
      }
    }
  }
  return result;
}

int run_dosbox_door(Context& c, const DosDoorStart& start, std::string& failure) {
  const DosBoxSettings s = settings();
  const std::string driver = s.driver_path.empty() ? find_dos_driver() : s.driver_path;
  std::optional<std::string> driver_bytes;
  if (!driver.empty()) driver_bytes = read_whole_file(driver);
  if (!driver_bytes) {
    failure = "VEXDOOR.COM is not installed beside the program";
    return -1;
  }
  if (write_file_atomic(join_path(start.work_folder, kDriverName), *driver_bytes) != 0) {
    failure = "cannot write VEXDOOR.COM into the work folder";
    return -1;
  }
  Socket listener = listen_tcp(0, "127.0.0.1");
  if (!listener.valid()) {
    failure = "cannot open the loopback port for DOSBox";
    return -1;
  }
  DosBoxRun run;
  run.drives = start.drives.drives();
  run.port = socket_local_port(listener.get());
  run.cycles = s.cycles;
  run.start_dos_folder = start.start_dos_folder;
  run.driver_dos_path = start.work_dos_folder + kDriverName;
  run.env_dos_path = start.work_dos_folder + "VEXDOOR.ENV";
  run.node = start.vdd_node;
  const std::string config = dosbox_config(run);
  const std::string config_path = join_path(start.work_folder, kConfigName);
  if (config.empty() || write_file_atomic(config_path, config) != 0) {
    failure = "cannot write the DOSBox configuration";
    return -1;
  }
  // No window and no sound; DOSBox keeps its own files in the work folder.
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + shell_quote(start.work_folder) +
                              " exec " + shell_quote(s.dosbox) + " -conf " + shell_quote(config_path) + " -exit";
  ChildProcess child;
  if (process_start(child, command, start.work_folder, ChildIo::kNone) != 0) {
    failure = "DOSBox could not be started";
    return -1;
  }
  Socket link = accept_link(c, listener.get(), child, s.link_wait_ms);
  listener = Socket();  // one run, one connection
  if (!link.valid()) {
    process_kill(child);
    const int code = process_close(child);
    if (relay_must_end(c)) return -1;  // the caller left before the door came up
    failure = code == 127 ? "DOSBox is not installed (the dosbox package)" : "DOSBox did not connect to the door";
    return -1;
  }
  log_line(c.channel, "DOS door started (DOSBox, node %d): %s", start.vdd_node, start.dos_command.c_str());
  if (start.on_started) start.on_started();

  std::unique_ptr<RawInputScope> raw;
  if (c.local == 0) raw = std::make_unique<RawInputScope>(c);
  ByteChannel channel = session_channel(c);
  NullmodemDecoder decoder;
  CallerKeyFold fold;
  std::string to_door = nullmodem_lines(true), from_door;
  char buffer[kDosboxReadChunk];
  int64_t hung_up_at = -1;
  bool link_open = true;

  for (;;) {
    bool moved = false;
    if (relay_must_end(c) && hung_up_at < 0) {
      // Carrier goes down: the door sees it and ends; DOSBox gets a moment.
      hung_up_at = monotonic_ms();
      to_door = nullmodem_lines(false);
      log_line(c.channel, "Caller hung up in DOS door");
    }
    if (hung_up_at < 0) {
      std::string keys;
      if (take_caller_bytes(c, channel, fold, keys)) {
        to_door += nullmodem_escape(keys);
        moved = true;
      }
    }
    if (!to_door.empty() && link_open) {
      if (socket_send_all(link.get(), to_door.data(), to_door.size(), 2000) < 0) link_open = false;
      to_door.clear();
    }
    if (link_open && socket_wait_readable(link.get(), 0) > 0) {
      const long n = socket_receive(link.get(), buffer, sizeof buffer);
      if (n <= 0) {
        link_open = false;  // DOSBox ended
      } else {
        from_door.clear();
        decoder.feed(std::string_view(buffer, static_cast<size_t>(n)), from_door);
        if (!from_door.empty() && hung_up_at < 0) {
          put_binary(c, from_door);
          flush_output(c);
        }
        moved = true;
      }
    }
    if (decoder.dtr_dropped() && hung_up_at < 0) {
      log_line(c.channel, "DOS door dropped DTR (hang up)");
      flush_output(c);
      c.hung_up = 1;
      continue;
    }
    const bool running = process_running(child) != 0;
    if (!link_open && !running) break;
    if (!link_open && hung_up_at < 0) hung_up_at = monotonic_ms();  // DOSBox is on its way out
    if (hung_up_at >= 0 && monotonic_ms() - hung_up_at >= s.hangup_grace_ms) {
      process_kill(child);
      break;
    }
    if (moved) continue;
    int timeout = hung_up_at >= 0 ? kTickMs : -1;
    if (child.pid_fd < 0 || c.local != 0) timeout = kTickMs;
    const int socket = c.local == 0 && hung_up_at < 0 ? c.socket : -1;
    const int ready = wait_ready_or_woken(c,
                                          {{link_open ? link.get() : -1, kWaitRead},
                                           {running ? child.pid_fd : -1, kWaitRead},
                                           {socket, kWaitRead}},
                                          timeout);
    if (ready < 0) c.hung_up = 1;
  }
  link = Socket();
  const int code = process_close(child);
  if (raw && !c.hung_up) settle_after_transfer(c);
  raw.reset();
  std::string reason;
  const int result = read_dos_result(start.work_folder, code, reason);
  if (result == -1) {
    log_line(c.channel, "vexdoor could not run %s: %s", start.dos_command.c_str(),
             reason.empty() ? "unknown error" : reason.c_str());
    if (!c.hung_up) {
      put_textf(c, "\0036The door program could not be started%s%s.\0030\n", reason.empty() ? "" : ": ",
                reason.c_str());
    }
  }
  return result;
}

}  // namespace tarq
