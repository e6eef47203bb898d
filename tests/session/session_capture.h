#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/platform/clock.h"
#include "session/context.h"
#include "session/output.h"

namespace tarq::strings_test {

// A telnet session whose socket is one end of a socket pair: take() flushes
// the output and returns what the caller received. Binary output is on, so
// bytes pass unchanged except the 255 doubling.
struct SessionCapture {
  SessionCapture() {
    context = std::make_unique<Context>();
    context_init(*context, 63);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ADD_FAILURE() << "socketpair";
    context->socket = fds[0];
    peer = fds[1];
    fcntl(peer, F_SETFL, O_NONBLOCK);
    context->telnet.output_binary = 1;
    context->user.security_level = 10;
    context->times.last_input_ms = monotonic_ms();  // as the session driver starts it
  }
  ~SessionCapture() {
    close(context->socket);
    close(peer);
  }
  std::string take() {
    flush_output(*context);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(peer, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  Context& operator*() { return *context; }
  Context* operator->() { return context.get(); }

  std::unique_ptr<Context> context;
  int peer = -1;
};

}  // namespace tarq::strings_test
