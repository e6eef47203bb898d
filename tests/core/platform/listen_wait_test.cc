#include "core/platform/listen_wait.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/platform/clock.h"

namespace tarq {
namespace {

TEST(ListenWait, ReportsCallerIdleAndStop) {
  Socket listener = listen_tcp(0, "127.0.0.1");
  ASSERT_TRUE(listener.valid());
  WakeFd stop;
  Socket accepted;
  std::string peer;
  EXPECT_EQ(wait_for_caller(listener.get(), stop, 50, &accepted, &peer), ListenEvent::kIdle);

  Socket client = socket_connect("127.0.0.1", socket_local_port(listener.get()), 2000);
  ASSERT_TRUE(client.valid());
  EXPECT_EQ(wait_for_caller(listener.get(), stop, 2000, &accepted, &peer), ListenEvent::kCaller);
  EXPECT_TRUE(accepted.valid());
  EXPECT_EQ(peer, "127.0.0.1");

  // A stop wins over a waiting caller, and stays set for others who watch it.
  Socket second = socket_connect("127.0.0.1", socket_local_port(listener.get()), 2000);
  stop.signal();
  EXPECT_EQ(wait_for_caller(listener.get(), stop, 2000, &accepted, &peer), ListenEvent::kStopped);
  EXPECT_EQ(wait_readable({stop.fd()}, 0), 1);
  EXPECT_EQ(wait_for_caller(-5, stop, 0, &accepted, &peer), ListenEvent::kStopped);
}

// With no descriptor left for the accept, the listener stays readable; the
// wait must pause before it answers, or the loop around it spins a core.
TEST(ListenWait, AcceptWithoutDescriptorsPausesInsteadOfSpinning) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Socket listener = listen_tcp(0, "127.0.0.1");
    WakeFd stop;
    Socket client = socket_connect("127.0.0.1", socket_local_port(listener.get()), 2000);
    if (!listener.valid() || !client.valid() || wait_readable({listener.get()}, 2000) != 1) _exit(2);
    // No descriptor left: a low limit, and every free number below it taken.
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) >= 0) highest = fd;
    rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    Socket accepted;
    std::string peer;
    const int64_t t0 = monotonic_ms();
    int idle = 0;
    for (int i = 0; i < 5; ++i) idle += wait_for_caller(listener.get(), stop, 1000, &accepted, &peer) == ListenEvent::kIdle;
    _exit(idle == 5 && monotonic_ms() - t0 >= 5 * 15 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failed accepts came back at once; 2, 3: set-up failed";
}

}  // namespace
}  // namespace tarq
