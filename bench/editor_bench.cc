// Full-screen editor keys: the cost of one key must not grow with the text, so a 10 KB paste echoes as fast
// at its end as at its start. Each key runs the editor's whole step (text change and drawing) and its output
// goes to a telnet socket that a reader thread drains.
//
//   editor_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/config/config.h"
#include "messages/editor/full_screen_view.h"
#include "session/context.h"
#include "session/output.h"

using namespace tarq;

namespace {

// A session whose output a thread reads and counts.
struct DrainedSession {
  DrainedSession() {
    Config conf;
    config_set_defaults(conf);
    config_publish(conf);
    context = std::make_unique<Context>();
    context_init(*context, 1);
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    context->socket = fds[0];
    peer = fds[1];
    context->telnet.output_binary = 1;
    context->terminal.ansi = 1;
    context->terminal.video_mode = 1;
    context->logged_on = 1;
    reader = std::thread([this] {
      char buf[65536];
      ssize_t n;
      while ((n = read(peer, buf, sizeof buf)) > 0) received += n;
    });
  }
  ~DrainedSession() {
    flush_output(*context);
    shutdown(context->socket, SHUT_RDWR);
    reader.join();
    close(context->socket);
    close(peer);
  }
  std::unique_ptr<Context> context;
  int peer = -1;
  std::thread reader;
  std::atomic<long> received{0};
};

std::string paste_text(size_t size) {
  std::string text;
  while (text.size() < size) text += "the quick brown fox jumps over the lazy dog ";
  text.resize(size);
  return text;
}

// A paste of N bytes: time and output per key.
void BM_Paste(benchmark::State& state) {
  DrainedSession session;
  const std::string paste = paste_text(static_cast<size_t>(state.range(0)));
  Context& c = *session.context;
  long keys = 0;
  for (auto _ : state) {
    FullScreenEditor editor;
    fs_setup(c, editor, "Bench", {}, kEditorLineLimit);
    for (char key : paste) fs_step(c, editor, static_cast<unsigned char>(key));
    keys += static_cast<long>(paste.size());
  }
  flush_output(c);
  state.SetItemsProcessed(keys);
  state.counters["out_bytes_per_key"] =
      benchmark::Counter(static_cast<double>(c.output.length + session.received.load()) / static_cast<double>(keys));
}
BENCHMARK(BM_Paste)->Arg(1024)->Arg(4096)->Arg(10240)->Unit(benchmark::kMicrosecond);

// One key typed (and taken back) after N bytes of pasted text: the echo a caller waits for.
void BM_KeyAfterText(benchmark::State& state) {
  DrainedSession session;
  Context& c = *session.context;
  FullScreenEditor editor;
  fs_setup(c, editor, "Bench", {}, kEditorLineLimit);
  for (char key : paste_text(static_cast<size_t>(state.range(0)))) fs_step(c, editor, static_cast<unsigned char>(key));
  for (auto _ : state) {
    fs_step(c, editor, 'x');
    fs_step(c, editor, 8);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyAfterText)->Arg(0)->Arg(1024)->Arg(10240);

}  // namespace

BENCHMARK_MAIN();
