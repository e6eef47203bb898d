#pragma once

// Shared pieces of the transfer tests: a scratch folder, a channel over
// bytes in memory, and a connected pair of descriptors for running a sender
// and a receiver (or a scripted peer) on two threads.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "transfer/byte_channel.h"
#include "transfer/fd_channel.h"

namespace tarq::transfer_test {

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/tarq-xfer-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

inline void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string random_data(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Reads come from `input`; after its end the channel is gone (as a closed
// connection). Writes are appended to `output`.
struct MemoryChannel {
  std::string input;
  size_t pos = 0;
  std::string output;
  ByteChannel channel() {
    ByteChannel c;
    c.read = [this](uint8_t* buf, size_t size, int) -> long {
      if (pos == input.size()) return kChannelGone;
      const size_t n = std::min(size, input.size() - pos);
      std::copy(input.begin() + static_cast<long>(pos), input.begin() + static_cast<long>(pos + n), buf);
      pos += n;
      return static_cast<long>(n);
    };
    c.write = [this](const uint8_t* b, size_t n) {
      output.append(reinterpret_cast<const char*>(b), n);
      return true;
    };
    c.flush = [] { return true; };
    c.purge = [this] { pos = input.size(); };
    c.cancelled = [] { return false; };
    return c;
  }
};

// Two connected stream sockets; each end makes a descriptor channel.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  ~SocketPair() {
    close_a();
    close_b();
  }
  void close_a() {
    if (a >= 0) ::close(a);
    a = -1;
  }
  void close_b() {
    if (b >= 0) ::close(b);
    b = -1;
  }
  int a = -1;
  int b = -1;
};

}  // namespace tarq::transfer_test
