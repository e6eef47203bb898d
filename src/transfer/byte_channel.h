#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarq {

// What the transfer engine talks to: a byte stream to the peer. The engine
// never sees a session or a socket; an adapter gives it these five calls
// (fd_channel.h over a socket or pipes, session/transfer_channel.h over a
// caller's telnet stream). Every call is made on the transfer's own thread.
struct ByteChannel {
  // Waits up to timeout_ms (0: only a look) for input and takes what is
  // there, at most size bytes. Returns the count, 0 when nothing came in
  // time, kChannelGone when the connection is lost.
  std::function<long(uint8_t* buffer, size_t size, int timeout_ms)> read;
  // Queues bytes for the peer; false when the connection is lost.
  std::function<bool(const uint8_t* bytes, size_t length)> write;
  // Sends what is queued; false when the connection is lost.
  std::function<bool()> flush;
  // Discards input until 100 ms pass without a byte.
  std::function<void()> purge;
  // True when the transfer must stop now although the connection works (the
  // session is being ended: forced logoff, shutdown). Asked between waits.
  std::function<bool()> cancelled;
};

inline constexpr long kChannelGone = -1;

}  // namespace tarq
