// Offline mail figures: building a packet of 10,000 new messages for a QWK
// network node (the largest packet: ids, HEADERS.DAT, colour codes) and for
// a user at a 10,000 limit, and importing a REP of 10,000 messages from a
// node (each with an id and an In-Reply-To id found in the base's last
// 3,000 records by a map, not a scan per message). Time and the peak memory
// each adds.
//
//   build/qwk_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "bench_board.h"
#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "qwk/dup_list.h"
#include "qwk/packet_builder.h"
#include "qwk/qwk_format.h"
#include "qwk/rep_import.h"
#include "store/record_store.h"
#include "users/user_db.h"

namespace {

using namespace tarq;

constexpr int kMessages = 10000;
std::string g_dir;
int g_user = 0;

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

std::string body(int i) {
  std::string b;
  for (int line = 0; line < 12; ++line)
    b += format("\0031Line %d of message %d, about the usual length of a line in a reply.\r\n", line, i);
  return b;
}

void setup_board() {
  if (!g_dir.empty()) return;
  Config c;
  g_dir = bench::make_bench_board("qwk-bench", c);
  c.QWKName = "BENCH";
  c.QWKLimit = 0;
  for (BaseDef& b : c.Bases) b.QWK = 0;
  BaseDef base;
  base.File = "NETBASE";
  base.Name = "Network talk";
  base.Group = c.Topics.empty() ? 'A' : c.Topics[0].ID;
  base.ReadSL = 1;
  base.WriteSL = 1;
  base.QWK = 2;
  c.Bases.push_back(base);
  bench::publish_bench_board(c);
  UserRecord u;
  new_user_defaults(u);
  u.handle = "Node";
  u.security_level = 100;
  g_user = append_user(u);
  for (int i = 1; i <= kMessages; ++i) {
    BaseRecord r;
    r.title = format("Message %d", i);
    r.from_name = "Poster";
    r.to_name = "All";
    r.reply_to = i > 1 ? static_cast<uint32_t>(i - 1) : 0;
    r.posted = 1700000000 + i;
    db_append("NETBASE", r, body(i));
  }
}

void build(benchmark::State& state, bool node) {
  setup_board();
  Config c = cfg();
  c.QWKLimit = node ? 0 : kMessages;
  config_publish(c);
  UserRecord u;
  load_user(g_user, u);
  for (auto _ : state) {
    db_pointer_set("NETBASE", g_user, 0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmRSS:");
    auto b = build_qwk_packet(u, node, c.Temp);
    state.PauseTiming();
    const long peak = status_kb("VmHWM:");
    if (!b || b->count != kMessages) state.SkipWithError("packet incomplete");
    state.counters["messages"] = b ? b->count : 0;
    state.counters["packet_MB"] = b ? static_cast<double>(file_length(b->packet_path)) / (1 << 20) : 0;
    state.counters["peak_added_MB"] = static_cast<double>(peak - before) / 1024.0;
    if (b) discard_qwk_packet(*b);
    state.ResumeTiming();
  }
}

void BM_BuildNodePacket(benchmark::State& state) { build(state, true); }
BENCHMARK(BM_BuildNodePacket)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
void BM_BuildUserPacket(benchmark::State& state) { build(state, false); }
BENCHMARK(BM_BuildUserPacket)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A node's REP: 10,000 replies, each answering an id of the base.
std::string make_rep(int round) {
  const std::string folder = g_dir + format("/rep%d", round);
  std::filesystem::create_directories(folder);
  std::string msg = qwk_blank_field("BENCH", kQwkBlock);
  std::string headers;
  for (int i = 1; i <= kMessages; ++i) {
    const std::string text = qwk_packet_text(body(i), true);
    QwkHeader h;
    h.number = 2;
    h.posted = 1700000000;
    h.to = "All";
    h.from = "Far Poster";
    h.subject = format("Reply %d", i);
    h.conference = 2;
    h.blocks = static_cast<uint32_t>(1 + (text.size() + 127) / 128);
    headers += format("[%zx]\r\nMessage-ID: <%d.%d@far>\r\nIn-Reply-To: <%d.NETBASE@BENCH>\r\n\r\n", msg.size(),
                      round, i, kMessages - (i % 2000));
    msg += encode_qwk_header(h) + text + std::string((128 - text.size() % 128) % 128, ' ');
  }
  std::ofstream(folder + "/BENCH.MSG", std::ios::binary) << msg;
  std::ofstream(folder + "/HEADERS.DAT", std::ios::binary) << headers;
  const std::string rep = folder + "/BENCH.REP";
  if (zip_writer(rep, {folder + "/BENCH.MSG", folder + "/HEADERS.DAT"}) != 0) std::abort();
  return rep;
}

void BM_ImportNodeRep(benchmark::State& state) {
  setup_board();
  UserRecord u;
  load_user(g_user, u);
  // The base's last records carry ids, as after a node's first packet.
  Config c = cfg();
  c.QWKLimit = 0;
  config_publish(c);
  if (auto b = build_qwk_packet(u, true, c.Temp)) discard_qwk_packet(*b);
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string rep = make_rep(++round);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmRSS:");
    state.ResumeTiming();
    RepImportResult r = import_rep(u, true, rep, 1800000000);
    state.PauseTiming();
    const long peak = status_kb("VmHWM:");
    if (!r.ok || r.posted != kMessages) state.SkipWithError(r.text.c_str());
    int linked = 0;
    for (const RepMessageResult& m : r.messages) linked += m.number != 0;
    state.counters["posted"] = r.posted;
    state.counters["peak_added_MB"] = static_cast<double>(peak - before) / 1024.0;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportNodeRep)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
