// The engines against each other and against scripted peers, over a socket
// pair: every protocol end to end, and the cases the peers of the end-to-end
// tests cannot be made to show (windows, CRC-16 receivers, early ZEOF,
// cancels, short files, names).
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/platform/log.h"
#include "transfer/link.h"
#include "transfer/transfer.h"
#include "transfer/xmodem_block.h"
#include "transfer/zmodem_codec.h"
#include "transfer_fixture.h"

namespace tarq {
namespace {

using transfer_test::random_data;
using transfer_test::read_file;
using transfer_test::SocketPair;
using transfer_test::TempDir;
using transfer_test::write_file;

struct Received {
  int result = 0;
  std::vector<std::string> names;
};

// Runs our sender on one end and `peer` on the other.
int send_against(char key, const std::vector<std::string>& paths, const std::function<void(int fd)>& peer,
                 int64_t* bytes = nullptr) {
  SocketPair s;
  std::thread t([&] {
    peer(s.b);
    s.close_b();
  });
  ByteChannel ch = fd_channel(s.a, s.a);
  int64_t sent_bytes = 0;
  const int sent = transfer_send(ch, key, paths, TransferOptions{}, &sent_bytes);
  s.close_a();
  t.join();
  if (bytes) *bytes = sent_bytes;
  return sent;
}

// Runs our receiver on one end and `peer` on the other.
Received receive_against(char key, const std::string& folder, const std::function<void(int fd)>& peer,
                         TransferOptions options = {}, const std::string& default_name = "") {
  SocketPair s;
  std::thread t([&] {
    peer(s.b);
    s.close_b();
  });
  ByteChannel ch = fd_channel(s.a, s.a);
  Received r;
  r.result = transfer_receive(ch, key, folder, 50, default_name, options, &r.names);
  s.close_a();
  t.join();
  return r;
}

TEST(TransferEngine, EveryProtocolBothWays) {
  struct Case {
    char key;
    int files;  // X and K carry one
  };
  for (const Case& c : {Case{'Z', 4}, Case{'Y', 4}, Case{'G', 4}, Case{'X', 1}, Case{'K', 1}}) {
    TempDir src, dst;
    std::vector<std::string> paths;
    const std::string datas[] = {random_data(70000, 1), "", random_data(1024, 2), random_data(129, 3) + "x"};
    for (int i = 0; i < c.files; ++i) {
      paths.push_back(src.file("f" + std::to_string(i)));
      write_file(paths.back(), datas[i]);
    }
    Received got;
    // The last report of each file: finished, whole, every byte counted.
    std::vector<TransferProgress> finals;
    std::vector<std::string> final_names;
    TransferOptions options;
    options.progress = [&](const TransferProgress& p) {
      if (!p.finished) return;
      finals.push_back(p);
      final_names.emplace_back(p.name);
    };
    const int sent = send_against(c.key, paths, [&](int fd) {
      ByteChannel ch = fd_channel(fd, fd);
      got.result = transfer_receive(ch, c.key, dst.path, 50, "f0", options, &got.names);
    });
    ASSERT_EQ(static_cast<int>(finals.size()), c.files) << c.key;
    for (int i = 0; i < c.files; ++i) {
      EXPECT_TRUE(finals[i].ok) << c.key << i;
      EXPECT_EQ(finals[i].file_number, i + 1) << c.key;
      EXPECT_EQ(finals[i].bytes, static_cast<int64_t>(datas[i].size())) << c.key << i;
      EXPECT_EQ(final_names[i], got.names[i]) << c.key;
    }
    EXPECT_EQ(sent, c.files) << c.key;
    EXPECT_EQ(got.result, 0) << c.key;
    ASSERT_EQ(static_cast<int>(got.names.size()), c.files) << c.key;
    for (int i = 0; i < c.files; ++i) EXPECT_EQ(read_file(dst.file(got.names[i])), datas[i]) << c.key << i;
  }
}

// A scripted Zmodem receiver: sends ZRINIT with the given capabilities and
// buffer size, takes the offer, then hands the data phase to `on_data`.
struct ScriptedReceiver {
  uint8_t caps = kCanFdx | kCanOvIO | kCanFc32;
  uint16_t buffer = 0;
  std::vector<uint8_t> ends;     // subpacket ends seen, in order
  std::vector<size_t> lengths;   // their lengths
  std::string data;
  bool wrote_during_wait = false;
  bool crc32_seen = true;

