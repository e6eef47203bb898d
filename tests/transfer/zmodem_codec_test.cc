#include "transfer/zmodem_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/crc.h"
#include "transfer_fixture.h"

namespace tarq {
namespace {

using transfer_test::MemoryChannel;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// What zsend_byte puts on the wire for a run of data bytes.
std::string escaped(const std::string& data, bool controls = false) {
  MemoryChannel m;
  ByteChannel ch = m.channel();
  Link link(ch);
  ZLink z(link);
  if (controls) z.escapes = &kEscapeControls;
  for (char c : data) zsend_byte(z, static_cast<uint8_t>(c));
  link.flush();
  return m.output;
}

TEST(ZmodemCodec, Escaping) {
  struct Case {
    const char* name;
    std::string in;
    std::string wire;
    bool controls;
  };
  const Case cases[] = {
      {"ZDLE, DLE, XON, XOFF", bytes({0x18, 0x10, 0x11, 0x13}), bytes({0x18, 'X', 0x18, 'P', 0x18, 'Q', 0x18, 'S'}),
       false},
      {"high-bit forms", bytes({0x90, 0x91, 0x93}), bytes({0x18, 0xD0, 0x18, 0xD1, 0x18, 0xD3}), false},
      {"CR after @ is escaped", "@\r", bytes({'@', 0x18, 'M'}), false},
      {"CR after another byte is not", "A\r\r", "A\r\r", false},
      {"high CR after high @", bytes({0xC0, 0x8D}), bytes({0xC0, 0x18, 0xCD}), false},
      {"CR after an escaped @? no: after ZDLE data", bytes({0x18, 0x0D}), bytes({0x18, 'X', 0x0D}), false},
      {"plain bytes pass", bytes({0x00, 0x7F, 0xFF, 0x01}), bytes({0x00, 0x7F, 0xFF, 0x01}), false},
      {"every control byte when asked", bytes({0x01, 0x0D, 0x81, 'a'}), bytes({0x18, 'A', 0x18, 'M', 0x18, 0xC1, 'a'}),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.in, c.controls), c.wire) << c.name;
}

// The hex header rz sends for ZRINIT, byte for byte; ZFIN and ZACK end
// without the XON.
TEST(ZmodemCodec, HexHeaderBytes) {
  MemoryChannel m;
  ByteChannel ch = m.channel();
  Link link(ch);
  ZLink z(link);
  zsend_hex_header(z, zheader_flags(kZRInit, kCanFdx | kCanOvIO | kCanFc32));
  EXPECT_EQ(m.output, std::string("**\x18" "B0100000023be50\r\n\x11"));
  m.output.clear();
  zsend_hex_header(z, zheader(kZFin));
  EXPECT_EQ(m.output, std::string("**\x18" "B0800000000022d\r\n"));
}

// Headers and subpackets of every kind read back as sent, over all 256
// byte values and with both CRCs.
TEST(ZmodemCodec, RoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "@\r@\x8d";
  for (bool crc32 : {false, true}) {
    for (bool controls : {false, true}) {
      MemoryChannel m;
      ByteChannel ch = m.channel();
      Link link(ch);
      ZLink z(link);
      z.send_crc32 = crc32;
      if (controls) z.escapes = &kEscapeControls;
      zsend_binary_header(z, zheader(kZData, 0x12345678));
      for (uint8_t end : {kZCrcG, kZCrcQ, kZCrcW, kZCrcE})
        zsend_data(z, reinterpret_cast<const uint8_t*>(all.data()), all.size(), end);
      zsend_hex_header(z, zheader(kZEof, 77));

      MemoryChannel r;
      r.input = m.output;
      ByteChannel rch = r.channel();
      Link rlink(rch);
      ZLink rz(rlink);
      ZHeader h;
      ASSERT_EQ(zget_header(rz, 0, &h), kZData);
      EXPECT_EQ(h.position(), 0x12345678u);
      EXPECT_EQ(rz.recv_crc32, crc32);
      for (uint8_t end : {kZCrcG, kZCrcQ, kZCrcW, kZCrcE}) {
        uint8_t buf[kZBufferSize];
        size_t n = 0;
        ASSERT_EQ(zread_data(rz, buf, sizeof buf, &n), end);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), all);
      }
      ASSERT_EQ(zget_header(rz, 0, &h), kZEof);
      EXPECT_EQ(h.position(), 77u);
      EXPECT_FALSE(rz.recv_crc32);
    }
  }
}

