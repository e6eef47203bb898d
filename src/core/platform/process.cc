#include "core/platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

extern char** environ;

namespace tarq {

namespace {

constexpr int kPassedFdNumber = kChildPassedFd;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// What a new child gets. -1 for in/out/err leaves that descriptor as it is
// in the parent.
struct SpawnPlan {
  const char* folder = nullptr;  // nullptr or "" keeps the current folder
  int in = -1, out = -1, err = -1;
  int pass = -1;                 // descriptor to hand over at kPassedFdNumber
  bool new_group = true;
  bool new_session = false;      // setsid, and `in` becomes the controlling terminal
};

// Child side of spawn. Only async-signal-safe calls: the parent may have other
// threads, and one of them may hold a lock (malloc's, for one) at the fork.
[[noreturn]] void child_exec(const SpawnPlan& plan, char* const argv[], int report_fd, int max_fd) {
  auto fail = [&report_fd]() {
    int e = errno;
    ssize_t ignored = write(report_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
  };
  if (plan.new_session) {
    if (setsid() < 0) fail();
  } else if (plan.new_group && setpgid(0, 0) != 0) {
    fail();
  }
  // Dispositions set to ignore (SIGPIPE, the console keys) survive exec; the
  // command must start with the defaults and nothing blocked.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.folder && plan.folder[0] && chdir(plan.folder) != 0) fail();

  // Lift every source above the target numbers first so no dup2 overwrites a
  // source that is still needed.
  constexpr int kHigh = 10;
  int in = plan.in >= 0 ? fcntl(plan.in, F_DUPFD, kHigh) : -1;
  int out = plan.out >= 0 ? fcntl(plan.out, F_DUPFD, kHigh) : -1;
  int err = plan.err >= 0 ? fcntl(plan.err, F_DUPFD, kHigh) : -1;
  int pass = plan.pass >= 0 ? fcntl(plan.pass, F_DUPFD, kHigh) : -1;
  int report = fcntl(report_fd, F_DUPFD_CLOEXEC, kHigh);
  if ((plan.in >= 0 && in < 0) || (plan.out >= 0 && out < 0) || (plan.err >= 0 && err < 0) ||
      (plan.pass >= 0 && pass < 0) || report < 0)
    fail();
  report_fd = report;
  // dup2 gives the new numbers without close-on-exec.
  if (in >= 0 && dup2(in, 0) < 0) fail();
  if (plan.new_session && in >= 0 && ioctl(0, TIOCSCTTY, 0) != 0) fail();
  if (out >= 0 && dup2(out, 1) < 0) fail();
  if (err >= 0 && dup2(err, 2) < 0) fail();
  int next = kPassedFdNumber;
  if (pass >= 0 && dup2(pass, next++) < 0) fail();
  // The report pipe sits right after what the child keeps; exec closes it.
  if (dup3(report, next, O_CLOEXEC) < 0) fail();
  report_fd = next;
  // Nothing else reaches the command, close-on-exec or not.
  if (close_range(static_cast<unsigned>(next + 1), ~0U, 0) != 0) {
    for (int fd = next + 1; fd < max_fd; ++fd) close(fd);
  }
  execve("/bin/sh", argv, environ);
  fail();
  _exit(127);
}

// Forks and execs `/bin/sh -c command` according to plan. The pid, or -1
// with nothing left behind (a child that failed before exec is reaped).
pid_t spawn(const std::string& command, const SpawnPlan& plan) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  char sh[] = "sh";
  char dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
  long open_max = sysconf(_SC_OPEN_MAX);
  int max_fd = open_max > 0 && open_max < 1 << 20 ? static_cast<int>(open_max) : 1 << 16;

  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    child_exec(plan, argv, report[1], max_fd);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  // The report pipe closes at exec (success) or carries errno (failure).
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    errno = child_errno;
    return -1;
  }
  return pid;
}

int set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Records the exit status if the child has ended, without reaping it.
void note_end(ChildProcess& child) {
  if (child.ended || child.pid <= 0) return;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  if (info.si_pid == 0) return;
  child.ended = true;
  child.exit_code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Reaps the child and releases everything the record holds.
int reap_and_release(ChildProcess& child) {
  int code = -1;
  if (child.pid > 0) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    code = r == child.pid ? decode_status(status) : child.exit_code;
  }
  close_fd(child.stdin_fd);
  close_fd(child.stdout_fd);
  close_fd(child.pid_fd);
  child.pid = -1;
  child.passed_fd = -1;
  child.piped = false;
  child.terminal = false;
  child.ended = true;
  child.exit_code = code;
  return code;
}

// Waits until the child ends or timeout_ms passes; true when it ended.
bool wait_for_end(ChildProcess& child, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    note_end(child);
    if (child.ended) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (child.pid_fd >= 0) {
      pollfd p{child.pid_fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    } else {
      // Kernels before 5.3 have no pidfd: check again every 20 ms.
      timespec ts{0, 20 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid(o.pid), pid_fd(o.pid_fd), stdin_fd(o.stdin_fd), stdout_fd(o.stdout_fd), passed_fd(o.passed_fd),
      piped(o.piped), terminal(o.terminal), ended(o.ended), exit_code(o.exit_code) {
  o.pid = -1;
  o.pid_fd = o.stdin_fd = o.stdout_fd = o.passed_fd = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    this->~ChildProcess();
    new (this) ChildProcess(std::move(o));
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid > 0) {
    // Abandoned (a hang-up unwound past the door): no grace period.
    killpg(pid, SIGKILL);
    reap_and_release(*this);
  }
}

int process_start(ChildProcess& child, const std::string& command, const std::string& folder, bool piped,
                  int fd_to_pass) {
  return process_start(child, command, folder, piped ? ChildIo::kPipes : ChildIo::kNone, fd_to_pass);
}

namespace {

// A pseudo-terminal pair for a child: master (ours, non-blocking) and slave.
bool open_terminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
      set_nonblocking(master) != 0) {
    close_fd(master);
    return false;
  }
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    close_fd(master);
    return false;
  }
  // Lines in (the relay sends whole lines; a CR is dropped, so a program
  // reads "text\n"; Ctrl-D alone on a line is end of input), output as
  // written, no echo, no signal or flow-control keys.
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    t.c_iflag = IGNCR;
    t.c_oflag = 0;
    t.c_lflag = ICANON;
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
    tcsetattr(slave, TCSANOW, &t);
  }
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &size);
  return true;
}

