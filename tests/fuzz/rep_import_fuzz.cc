// A REP packet is a caller's upload: any bytes as the REP file, imported for
// a user and for a network node on a small board, leave the board sound
// (nothing crashes, the result text is one of the known forms, and no work
// folder is left behind).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/config.h"
#include "core/platform/file_lock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "qwk/rep_import.h"
#include "users/user_db.h"

namespace {

std::string g_dir;
tarq::UserRecord g_user;

void setup() {
  char templ[] = "/tmp/tarq-rep-fuzz-XXXXXX";
  if (!mkdtemp(templ)) abort();
  g_dir = templ;
  for (const char* sub : {"data", "db", "main", "text", "temp"}) std::filesystem::create_directory(g_dir + "/" + sub);
  tarq::Config c;
  tarq::config_set_defaults(c);
  c.Data = g_dir + "/data";
  c.Database = g_dir + "/db";
  c.Main = g_dir + "/main";
  c.Text = g_dir + "/text";
  c.Temp = g_dir + "/temp";
  c.QWKName = "FUZZ";
  for (size_t i = 0; i < c.Bases.size(); ++i) c.Bases[i].QWK = static_cast<int>(i) + 1;
  tarq::config_publish(c);
  tarq::file_lock_init(c.Data);
  tarq::log_set_folder(c.Data);
  tarq::new_user_defaults(g_user);
  g_user.handle = "Fuzzer";
  g_user.security_level = 255;
  tarq::append_user(g_user);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) setup();
  const std::string path = g_dir + "/IN.REP";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  for (bool node : {false, true}) {
    tarq::RepImportResult r = tarq::import_rep(g_user, node, path, 1800000000);
    if (r.ok && r.text.find("message(s) posted") == std::string::npos) abort();
    if (!r.ok && r.text.empty()) abort();
    if (r.posted + r.emailed + r.skipped != static_cast<int>(r.messages.size())) abort();
  }
  if (!tarq::list_folder(g_dir + "/temp").empty()) abort();
  return 0;
}
