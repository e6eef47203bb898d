// Scripts: statements per second for a loop of string assignments and
// comparisons (the interpreter's own cost: no output, no input), and the
// time to load a 1,000-line script (read from disk and split into lines).
//
//   script_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "scripts/script_engine.h"
#include "scripts/script_program.h"
#include "scripts/script_state.h"
#include "session/context.h"

using namespace tarq;

namespace {

struct ScriptBoard {
  ScriptBoard() {
    char tmpl[] = "/tmp/tarq-script-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    Config conf;
    config_set_defaults(conf);
    conf.Main = conf.Scripts = conf.Data = dir;
    config_publish(conf);
    log_set_folder(dir);
    set_script_limits({INT64_MAX, INT64_MAX});
    context = std::make_unique<Context>();
    context_init(*context, 1);
    context->logged_on = 1;
  }
  ~ScriptBoard() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  std::string dir;
  std::unique_ptr<Context> context;
};

// Four statements a round: two string assignments, a comparison and the loop.
void BM_StringStatements(benchmark::State& state) {
  ScriptBoard b;
  const int rounds = static_cast<int>(state.range(0));
  b.write("LOOP.V",
          "do I, 1, " + std::to_string(rounds) +
              "\n"
              "A = \"caller\" % I\n"
              "B = A + \"!\"\n"
              "if A = \"caller5\" then C = B\n"
              "loop\n");
  for (auto _ : state) {
    run_script(*b.context, "LOOP");
  }
  const int64_t statements = int64_t{4} * rounds + 1;
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(statements * state.iterations()), benchmark::Counter::kIsRate);
  if (script_state(*b.context).vars.letters[20] != "caller5!") state.SkipWithError("the loop did not run");
}
BENCHMARK(BM_StringStatements)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadThousandLines(benchmark::State& state) {
  ScriptBoard b;
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    if (i % 50 == 0) text += "LABEL" + std::to_string(i) + ":\r\n";
    text += "  print \"line " + std::to_string(i) + " of the script\"; A % B; !50\r\n";
  }
  b.write("BIG.V", text);
  const std::string path = b.dir + "/BIG.V";
  for (auto _ : state) {
    std::optional<std::string> file = read_whole_file(path);
    ScriptProgram p = parse_script("BIG", *file);
    benchmark::DoNotOptimize(p.lines.data());
  }
}
BENCHMARK(BM_LoadThousandLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
