// A second process for the record-store tests.
//
//   record_store_helper layout DIR            writes a few records to LAYOUT
//   record_store_helper append DIR NAME N TAG appends N records with bodies
//   record_store_helper pack DIR NAME MAX K   packs; SIGKILLs itself at pack step K
//                                             (0: never) and prints "steps N"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/record_store.h"
#include "store_test_util.h"

using namespace tarq;

namespace {

int g_kill_at = 0;
int g_steps = 0;

void probe(int step) {
  g_steps = step;
  if (step == g_kill_at) raise(SIGKILL);
}

int write_layout() {
  BaseRecord a;
  a.flags = kRecordPrivate | kRecordPermanent;
  a.title = "Hello world";
  a.from_name = "Alice";
  a.from_user = 7;
  a.origin = "Net Origin";
  a.network = 3;
  a.to_name = "Bob";
  a.to_user = -2;
  a.target_base = "FILES1";
  a.script_value = -123456;
  a.posted = 1700000000;
  a.counter = 42;
  a.file_name = "REPORT.TXT";
  a.file_size = 123456;
  a.reply_to = 0;
  a.message_id = "<1@here>";
  if (db_append("LAYOUT", a, "Line one\r\nLine two\r\n") != 1) return 1;

  BaseRecord b;  // every text longer than its field, no body
  b.title = std::string(100, 'T');
  b.from_name = std::string(50, 'F');
  b.origin = std::string(50, 'O');
  b.to_name = std::string(50, 'N');
  b.target_base = std::string(50, 'B');
  b.file_name = std::string(70, 'X');
  b.message_id = std::string(70, 'M');
  b.posted = -86400;
  b.reply_to = 1;
  b.counter = 0xfffffffe;
  if (db_append("LAYOUT", b) != 2) return 1;

  BaseRecord c;
  c.title = "third";
  c.posted = 5;
  return db_append("LAYOUT", c, "third body") == 3 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  store_test::use_folder(argv[2], argc > 6 ? std::atoi(argv[6]) : 0);
  if (mode == "layout") return write_layout();
  if (mode == "append" && argc >= 6) {
    int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      BaseRecord rec;
      rec.from_name = argv[5];
      rec.title = std::to_string(i);
      if (db_append(argv[3], rec, store_test::make_body(argv[5], i)) <= 0) return 1;
    }
    return 0;
  }
  if (mode == "pack" && argc >= 6) {
    g_kill_at = std::atoi(argv[5]);
    db_set_pack_probe(probe);
    int result = db_pack(argv[3], std::atoi(argv[4]));
    std::printf("steps %d result %d\n", g_steps, result);
    return result == 0 ? 0 : 1;
  }
  return 2;
}