int start_on_terminal(ChildProcess& child, const std::string& command, const std::string& folder, int fd_to_pass) {
  int master = -1, slave = -1;
  if (!open_terminal(master, slave)) return -1;
  int master_in = fcntl(master, F_DUPFD_CLOEXEC, 0);
  if (master_in < 0) {
    close_fd(master);
    close_fd(slave);
    return -1;
  }
  SpawnPlan plan;
  plan.folder = folder.c_str();
  plan.pass = fd_to_pass;
  plan.in = plan.out = plan.err = slave;
  plan.new_session = true;
  pid_t pid = spawn(command, plan);
  close_fd(slave);
  if (pid < 0) {
    close_fd(master);
    close_fd(master_in);
    return -1;
  }
  child.pid = pid;
  child.pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  child.stdin_fd = master_in;
  child.stdout_fd = master;
  child.piped = true;
  child.terminal = true;
  child.passed_fd = fd_to_pass >= 0 ? kPassedFdNumber : -1;
  return 0;
}

}  // namespace

int process_start(ChildProcess& child, const std::string& command, const std::string& folder, ChildIo io,
                  int fd_to_pass) {
  if (child.pid > 0) return -1;
  child = ChildProcess();
  if (io == ChildIo::kTerminal) return start_on_terminal(child, command, folder, fd_to_pass);
  const bool piped = io == ChildIo::kPipes;
  child = ChildProcess();
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  int null_fd = -1;
  auto close_all = [&]() {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &null_fd}) close_fd(*fd);
  };
  SpawnPlan plan;
  plan.folder = folder.c_str();
  plan.pass = fd_to_pass;
  if (piped) {
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || set_nonblocking(in[1]) != 0 ||
        set_nonblocking(out[0]) != 0) {
      close_all();
      return -1;
    }
    plan.in = in[0];
    plan.out = plan.err = out[1];
  } else {
    null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return -1;
    plan.in = plan.out = plan.err = null_fd;
  }
  pid_t pid = spawn(command, plan);
  // The child's ends belong to the child alone.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(null_fd);
  if (pid < 0) {
    close_all();
    return -1;
  }
  child.pid = pid;
  // Safe against pid reuse: the child is ours and not reaped yet.
  child.pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  child.stdin_fd = in[1];
  child.stdout_fd = out[0];
  child.piped = piped;
  child.passed_fd = fd_to_pass >= 0 ? kPassedFdNumber : -1;
  return 0;
}

long process_read(ChildProcess& child, void* buffer, size_t size) {
  if (!child.piped) return process_running(child) ? 0 : -1;
  if (child.stdout_fd < 0) return -1;
  for (;;) {
    ssize_t n = read(child.stdout_fd, buffer, size);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return size == 0 ? 0 : -1;  // every writer closed: the child ended
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

long process_write(ChildProcess& child, const void* bytes, size_t length) {
  if (!child.piped) return 0;
  if (child.stdin_fd < 0) return -1;
  for (;;) {
    // EPIPE rather than SIGPIPE relies on platform_init_signals().
    ssize_t n = write(child.stdin_fd, bytes, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int process_running(ChildProcess& child) {
  if (child.pid <= 0) return 0;
  note_end(child);
  return child.ended ? 0 : 1;
}

void process_kill(ChildProcess& child) {
  if (child.pid > 0) killpg(child.pid, SIGKILL);
}

int process_close(ChildProcess& child) {
  if (child.pid <= 0) return -1;
  // Closing our ends first lets a child that reads its input or is stuck
  // writing to a full pipe end by itself.
  close_fd(child.stdin_fd);
  close_fd(child.stdout_fd);
  wait_for_end(child, kCloseWaitMs);
  // Whether the child ended or not, its group goes: a door must not leave
  // processes behind that still hold the caller's connection. The unreaped
  // child keeps the group id ours until this is done.
  killpg(child.pid, SIGKILL);
  return reap_and_release(child);
}

int run_command(const std::string& command, const std::string& folder) {
  SpawnPlan plan;
  plan.folder = folder.c_str();
  plan.new_group = false;
  pid_t pid = spawn(command, plan);
  if (pid < 0) return -1;
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return r == pid ? decode_status(status) : -1;
}

std::string interactive_shell() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && access(shell, X_OK) == 0) return shell;
  return "/bin/sh";
}

}  // namespace tarq