  void run(int fd) {
    ByteChannel ch = fd_channel(fd, fd);
    Link link(ch);
    ZLink z(link);
    zsend_hex_header(z, zheader_flags(kZRInit, caps, 0, static_cast<uint8_t>(buffer >> 8),
                                      static_cast<uint8_t>(buffer)));
    ZHeader h;
    uint8_t buf[kZBufferSize];
    size_t n = 0;
    for (;;) {
      const int type = zget_header(z, 5000, &h);
      if (type < 0) return;
      if (type == kZRqInit) continue;
      if (type == kZFile) {
        crc32_seen = z.recv_crc32;
        zread_data(z, buf, sizeof buf, &n);
        zsend_hex_header(z, zheader(kZRPos, 0));
      } else if (type == kZData) {
        for (;;) {
          const int end = zread_data(z, buf, sizeof buf, &n);
          if (end < 0) return;
          ends.push_back(static_cast<uint8_t>(end));
          lengths.push_back(n);
          data.append(reinterpret_cast<char*>(buf), n);
          if (end == kZCrcW) {
            // The sender must wait for this ZACK: nothing may come meanwhile.
            if (link.peek(200) >= 0 && link.peek(0) != kXon) wrote_during_wait = true;
            zsend_hex_header(z, zheader(kZAck, static_cast<uint32_t>(data.size())));
          }
          if (end == kZCrcE || end == kZCrcW) break;
        }
      } else if (type == kZEof) {
        zsend_hex_header(z, zheader_flags(kZRInit, caps));
      } else if (type == kZFin) {
        zsend_hex_header(z, zheader(kZFin));
        link.get(1000);
        link.get(1000);
        return;
      }
    }
  }
};

// A file of exactly 1024 bytes goes as one ZCRCG subpacket and an empty
// ZCRCE.
TEST(TransferEngine, ZmodemExactKilobyte) {
  TempDir src;
  write_file(src.file("k"), random_data(1024, 4));
  ScriptedReceiver rx;
  EXPECT_EQ(send_against('Z', {src.file("k")}, [&](int fd) { rx.run(fd); }), 1);
  EXPECT_EQ(rx.ends, (std::vector<uint8_t>{kZCrcG, kZCrcE}));
  EXPECT_EQ(rx.lengths, (std::vector<size_t>{1024, 0}));
  EXPECT_EQ(rx.data, read_file(src.file("k")));
}

// A receiver that gives a buffer size gets a ZCRCW before it would fill,
// and nothing more until its ZACK.
TEST(TransferEngine, ZmodemHonoursReceiverBuffer) {
  TempDir src;
  const std::string data = random_data(10000, 5);
  write_file(src.file("w"), data);
  ScriptedReceiver rx;
  rx.buffer = 4096;
  EXPECT_EQ(send_against('Z', {src.file("w")}, [&](int fd) { rx.run(fd); }), 1);
  EXPECT_EQ(rx.data, data);
  EXPECT_FALSE(rx.wrote_during_wait);
  EXPECT_EQ(rx.ends, (std::vector<uint8_t>{kZCrcG, kZCrcG, kZCrcG, kZCrcW, kZCrcG, kZCrcG, kZCrcG, kZCrcW,
                                           kZCrcG, kZCrcE}));
}

// A receiver whose ZRINIT lacks CANFC32 gets "A" headers and CRC-16
// subpackets.
TEST(TransferEngine, ZmodemCrc16Receiver) {
  TempDir src;
  const std::string data = random_data(3000, 6);
  write_file(src.file("c"), data);
  ScriptedReceiver rx;
  rx.caps = kCanFdx | kCanOvIO;
  EXPECT_EQ(send_against('Z', {src.file("c")}, [&](int fd) { rx.run(fd); }), 1);
  EXPECT_FALSE(rx.crc32_seen);
  EXPECT_EQ(rx.data, data);
}

// A receiver that asks to go back 30 times: each time further on, the file
// still goes through (a long file on a noisy line); always at the same
// place, the sender gives up after 21 starts and sends the cancel sequence.
TEST(TransferEngine, ZmodemRestartLimit) {
  TempDir src;
  const std::string data = random_data(10000, 9);
  write_file(src.file("r"), data);
  for (bool moving_on : {true, false}) {
    int rounds = 0;
    bool cancelled = false;
    const int sent = send_against('Z', {src.file("r")}, [&](int fd) {
      ByteChannel ch = fd_channel(fd, fd);
      Link link(ch);
      ZLink z(link);
      zsend_hex_header(z, zheader_flags(kZRInit, kCanFdx | kCanOvIO | kCanFc32));
      ZHeader h;
      uint8_t buf[kZBufferSize];
      size_t n = 0;
      while (zget_header(z, 3000, &h) != kZFile) {
      }
      zread_data(z, buf, sizeof buf, &n);
      for (; rounds < 30; ++rounds) {
        const uint32_t at = moving_on ? static_cast<uint32_t>(rounds) * 100 : 0;
        zsend_hex_header(z, zheader(kZRPos, at));
        int type;
        while ((type = zget_header(z, 3000, &h, true)) >= 0 && !(type == kZData && h.position() == at)) {
        }
        if (type == kZCancelled) {
          cancelled = true;
          return;
        }
        zread_data(z, buf, sizeof buf, &n);
      }
      // Let the file end: ZRINIT after its ZEOF, ZFIN after that.
      for (;;) {
        const int type = zget_header(z, 3000, &h, true);
        if (type < 0) return;
        if (type == kZEof) zsend_hex_header(z, zheader_flags(kZRInit, kCanFdx | kCanOvIO | kCanFc32));
        if (type == kZFin) {
          zsend_hex_header(z, zheader(kZFin));
          return;
        }
      }
    });
    EXPECT_EQ(sent, moving_on ? 1 : 0);
    EXPECT_EQ(cancelled, !moving_on);
    EXPECT_EQ(rounds, moving_on ? 30 : 21);
  }
}

// A scripted Zmodem sender: waits for ZRINIT, then runs `script`.
void scripted_sender(int fd, const std::function<void(ZLink&)>& script) {
  ByteChannel ch = fd_channel(fd, fd);
  Link link(ch);
  ZLink z(link);
  z.send_crc32 = true;
  ZHeader h;
  while (zget_header(z, 5000, &h) != kZRInit) {
    if (link.gone()) return;
  }
  script(z);
}

void offer(ZLink& z, const std::string& info) {
  zsend_binary_header(z, zheader(kZFile));
  zsend_data(z, reinterpret_cast<const uint8_t*>(info.data()), info.size(), kZCrcW);
  z.link.flush();
}

void send_data(ZLink& z, uint32_t at, const std::string& data, uint8_t end) {
  zsend_binary_header(z, zheader(kZData, at));
  zsend_data(z, reinterpret_cast<const uint8_t*>(data.data()), data.size(), end);
  z.link.flush();
}

// Waits for a header of that type, skipping others.
ZHeader expect(ZLink& z, int type) {
  ZHeader h;
  for (int i = 0; i < 10; ++i) {
    const int got = zget_header(z, 3000, &h);
    if (got == type) return h;
    if (got < 0 && got != kZBad) break;
  }
  ADD_FAILURE() << "no header " << type;
  return h;
}

// Zmodem receive situations: what arrives, what the receiver answers, what
// stays on disk.
TEST(TransferEngine, ZmodemReceiveCases) {
  struct Case {
    const char* name;
    std::function<void(ZLink&)> script;
    int result;
    std::vector<std::string> names;
    std::vector<std::string> left;  // files in the folder afterwards
    const char* log;                // a line the log must hold, or nullptr
  };
  const std::string part(600, 'p');
  const Case cases[] = {
      {"ZEOF before the data is ignored",
       [&](ZLink& z) {
         offer(z, std::string("a.txt\0" "1200", 10));
         expect(z, kZRPos);
         send_data(z, 0, part, kZCrcE);
         zsend_binary_header(z, zheader(kZEof, 1200));  // early: 600 have arrived
         z.link.flush();
         send_data(z, 600, part, kZCrcE);
         zsend_binary_header(z, zheader(kZEof, 1200));
         z.link.flush();
         expect(z, kZRInit);
         zsend_hex_header(z, zheader(kZFin));
         expect(z, kZFin);
         z.link.put("OO");
         z.link.flush();
       },
       0, {"a.txt"}, {"a.txt"}, nullptr},
      {"five CANs in the data cancel; the part is removed",
       [&](ZLink& z) {
         offer(z, std::string("b.txt\0" "1200", 10));
         expect(z, kZRPos);
         send_data(z, 0, part, kZCrcG);
         z.link.put(std::string(5, '\x18'));
         z.link.flush();
       },
       -1, {}, {}, nullptr},
      {"ZFIN with nothing received is nothing received",
       [&](ZLink& z) {
         zsend_hex_header(z, zheader(kZFin));
         expect(z, kZFin);
       },
       -1, {}, {}, nullptr},
      {"a file shorter than offered does not stay",
       [&](ZLink& z) {
         offer(z, std::string("c.txt\0" "1500", 10));
         expect(z, kZRPos);
         send_data(z, 0, part, kZCrcE);
         zsend_binary_header(z, zheader(kZEof, 600));
         z.link.flush();
         expect(z, kZRInit);
         zsend_hex_header(z, zheader(kZFin));
         expect(z, kZFin);
       },
       -1, {}, {}, "Zmodem: c.txt size mismatch"},
      {"a path and a colon in the name",
       [&](ZLink& z) {
         offer(z, std::string("C:\\DOS\\../x:y.txt\0" "3", 20));
         expect(z, kZRPos);
         send_data(z, 0, "abc", kZCrcE);
         zsend_binary_header(z, zheader(kZEof, 3));
         z.link.flush();
         expect(z, kZRInit);
         zsend_hex_header(z, zheader(kZFin));
         expect(z, kZFin);
       },
       0, {"xy.txt"}, {"xy.txt"}, nullptr},
      {"beyond the size limit while arriving",
       [&](ZLink& z) {
         offer(z, std::string("d.txt", 5));  // no size given
         expect(z, kZRPos);
         send_data(z, 0, std::string(3000, 'd'), kZCrcE);
         ZHeader h;
         EXPECT_EQ(zget_header(z, 3000, &h), kZCancelled);  // the receiver's cancel sequence
       },
       -1, {}, {}, "Zmodem: d.txt is larger than the upload limit"},
  };
  for (const Case& c : cases) {
    TempDir dst;
    log_set_folder(dst.path);
    TransferOptions options;
    options.limits.max_file_bytes = 2000;
    const Received r = receive_against('Z', dst.path, [&](int fd) { scripted_sender(fd, c.script); }, options);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.names, c.names) << c.name;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dst.path))
      if (e.path().filename() != "BBS.LOG") left.push_back(e.path().filename());
    EXPECT_EQ(left, c.left) << c.name;
    if (c.log) {
      EXPECT_NE(read_file(dst.file("BBS.LOG")).find(c.log), std::string::npos) << c.name;
    }
  }
}

