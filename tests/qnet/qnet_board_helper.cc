// A board's stores from outside, for the network tests:
//   qnet_board_helper post DIR STORE FROM TITLE BODY   stores a public message
//   qnet_board_helper packet DIR OUT                   builds the QWK packet a
//       hub offers its node (user 1 as the node), every base carried under
//       its conference number in the PYRLMESH links, and copies it to OUT;
//       prints the number of messages
//   qnet_board_helper list DIR STORE                   one line per record:
//       title|from|to|origin|network|reply_to|to_user
#include <cstdio>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "qnet/network_links.h"
#include "qwk/packet_builder.h"
#include "store/record_store.h"
#include "users/user_db.h"

namespace {

using namespace tarq;

void open_board(const std::string& dir) {
  set_program_dir(dir);
  Config c;
  if (config_load(c) != 0) {
    fprintf(stderr, "no TARQ.INI in %s\n", dir.c_str());
    exit(2);
  }
  for (BaseDef& b : c.Bases)
    if (int conference = network_conference(b.Networks, "PYRLMESH")) b.QWK = conference;
  config_publish(c);
  file_lock_init(c.Data);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "post" && argc == 7) {
    open_board(argv[2]);
    BaseRecord r;
    r.from_name = argv[4];
    r.from_user = 1;
    r.to_name = "All";
    r.title = argv[5];
    r.posted = 1700000000;
    return db_append(argv[3], r, std::string(argv[6]) + "\r\n") > 0 ? 0 : 1;
  }
  if (mode == "packet" && argc == 4) {
    open_board(argv[2]);
    UserRecord node;
    if (load_user(1, node) != 0) return 1;
    std::optional<QwkBuild> build = build_qwk_packet(node, true, cfg().Temp);
    if (!build || build->packet_path.empty()) return 1;
    const int copied = copy_file(build->packet_path, argv[3]);
    discard_qwk_packet(*build);
    printf("%d\n", build->count);
    return copied == 0 ? 0 : 1;
  }
  if (mode == "list" && argc == 4) {
    open_board(argv[2]);
    for (int p = 1; p <= db_count(argv[3]); ++p) {
      BaseRecord r;
      if (db_read(argv[3], p, r) != 0) continue;
      printf("%s|%s|%s|%s|%u|%u|%d\n", r.title.c_str(), r.from_name.c_str(), r.to_name.c_str(), r.origin.c_str(),
             r.network, r.reply_to, r.to_user);
    }
    return 0;
  }
  fprintf(stderr, "usage: qnet_board_helper post|packet|list ...\n");
  return 2;
}
