#pragma once

// A plain board with QWK conferences and a Temp folder, and helpers that
// make REP packets and unpack QWK packets with our own format code.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../messages/plain_board.h"
#include "archive/zip_extract.h"
#include "archive/zip_writer.h"
#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"
#include "store/record_store.h"

namespace tarq::qwk_test {

class QwkBoard : public message_test::PlainBoard {
 public:
  void SetUp() override {
    PlainBoard::SetUp();
    std::filesystem::create_directories(dir_ + "/temp");
    conf_.Temp = dir_ + "/temp";
    conf_.QWKName = "TESTBBS";
    conf_.BBSName = "Test Board";
    conf_.SysOp = "Alice";
    conf_.Bases[kPublic].QWK = 2;
    conf_.Bases[kPrivate].QWK = 3;
    conf_.Bases[kAnon].QWK = 4;
    publish();
  }

  // Posts a message straight into a store; its record number.
  uint32_t post(int base, int from_user, const std::string& from, const std::string& title,
                const std::string& body, uint32_t flags = 0, int to_user = 0, const std::string& to = "All",
                const std::string& origin = "", const std::string& id = "") {
    BaseRecord r;
    r.title = title;
    r.from_user = from_user;
    r.from_name = from;
    r.to_user = to_user;
    r.to_name = to;
    r.flags = flags;
    r.origin = origin;
    r.message_id = id;
    r.posted = 1700000000;
    EXPECT_GT(db_append(base < 0 ? kEmailStore : conf_.Bases[static_cast<size_t>(base)].File, r, body), 0);
    return r.number;
  }

  // The members of a ZIP, unpacked into a fresh folder: name -> bytes.
  std::map<std::string, std::string> unzip(const std::string& zip) {
    const std::string out = dir_ + "/unzipped" + std::to_string(++unzips_);
    EXPECT_GT(zip_extract_all(zip, out), 0);
    std::map<std::string, std::string> files;
    for (const DirEntry& e : list_folder(out)) files[e.name] = read_file(out + "/" + e.name);
    return files;
  }

  // Messages of a MESSAGES.DAT as our reader sees them.
  static std::vector<QwkMessage> read_all(const std::string& messages, const std::string& headers = "",
                                         bool colours = false, QwkMode mode = QwkMode::kNetwork) {
    std::vector<QwkMessage> out;
    QwkReadOptions o;
    o.colours = colours;
    o.mode = mode;
    o.now = 1;
    read_qwk_messages(messages, headers, o, [&](QwkMessage& m) {
      out.push_back(m);
      return 0;
    });
    return out;
  }

  // One message in the block format.
  struct Reply {
    int conference = 2;
    uint32_t number = 0;
    std::string to = "All", from = "Alice", subject = "Re: hello";
    std::string text = "A reply\r\nSecond line\r\n";
    uint32_t reply_to = 0;
  };
  static std::string message_file(const std::vector<Reply>& replies) {
    std::string out = qwk_blank_field("TESTBBS", kQwkBlock);
    for (const Reply& r : replies) {
      QwkHeader h;
      h.number = r.number;
      h.posted = 1700000000;
      h.to = r.to;
      h.from = r.from;
      h.subject = r.subject;
      h.reply_to = r.reply_to;
      h.conference = static_cast<uint16_t>(r.conference);
      const std::string text = qwk_packet_text(r.text, false);
      h.blocks = static_cast<uint32_t>(1 + (text.size() + 127) / 128);
      out += encode_qwk_header(h);
      out += text;
      out += std::string((128 - text.size() % 128) % 128, ' ');
    }
    return out;
  }
  // A REP packet holding the message file (and HEADERS.DAT when given).
  std::string rep_file(const std::string& messages, const std::string& headers = "") {
    const std::string folder = dir_ + "/rep" + std::to_string(++reps_);
    std::filesystem::create_directories(folder);
    write_file(folder + "/TESTBBS.MSG", messages);
    std::vector<std::string> members{folder + "/TESTBBS.MSG"};
    if (!headers.empty()) {
      write_file(folder + "/HEADERS.DAT", headers);
      members.push_back(folder + "/HEADERS.DAT");
    }
    const std::string zip = folder + ".REP";
    EXPECT_EQ(zip_writer(zip, members), 0);
    return zip;
  }

  std::vector<std::string> titles(int base) {
    std::vector<std::string> out;
    const std::string store = base < 0 ? kEmailStore : conf_.Bases[static_cast<size_t>(base)].File;
    for (int p = 1; p <= db_count(store); ++p) {
      BaseRecord r;
      if (db_read(store, p, r) == 0) out.push_back(r.title);
    }
    return out;
  }

  int unzips_ = 0;
  int reps_ = 0;
};

}  // namespace tarq::qwk_test
