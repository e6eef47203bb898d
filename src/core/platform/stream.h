#pragma once

#include <cstddef>

namespace tarq {

// Byte streams on any descriptor that carries one: a pipe, a socket, a
// terminal. (Sockets alone have socket.h; these serve code that is handed
// "some descriptor", such as a transfer over a program's standard input and
// output.)

// A descriptor and what it is, looked up once (stream_fd).
struct StreamFd {
  int fd = -1;
  bool socket = false;
};
StreamFd stream_fd(int fd);

// Waits up to timeout_ms (negative: no limit, 0: only a look) until bytes
// are waiting, then reads what is there, at most size bytes. Returns the
// count, 0 on time-out, -1 at end of input (the other end closed) or on an
// error. A socket is read first without waiting, so a busy stream costs one
// system call a read.
long stream_read(const StreamFd& s, void* buffer, size_t size, int timeout_ms);

// Writes every byte or fails: returns length, or -1. Waits for room with
// poll and gives up when nothing could be written for stall_ms (the reader
// stopped reading). Never raises SIGPIPE on a socket; on a pipe whose reader
// is gone the write fails with EPIPE where SIGPIPE is ignored (the programs
// ignore it). A pipe is written in pieces of at most PIPE_BUF after poll says
// there is room, so the call never blocks past its stall limit.
long stream_write_all(const StreamFd& s, const void* data, size_t length, int stall_ms);

}  // namespace tarq
