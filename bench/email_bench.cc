// Email figures on a board with 10,000 users: the logon's new-mail check of
// a user with no mail and of one with 100 unread mails, and the time the
// reader takes to open a mailbox, with 1,000 to 100,000 emails in the store.
// The check reads one entry of the unread index, so its time should not
// follow the store's size; opening the reader reads the store once.
//
//   build/email_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_board.h"
#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/log.h"
#include "messages/email/email.h"
#include "messages/email/email_index.h"
#include "session/context.h"
#include "session/input.h"
#include "session/output.h"
#include "store/record_store.h"
#include "store/user_record.h"
#include "users/user_db.h"

namespace {

using namespace tarq;

constexpr int kUsers = 10000;
constexpr int kNoMailUser = 2;
constexpr int kBusyUser = 3;  // 100 unread
constexpr int kBusyUnread = 100;

std::string g_dir;

void setup_board() {
  if (!g_dir.empty()) return;
  Config c;
  g_dir = bench::make_bench_board("email-bench", c);
  bench::publish_bench_board(c);
  // USERS.DAT in one write.
  std::string users;
  users.reserve(static_cast<size_t>(kUsers) * kUserRecordSize);
  for (int n = 1; n <= kUsers; ++n) {
    UserRecord r;
    new_user_defaults(r);
    r.number = n;
    r.handle = "User" + std::to_string(n);
    r.security_level = n == 1 ? 255 : 10;
    UserRecordBytes bytes = encode_user(r);
    users.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(users_file_path(), std::ios::binary) << users;
}

// EMAIL with `total` mails: kBusyUnread unread ones to kBusyUser spread
// through it, the rest to the other users (a third of them unread), none
// to kNoMailUser. Written directly, then the index is rebuilt once.
void build_store(int total) {
  setup_board();
  static int built = -1;
  if (built == total) return;
  const std::string db = cfg().Database;
  for (const char* ext : {"IDX", "BIN", "SEQ", "UNR"}) std::filesystem::remove(db + "/EMAIL." + ext);
  const std::string body = "A short letter of a few lines.\r\nSecond line.\r\n";
  std::string idx;
  std::string bin;
  idx.reserve(static_cast<size_t>(total) * kBaseRecordSize);
  const int busy_every = total / kBusyUnread;
  for (int i = 1; i <= total; ++i) {
    BaseRecord r;
    r.number = static_cast<uint32_t>(i);
    r.flags = kRecordPrivate;
    r.from_user = 1;
    r.from_name = "User1";
    if (i % busy_every == 0 && i / busy_every <= kBusyUnread) {
      r.to_user = kBusyUser;
    } else {
      r.to_user = 4 + i % (kUsers - 4);
      if (i % 3) r.flags |= kRecordRead;
    }
    r.to_name = "User" + std::to_string(r.to_user);
    r.title = "Letter " + std::to_string(i);
    r.posted = 1700000000 + i;
    r.body_offset = static_cast<uint32_t>(bin.size());
    r.body_length = static_cast<int32_t>(body.size());
    bin += body;
    BaseRecordBytes bytes = encode_base_record(r);
    idx.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(db + "/EMAIL.IDX", std::ios::binary) << idx;
  std::ofstream(db + "/EMAIL.BIN", std::ios::binary) << bin;
  rebuild_unread_index();
  if (count_unread_email(kBusyUser) != kBusyUnread) std::abort();
  built = total;
}

// A session on a socket pair whose far end is drained after each call.
struct BenchSession {
  BenchSession(int user) {
    context = std::make_unique<Context>();
    context_init(*context, 9);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    context->socket = fds[0];
    peer = fds[1];
    fcntl(peer, F_SETFL, O_NONBLOCK);
    context->telnet.output_binary = 1;
    if (load_user(user, context->user) != 0) std::abort();
  }
  ~BenchSession() {
    close(context->socket);
    close(peer);
  }
  void drain() {
    flush_output(*context);
    char buf[65536];
    while (read(peer, buf, sizeof buf) > 0) {
    }
  }
  std::unique_ptr<Context> context;
  int peer = -1;
};

void BM_LogonNewMailCheck(benchmark::State& state) {
  build_store(static_cast<int>(state.range(0)));
  const int user = state.range(1) ? kBusyUser : kNoMailUser;
  BenchSession s(user);
  for (auto _ : state) {
    check_new_mail(*s.context, false);
    s.drain();
  }
  state.SetLabel(state.range(1) ? "100 unread" : "no mail");
}
BENCHMARK(BM_LogonNewMailCheck)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadEmailOpen(benchmark::State& state) {
  build_store(static_cast<int>(state.range(0)));
  BenchSession s(kBusyUser);
  for (auto _ : state) {
    // A)ll, the first mail shown, then Q)uit: marks nothing read.
    stuff_input(*s.context, "AQ");
    read_email(*s.context, kEmailToCaller);
    s.drain();
  }
}
BENCHMARK(BM_ReadEmailOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UnreadIndexRebuild(benchmark::State& state) {
  build_store(static_cast<int>(state.range(0)));
  for (auto _ : state) rebuild_unread_index();
}
BENCHMARK(BM_UnreadIndexRebuild)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
