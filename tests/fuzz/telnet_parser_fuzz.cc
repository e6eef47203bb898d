// The telnet input parser over any byte stream, for a CP437 or a UTF-8
// caller: it must not crash, must keep its buffers in bounds and its screen
// size in range, and must consume every byte while the ring has room (for a
// UTF-8 caller one byte may give two: a '?' for a broken character, then
// itself). Then the same data, sent as a client sends data (IAC doubled; in
// line mode each CR as CR LF; by a UTF-8 terminal each byte from 0x80 up as
// its CP437 character in UTF-8), must come out whole however it is cut into
// pieces and however full the ring gets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/util/cp437.h"
#include "session/telnet_parser.h"

namespace {

// Takes up to `count` bytes out of the ring, oldest first.
void drain(tarq::Context& c, std::string& out, size_t count) {
  while (count-- > 0 && c.input.tail != c.input.head) {
    out += static_cast<char>(c.input.ring[static_cast<size_t>(c.input.tail)]);
    c.input.tail = (c.input.tail + 1) % static_cast<int>(tarq::kInputRingSize);
  }
}

void check_round_trip(const uint8_t* data, size_t size, bool raw, bool utf8 = false) {
  static std::unique_ptr<tarq::Context> ctx = std::make_unique<tarq::Context>();
  tarq::context_init(*ctx, 1);
  ctx->telnet.raw_input = raw ? 1 : 0;
  if (utf8) ctx->terminal.charset = tarq::kCharsetUtf8;
  std::string payload, wire;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    // Line mode folds LF and CR NUL into CR, so those cannot round-trip.
    if (!raw && (b == '\n' || b == 0)) continue;
    payload += static_cast<char>(b);
    if (utf8 && b >= 0x80) {
      wire += tarq::cp437_to_utf8_glyphs(std::string(1, static_cast<char>(b)));
      continue;
    }
    wire += static_cast<char>(b);
    if (b == 255) wire += static_cast<char>(b);
    if (!raw && b == '\r') wire += '\n';
  }
  const auto* w = reinterpret_cast<const uint8_t*>(wire.data());
  std::string out, replies;
  size_t pos = 0, turn = 0;
  while (pos < wire.size()) {
    size_t piece = 1 + (size ? data[turn % size] : 0) % 97;
    if (piece > wire.size() - pos) piece = wire.size() - pos;
    size_t done = tarq::telnet_parse(*ctx, w + pos, piece, replies);
    pos += done;
    // Drain a varying amount; always some when nothing went in.
    size_t take = (size ? data[(turn * 7) % size] : 0) * 67u;
    drain(*ctx, out, done == 0 ? tarq::kInputRingSize : take);
    ++turn;
  }
  drain(*ctx, out, tarq::kInputRingSize);
  if (out != payload) abort();
  if (!replies.empty()) abort();  // plain data asks for no answer
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<tarq::Context> ctx = std::make_unique<tarq::Context>();
  tarq::context_init(*ctx, 1);
  if (size > 0) ctx->telnet.raw_input = data[0] & 1;
  if (size > 0 && (data[0] & 2)) ctx->terminal.charset = tarq::kCharsetUtf8;
  const size_t room_needed = ctx->terminal.charset == tarq::kCharsetUtf8 ? 2 : 1;
  std::string replies;
  // Feed in pieces whose sizes come from the data, taking bytes out of the
  // ring now and then, as the session does.
  size_t pos = 0;
  while (pos < size) {
    size_t piece = 1 + data[pos] % 64;
    if (piece > size - pos) piece = size - pos;
    size_t done = tarq::telnet_parse(*ctx, data + pos, piece, replies);
    if (done < piece && tarq::input_ring_free(*ctx) >= room_needed) abort();
    if (done == 0) ctx->input.tail = ctx->input.head;  // empty the ring
    pos += done;
    if (ctx->telnet.subneg_length < 0 || ctx->telnet.subneg_length > static_cast<int>(tarq::kSubnegSize)) abort();
    if (ctx->terminal.width < 11 && ctx->terminal.width != 80) abort();
    if (ctx->terminal.width > 999 || ctx->terminal.height > 999 || ctx->terminal.height < 6) abort();
    if (ctx->terminal.type.size() > tarq::kTerminalTypeMax) abort();
    if (ctx->telnet.state < 0 || ctx->telnet.state > 4) abort();
    if (ctx->telnet.utf8.length > 3) abort();  // a character is finished or dropped by its fourth byte
  }
  // Replies are whole commands (3 bytes) or the terminal-type request (6).
  if (replies.size() % 3 != 0) abort();

  check_round_trip(data, size, true);
  check_round_trip(data, size, false);
  check_round_trip(data, size, false, true);
  return 0;
}
