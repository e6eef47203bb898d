#include "session/telnet_parser.h"

namespace tarq {

namespace {

enum : int { kStateData = 0, kStateAfterIac = 1, kStateOption = 2, kStateSubneg = 3, kStateSubnegIac = 4 };

constexpr uint8_t kTtypeIs = 0;
constexpr uint8_t kTtypeSend = 1;
constexpr int kRingSlots = static_cast<int>(kInputRingSize);

void reply(std::string& out, uint8_t verb, uint8_t option) {
  out += static_cast<char>(kTelnetIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

bool ring_store(Context& c, uint8_t b) {
  int next = (c.input.head + 1) % kRingSlots;
  if (next == c.input.tail) return false;
  c.input.ring[c.input.head] = b;
  c.input.head = next;
  return true;
}

// A byte from 0x80 up typed by a UTF-8 caller: the CP437 byte of each
// finished character goes into the ring ('?' for what CP437 lacks). False,
// with nothing taken, when the ring has no room for what it gives.
bool store_utf8_byte(Context& c, uint8_t b) {
  const Utf8ToCp437 before = c.telnet.utf8;
  uint8_t out[2];
  const int n = c.telnet.utf8.feed(b, out);
  if (input_ring_free(c) < static_cast<size_t>(n)) {
    c.telnet.utf8 = before;
    return false;
  }
  for (int k = 0; k < n; ++k) ring_store(c, out[k]);
  c.telnet.last_was_cr = 0;
  return true;
}

// Before an ASCII byte of a UTF-8 caller: an unfinished character counts as
// one '?'. False when the ring is full (the character stays pending).
bool end_utf8_character(Context& c) {
  if (c.telnet.utf8.length == 0) return true;
  if (input_ring_free(c) == 0) return false;
  c.telnet.utf8.take_pending();
  ring_store(c, '?');
  return true;
}

// The client asks this side to do (or stop doing) something.
void on_do(Context& c, bool enable, uint8_t n, std::string& out) {
  TelnetOptions& o = c.telnet.options;
  if (enable) {
    if (n == kTelnetEcho || n == kTelnetSga || n == kTelnetBinary) {
      if (!o.will_sent[n]) {
        reply(out, kTelnetWill, n);
        o.will_sent[n] = true;
      }
      if (n == kTelnetBinary) c.telnet.output_binary = 1;
    } else {
      reply(out, kTelnetWont, n);
    }
    return;
  }
  if (o.will_sent[n]) {
    o.will_sent[n] = false;
    reply(out, kTelnetWont, n);
  }
  if (n == kTelnetBinary) c.telnet.output_binary = 0;
}

// The client offers (or withdraws) an option of its own.
void on_will(Context& c, bool enable, uint8_t n, std::string& out) {
  TelnetOptions& o = c.telnet.options;
  if (!enable) {
    o.peer_will[n] = false;
    if (n == kTelnetBinary) c.telnet.peer_binary = 0;
    return;
  }
  if (n != kTelnetBinary && n != kTelnetSga && n != kTelnetTtype && n != kTelnetNaws) {
    reply(out, kTelnetDont, n);
    return;
  }
  if (!o.do_sent[n]) {
    reply(out, kTelnetDo, n);
    o.do_sent[n] = true;
  }
  o.peer_will[n] = true;
  if (n == kTelnetBinary) c.telnet.peer_binary = 1;
  if (n == kTelnetTtype) {
    const char send[] = {char(kTelnetIac), char(kTelnetSb), char(kTelnetTtype), char(kTtypeSend),
                         char(kTelnetIac), char(kTelnetSe)};
    out.append(send, sizeof send);
  }
}

void end_subneg(Context& c) {
  const uint8_t* b = c.telnet.subneg_buffer.data();
  const int n = c.telnet.subneg_length;
  if (n < 2) return;
  if (b[0] == kTelnetNaws && n >= 5) {
    // A full-screen display waiting for a key redraws for the new size.
    if (apply_window_size(c, b[1] * 256 + b[2], b[3] * 256 + b[4])) c.wake.signal();
  } else if (b[0] == kTelnetTtype && b[1] == kTtypeIs) {
    c.terminal.type = clean_terminal_type(std::string_view(reinterpret_cast<const char*>(b + 2), n - 2));
  }
}

}  // namespace

size_t input_ring_used(const Context& c) {
  return static_cast<size_t>((c.input.head - c.input.tail + kRingSlots) % kRingSlots);
}

size_t input_ring_free(const Context& c) { return kInputRingSize - 1 - input_ring_used(c); }

size_t telnet_parse(Context& c, const uint8_t* bytes, size_t length, std::string& out) {
  size_t i = 0;
  for (; i < length; ++i) {
    const uint8_t b = bytes[i];
    switch (c.telnet.state) {
      case kStateData:
        if (b == kTelnetIac && !c.transport.raw) {
          c.telnet.state = kStateAfterIac;
          break;
        }
        if (c.telnet.raw_input) {
          if (!ring_store(c, b)) return i;
          break;
        }
        if (c.terminal.charset == kCharsetUtf8) {
          if (b >= 0x80) {
            if (!store_utf8_byte(c, b)) return i;
            break;
          }
          if (!end_utf8_character(c)) return i;
        }
        // CR LF, CR NUL and a lone LF each arrive as one CR. Only a received
        // CR swallows what follows: a client that ends lines with LF alone
        // must not lose every second Enter.
        if (c.telnet.last_was_cr && (b == '\n' || b == 0)) {
          c.telnet.last_was_cr = 0;
          break;
        }
        if (!ring_store(c, b == '\n' ? '\r' : b)) return i;
        c.telnet.last_was_cr = (b == '\r');
        break;
      case kStateAfterIac:
        c.telnet.state = kStateData;
        if (b == kTelnetIac) {
          const bool text = !c.telnet.raw_input && c.terminal.charset == kCharsetUtf8;
          if (!(text ? store_utf8_byte(c, b) : ring_store(c, b))) {
            c.telnet.state = kStateAfterIac;  // take the pair again when there is room
            return i;
          }
          c.telnet.last_was_cr = 0;
        } else if (b >= kTelnetWill) {
          c.telnet.verb = b;
          c.telnet.state = kStateOption;
        } else if (b == kTelnetSb) {
          c.telnet.subneg_length = 0;
          c.telnet.state = kStateSubneg;
        }
        break;
      case kStateOption:
        c.telnet.state = kStateData;
        switch (c.telnet.verb) {
          case kTelnetDo: on_do(c, true, b, out); break;
          case kTelnetDont: on_do(c, false, b, out); break;
          case kTelnetWill: on_will(c, true, b, out); break;
          default: on_will(c, false, b, out); break;
        }
        break;
      case kStateSubneg:
        if (b == kTelnetIac) {
          c.telnet.state = kStateSubnegIac;
        } else if (c.telnet.subneg_length < static_cast<int>(kSubnegSize)) {
          c.telnet.subneg_buffer[c.telnet.subneg_length++] = b;
        }
        break;
      default:  // kStateSubnegIac
        if (b == kTelnetSe) {
          end_subneg(c);
          c.telnet.state = kStateData;
        } else {
          if (c.telnet.subneg_length < static_cast<int>(kSubnegSize))
            c.telnet.subneg_buffer[c.telnet.subneg_length++] = b;
          c.telnet.state = kStateSubneg;
        }
        break;
    }
  }
  return i;
}

}  // namespace tarq
