// The telnet input parser over any byte stream: it must not crash, must keep
// its buffers in bounds and its screen size in range, and must consume every
// byte while the ring has room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "session/telnet_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<tarq::Context> ctx = std::make_unique<tarq::Context>();
  tarq::context_init(*ctx, 1);
  if (size > 0) ctx->telnet.raw_input = data[0] & 1;
  std::string replies;
  // Feed in pieces whose sizes come from the data, taking bytes out of the
  // ring now and then, as the session does.
  size_t pos = 0;
  while (pos < size) {
    size_t piece = 1 + data[pos] % 64;
    if (piece > size - pos) piece = size - pos;
    size_t done = tarq::telnet_parse(*ctx, data + pos, piece, replies);
    if (done < piece && tarq::input_ring_free(*ctx) != 0) abort();
    if (done == 0) ctx->input.tail = ctx->input.head;  // empty the ring
    pos += done;
    if (ctx->telnet.subneg_length < 0 || ctx->telnet.subneg_length > static_cast<int>(tarq::kSubnegSize)) abort();
    if (ctx->terminal.width < 11 && ctx->terminal.width != 80) abort();
    if (ctx->terminal.width > 999 || ctx->terminal.height > 999 || ctx->terminal.height < 6) abort();
    if (ctx->terminal.type.size() > tarq::kTerminalTypeMax) abort();
    if (ctx->telnet.state < 0 || ctx->telnet.state > 4) abort();
  }
  // Replies are whole commands (3 bytes) or the terminal-type request (6).
  if (replies.size() % 3 != 0) abort();
  return 0;
}