// Ymodem-1k: a last piece of 100 bytes goes in a 128-byte block; block 0
// carries name and size.
TEST(TransferEngine, YmodemShortLastBlock) {
  TempDir src;
  const std::string data = random_data(1124, 7);
  write_file(src.file("y.bin"), data);
  std::vector<XBlock> blocks;
  send_against('Y', {src.file("y.bin")}, [&](int fd) {
    ByteChannel ch = fd_channel(fd, fd);
    Link link(ch);
    link.put(kCrcRequest);
    link.flush();
    XBlock b;
    for (;;) {
      const int r = xread_block(link, true, 3000, &b);
      if (r == kXEot) {
        link.put(kAck);
        link.flush();
        break;
      }
      if (r != kXBlock) return;
      blocks.push_back(b);
      link.put(kAck);
      if (b.number == 0) link.put(kCrcRequest);
      link.flush();
    }
  });
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(blocks[0].data.data())), "y.bin");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(blocks[0].data.data()) + 6, 5), "1124 ");
  EXPECT_EQ(blocks[1].length, 1024u);
  EXPECT_EQ(blocks[2].length, 128u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(blocks[2].data.data()), 100), data.substr(1024));
  EXPECT_EQ(blocks[2].data[100], kFill);
}

// Xmodem: 300 bytes arrive as 384 and are cut back to 300; an existing name
// is never replaced.
TEST(TransferEngine, XmodemReceive) {
  TempDir src, dst;
  const std::string data = random_data(299, 8) + "x";
  write_file(src.file("u"), data);
  Received r = receive_against('X', dst.path, [&](int fd) {
    ByteChannel ch = fd_channel(fd, fd);
    int64_t bytes = 0;
    transfer_send(ch, 'X', {src.file("u")}, TransferOptions{}, &bytes);
  }, {}, "up.dat");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.names, std::vector<std::string>{"up.dat"});
  EXPECT_EQ(read_file(dst.file("up.dat")), data);

  r = receive_against('X', dst.path, [&](int fd) {
    ByteChannel ch = fd_channel(fd, fd);
    int64_t bytes = 0;
    EXPECT_EQ(transfer_send(ch, 'X', {src.file("u")}, TransferOptions{}, &bytes), 0);
  }, {}, "UP.DAT");
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(read_file(dst.file("up.dat")), data);
}