int read_one(const std::string& input, int* can_count = nullptr) {
  MemoryChannel m;
  m.input = input;
  ByteChannel ch = m.channel();
  Link link(ch);
  ZLink z(link);
  const int r = zdl_read(z, 0);
  if (can_count) *can_count = z.can_count;
  return r;
}

// The receiver takes whatever a sender chose to escape (sz -e escapes every
// control byte), drops flow control, and ends at five CANs in a row.
TEST(ZmodemCodec, EscapedBytesRead) {
  for (int b = 0; b < 256; ++b) {
    if ((b & 0x60) != 0) continue;  // the bytes a sender may escape as b ^ 0x40
    EXPECT_EQ(read_one(bytes({0x18, b ^ 0x40})), b) << b;
  }
  EXPECT_EQ(read_one(bytes({0x18, 'l'})), 0x7F);
  EXPECT_EQ(read_one(bytes({0x18, 'm'})), 0xFF);
  EXPECT_EQ(read_one(bytes({0x11, 0x93, 'a'})), 'a');
  EXPECT_EQ(read_one(bytes({0x18, 'i'})), kZFrameEndFlag | 'i');
  EXPECT_EQ(read_one(bytes({0x18, 0x18, 0x18, 0x18, 0x18})), kZCancelled);
  EXPECT_EQ(read_one(bytes({0x18, 0x18, 0x18, 0x18, 'A'})), 0x01);
  EXPECT_EQ(read_one(bytes({0x18, '0'})), kZBad);
  EXPECT_EQ(read_one(""), kZCancelled);  // the connection is gone
}

int header_of(const std::string& input, bool skip = false, ZHeader* h = nullptr) {
  MemoryChannel m;
  m.input = input;
  ByteChannel ch = m.channel();
  Link link(ch);
  ZLink z(link);
  ZHeader local;
  return zget_header(z, 0, h ? h : &local, skip);
}

TEST(ZmodemCodec, HeaderScanning) {
  const std::string zrinit = "**\x18" "B0100000023be50\r\n\x11";
  struct Case {
    const char* name;
    std::string input;
    bool skip;
    int result;
  };
  const Case cases[] = {
      {"hex header", zrinit, false, kZRInit},
      {"upper-case hex", "**\x18" "B0100000023BE50\r\x8a", false, kZRInit},
      {"one ZPAD is enough", "*\x18" "B0100000023be50", false, kZRInit},
      {"garbage before", std::string(4000, 'x') + zrinit, false, kZRInit},
      {"too much garbage", std::string(5000, 'x') + zrinit, false, kZBad},
      {"stale input skipped", std::string(50000, 'x') + zrinit, true, kZRInit},
      {"bad CRC", "**\x18" "B0100000023be51", false, kZBad},
      {"bad CRC skipped when stale", "**\x18" "B0100000023be51" + zrinit, true, kZRInit},
      {"not hex", "**\x18" "B01000g0023be50", false, kZBad},
      {"five CANs", bytes({0x18, 0x18, 0x18, 0x18, 0x18}), false, kZCancelled},
      {"unknown format scans on", "**\x18" "Z" + zrinit, false, kZRInit},
      {"connection gone", "", false, kZCancelled},
  };
  for (const Case& c : cases) EXPECT_EQ(header_of(c.input, c.skip), c.result) << c.name;
}

TEST(ZmodemCodec, DataErrors) {
  MemoryChannel m;
  ByteChannel ch = m.channel();
  Link link(ch);
  ZLink z(link);
  const std::string data(100, 'd');
  zsend_data(z, reinterpret_cast<const uint8_t*>(data.data()), data.size(), kZCrcG);
  link.flush();
  struct Case {
    const char* name;
    std::string input;
    size_t capacity;
    int result;
  };
  std::string damaged = m.output;
  damaged[10] ^= 1;
  const Case cases[] = {
      {"whole", m.output, 100, kZCrcG},
      {"damaged", damaged, 100, kZBad},
      {"over capacity", m.output, 99, kZBad},
      {"cut short", m.output.substr(0, 50), 100, kZCancelled},
  };
  for (const Case& c : cases) {
    MemoryChannel r;
    r.input = c.input;
    ByteChannel rch = r.channel();
    Link rlink(rch);
    ZLink rz(rlink);
    uint8_t buf[200];
    size_t n = 0;
    EXPECT_EQ(zread_data(rz, buf, c.capacity, &n), c.result) << c.name;
  }
}

}  // namespace
}  // namespace tarq
