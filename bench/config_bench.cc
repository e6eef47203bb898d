// Load and save of TARQ.INI with every table full (about 10,000 lines) and
// with every table half full. A save is the text plus a durable replace
// (write, fsync of the file and of its folder): BM_ConfigToText is the part
// that scales with the file size, BM_ConfigSave is mostly the two fsyncs and
// follows the disk rather than the code. A load has no fsync and scales with
// the size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/config/config.h"

namespace {

namespace fs = std::filesystem;

// Every table filled to fraction of its capacity, every field set.
tarq::Config make_config(const std::string& dir, double fraction) {
  using namespace tarq;
  Config c;
  config_set_defaults(c);
  auto n = [fraction](size_t cap) { return static_cast<size_t>(cap * fraction); };
  c.Topics.clear();
  for (size_t i = 0; i < n(kMaxTopics); ++i)
    c.Topics.push_back({static_cast<char>('A' + i % 26), "MFO"[i % 3], "Topic " + std::to_string(i)});
  c.Bases.clear();
  for (size_t i = 0; i < n(kMaxBases); ++i) {
    BaseDef b;
    b.File = "B" + std::to_string(i);
    b.Path = dir + "/files/" + b.File;
    b.Name = "Base number " + std::to_string(i);
    b.Tagline = "A tagline for the base";
    b.AccessFlag = 'C';
    b.QWK = static_cast<int>(i + 2);
    b.Networks = "MESH";
    c.Bases.push_back(b);
  }
  for (size_t i = 0; i < n(kMaxDoors); ++i)
    c.DoorDefs.push_back({"Door " + std::to_string(i), "./door.sh %n", 20, 'D', 0, 1, 1, 0, "/doors"});
  c.Events.clear();
  for (size_t i = 0; i < n(kMaxEvents); ++i) c.Events.push_back({"03:00", "KCLEANDB " + std::to_string(i)});
  c.DLProtocols.clear();
  c.ULProtocols.clear();
  for (size_t i = 0; i < n(kMaxProtocols); ++i) {
    c.DLProtocols.push_back({'Z', "Zmodem", "internal", 1, 'Z'});
    c.ULProtocols.push_back({'Z', "Zmodem", "internal", 1, 'Z'});
  }
  for (size_t i = 0; i < n(kMaxTextSections); ++i)
    c.TextSections.push_back({"Section " + std::to_string(i), dir + "/txt/s" + std::to_string(i), 5});
  for (size_t i = 0; i < n(kMaxPolls); ++i) {
    PollDef p;
    p.Question = "Question " + std::to_string(i);
    p.AnswerCount = static_cast<int>(kMaxPollAnswers);
    for (auto& a : p.Answer) a = "An answer";
    c.Polls.push_back(p);
  }
  for (size_t i = 0; i < n(kMaxFeedback); ++i) c.FeedbackTargets.push_back({"Sysop", 1});
  for (size_t i = 0; i < n(kMaxNetworks); ++i)
    c.Networks.push_back({"NET" + std::to_string(i), 0, 1, 1, "HUB", 0, "hub.example", 21, "user", "pw", 1,
                          "/qwk", dir + "/in", dir + "/out", 0, 60, "origin"});
  return c;
}

struct BenchDir {
  fs::path dir;
  BenchDir() {
    dir = fs::temp_directory_path() / ("tarq_config_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    tarq::set_program_dir(dir.string());
  }
  ~BenchDir() { fs::remove_all(dir); }
};

void BM_ConfigSave(benchmark::State& state) {
  BenchDir d;
  tarq::Config c = make_config(d.dir.string(), state.range(0) / 100.0);
  for (auto _ : state) benchmark::DoNotOptimize(tarq::config_save(c));
  state.counters["bytes"] = static_cast<double>(tarq::config_to_text(c).size());
}

void BM_ConfigToText(benchmark::State& state) {
  BenchDir d;
  tarq::Config c = make_config(d.dir.string(), state.range(0) / 100.0);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = tarq::config_to_text(c);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ConfigLoad(benchmark::State& state) {
  BenchDir d;
  tarq::Config c = make_config(d.dir.string(), state.range(0) / 100.0);
  tarq::config_save(c);
  tarq::Config back;
  for (auto _ : state) benchmark::DoNotOptimize(tarq::config_load(back));
  std::string text = tarq::config_to_text(c);
  state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// The argument is the percentage of every table's capacity.
BENCHMARK(BM_ConfigSave)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigToText)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigLoad)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