TEST(TransferEngine, ReceivedNames) {
  struct Case {
    const char* offered;
    const char* local;
  };
  const Case cases[] = {
      {"plain.zip", "plain.zip"},
      {"C:\\GAMES\\DOOM.ZIP", "DOOM.ZIP"},
      {"/etc/passwd", "passwd"},
      {"dir/", "UPLOAD.DAT"},
      {"..", "UPLOAD.DAT"},
      {".hidden", "hidden"},
      {"a<b>c:d|e?f*g\"h.txt", "abcdefgh.txt"},
      {"tab\there", "tabhere"},
      {"", "UPLOAD.DAT"},
      {"<>|", "UPLOAD.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(received_file_name(c.offered), c.local) << c.offered;
  EXPECT_EQ(received_file_name(std::string(100, 'n')).size(), 63u);
}

TEST(TransferEngine, ReceivedFileLimits) {
  TempDir dst;
  ReceiveLimits limits;
  limits.max_file_bytes = 100;
  ReceivedFile f;
  EXPECT_EQ(f.create(dst.path, "big", 101, limits), StoreResult::kTooLarge);
  ASSERT_EQ(f.create(dst.path, "ok", -1, limits), StoreResult::kOk);
  EXPECT_EQ(f.write(reinterpret_cast<const uint8_t*>("0123456789"), 10), StoreResult::kOk);
  std::string more(91, 'm');
  EXPECT_EQ(f.write(reinterpret_cast<const uint8_t*>(more.data()), more.size()), StoreResult::kTooLarge);
  f.discard();
  EXPECT_FALSE(std::filesystem::exists(dst.file("ok")));

  limits = {};
  limits.reserve_bytes = int64_t{1} << 62;  // more than any disk has free
  EXPECT_EQ(f.create(dst.path, "room", -1, limits), StoreResult::kNoRoom);

  write_file(dst.file("Taken.TXT"), "x");
  EXPECT_EQ(f.create(dst.path, "TAKEN.txt", -1, ReceiveLimits{}), StoreResult::kExists);
  {
    ReceivedFile unfinished;
    ASSERT_EQ(unfinished.create(dst.path, "part", -1, ReceiveLimits{}), StoreResult::kOk);
    unfinished.write(reinterpret_cast<const uint8_t*>("abc"), 3);
  }
  EXPECT_FALSE(std::filesystem::exists(dst.file("part")));
}

}  // namespace
}  // namespace tarq
