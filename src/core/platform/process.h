#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace tarq {

// A started child process. Commands run as `/bin/sh -c command` in a process
// group of their own, so that ending the child ends everything it started.
// The child stays unreaped (a zombie) after it ends until process_close, which
// keeps its pid and group id from being reused while this record refers to them.
// Destroying a record whose child was not closed kills the group and reaps it.
struct ChildProcess {
  pid_t pid = -1;
  int pid_fd = -1;      // pidfd, readable once the child has ended (-1 if unsupported)
  int stdin_fd = -1;    // piped: our (non-blocking) end of the child's standard input
  int stdout_fd = -1;   // piped: our (non-blocking) end of its standard output and error
  int passed_fd = -1;   // the number the passed descriptor has in the child, else -1
  bool piped = false;    // stdin_fd/stdout_fd are ours (pipes or a terminal)
  bool terminal = false; // they are the master side of a pseudo-terminal
  bool ended = false;   // seen ended; exit_code is valid
  int exit_code = -1;   // exit status, or 128 + signal number when a signal ended it

  ChildProcess() = default;
  ChildProcess(ChildProcess&& o) noexcept;
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
};

// The number a passed descriptor gets in the child.
inline constexpr int kChildPassedFd = 3;

// How long process_close waits for a child to end before it kills the group.
inline constexpr int kCloseWaitMs = 5000;

// Starts `/bin/sh -c command` in `folder` (empty: the current folder) in a new
// process group. The child gets no descriptor but 0, 1, 2 and, when fd_to_pass
// is not -1, a copy of fd_to_pass at number 3 without close-on-exec (its number
// is put in child.passed_fd; a socket door learns it from its drop file).
// Piped: standard input from one pipe, standard output and error to another.
// Not piped: standard input, output and error are /dev/null, so the child
// cannot disturb the console. 0, or -1 when the child could not be started
// (the folder is missing, the shell cannot run, child is still in use); nothing
// is left open on failure.
int process_start(ChildProcess& child, const std::string& command, const std::string& folder,
                  bool piped, int fd_to_pass = -1);

// How a child's standard streams are connected.
enum class ChildIo {
  kNone,      // /dev/null
  kPipes,     // a pipe for input, another for output and error
  // A pseudo-terminal, 80x24, read in lines (a CR typed is dropped, Ctrl-D
  // alone ends input) without echo, signal keys or output processing:
  // programs that buffer fully on a pipe (most that use
  // C stdio) still show a prompt before they wait for a line. The child leads
  // a session of its own with that terminal as its controlling one; closing
  // our side hangs it up.
  kTerminal,
};

// process_start with the streams chosen by `io` (piped above is kPipes or
// kNone). Terminal output reads as from a pipe; it ends (-1) once nothing in
// the child holds the terminal open any more.
int process_start(ChildProcess& child, const std::string& command, const std::string& folder, ChildIo io,
                  int fd_to_pass = -1);

// Piped: bytes read (at most size) without waiting, 0 when nothing is waiting,
// -1 when the output is closed (the child ended) or broken. Not piped: 0 while
// the child runs, -1 once it has ended.
long process_read(ChildProcess& child, void* buffer, size_t size);

// Piped: bytes written without waiting (0 when the pipe is full), -1 when the
// child's input is closed. Not piped: 0.
long process_write(ChildProcess& child, const void* bytes, size_t length);

// 1 while the child runs, 0 once it has ended (or was never started).
int process_running(ChildProcess& child);

// Ends the child's whole process group at once (SIGKILL).
void process_kill(ChildProcess& child);

// Closes our pipe ends, waits at most kCloseWaitMs for the child to end, then
// kills the group; ends whatever the child left running in its group, reaps it
// and returns its exit code (128 + signal when killed; -1 when never started).
int process_close(ChildProcess& child);

// Runs `/bin/sh -c command` in `folder` on the console (standard input, output
// and error are ours; no other descriptor is inherited), in the console's
// process group so that an interactive command can use the terminal, and waits
// without limit. The exit code (128 + signal when a signal ended it), or -1
// when the command could not be started.
int run_command(const std::string& command, const std::string& folder);

// The sysop's command interpreter for a shell on the console: $SHELL when it
// names a program, else /bin/sh.
std::string interactive_shell();

}  // namespace tarq
