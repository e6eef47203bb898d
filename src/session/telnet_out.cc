#include "session/telnet_out.h"

#include <cstdint>

#include "core/platform/socket.h"
#include "session/output.h"

namespace tarq {

namespace {

// Commands leave no trace in the output buffer: they go on the wire at once,
// after whatever text was pending, so the client sees them in order.
void send_now(Context& c, const void* bytes, size_t length) {
  if (c.hung_up.load()) {
    c.output.length = 0;
  } else {
    flush_output(c);
  }
  if (c.local != 0 || c.socket < 0) return;
  if (socket_send_all(c.socket, bytes, length) < 0) c.hung_up = 1;
}

}  // namespace

void telnet_send_command(Context& c, int verb, int option) {
  const uint8_t cmd[3] = {kTelnetIac, static_cast<uint8_t>(verb), static_cast<uint8_t>(option)};
  send_now(c, cmd, sizeof cmd);
}

void telnet_send_raw(Context& c, std::string_view bytes) { send_now(c, bytes.data(), bytes.size()); }

void telnet_startup(Context& c) {
  struct Opening {
    uint8_t verb;
    uint8_t option;
  };
  static constexpr Opening kOpening[] = {
      {kTelnetWill, kTelnetEcho}, {kTelnetWill, kTelnetSga},   {kTelnetWill, kTelnetBinary},
      {kTelnetDo, kTelnetBinary}, {kTelnetDo, kTelnetSga},     {kTelnetDo, kTelnetNaws},
      {kTelnetDo, kTelnetTtype},
  };
  // One write for the whole opening: the same bytes as seven commands.
  uint8_t wire[sizeof kOpening / sizeof kOpening[0] * 3];
  size_t n = 0;
  for (const Opening& o : kOpening) {
    wire[n++] = kTelnetIac;
    wire[n++] = o.verb;
    wire[n++] = o.option;
    if (o.verb == kTelnetWill) {
      c.telnet.options.will_sent.set(o.option);
    } else {
      c.telnet.options.do_sent.set(o.option);
    }
  }
  send_now(c, wire, n);
  c.telnet.output_binary = 1;
}

}  // namespace tarq
