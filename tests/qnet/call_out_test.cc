#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "../qwk/qwk_fixture.h"
#include "archive/zip_writer.h"
#include "qnet/call_out.h"
#include "qnet/network_links.h"
#include "qnet/network_state.h"
#include "qnet/poller.h"
#include "core/platform/clock.h"
#include "core/platform/thread.h"
#include "core/util/strings.h"
#include "qnet/preset_network.h"
#include "qwk/dup_list.h"
#include "store/record_store.h"

namespace tarq::call_out_test {

namespace fs = std::filesystem;

// A node whose base PUBLIC is conference 7 of the network HUBNET, whose hub
// is HUB, exchanging packets through folders.
class CallOut : public qwk_test::QwkBoard {
 public:
  void SetUp() override {
    QwkBoard::SetUp();
    NetworkDef n;
    n.Name = "HUBNET";
    n.HubID = "HUB";
    n.Transport = 1;
    n.Tagline = "Our tag";
    conf_.Networks = {n};
    conf_.Bases[kPublic].Networks = "OTHER=3, HUBNET=7";
    publish();
    folders_ = network_folders(n);
    ASSERT_TRUE(make_network_folders(folders_));
  }

  NetworkDef& net() { return conf_.Networks[0]; }

  int call() {
    reports_.clear();
    return network_call_out(0, [this](const std::string& t) { reports_.push_back(t); });
  }
  bool reported(const std::string& text) const {
    for (const std::string& r : reports_)
      if (r == text) return true;
    return false;
  }
  std::string all_reports() const {
    std::string s;
    for (const std::string& r : reports_) s += r + "\n";
    return s;
  }

  // A public message of PUBLIC as the network layer sees it.
  uint32_t post_record(const std::string& title, uint32_t flags = 0, uint32_t network = 0,
                       const std::string& origin = "") {
    BaseRecord r;
    r.title = title;
    r.from_name = "Alice";
    r.from_user = alice;
    r.to_name = "All";
    r.flags = flags;
    r.network = network;
    r.origin = origin;
    r.posted = 1700000000;
    EXPECT_GT(db_append("PUBLIC", r, "Body of " + title + "\r\n"), 0);
    return r.number;
  }

  // The messages of the REP waiting at `path`, read back.
  std::vector<QwkMessage> rep_messages(const std::string& path) {
    auto files = unzip(path);
    EXPECT_TRUE(files.count("HUB.MSG")) << path;
    return read_all(files["HUB.MSG"], "", false, QwkMode::kRep);
  }

  // A hub packet: MESSAGES.DAT of these messages, and HEADERS.DAT with their
  // identifiers.
  struct HubMessage {
    int conference;
    std::string to, subject, id, in_reply_to;
  };
  std::string hub_packet(const std::vector<HubMessage>& list, const std::string& name) {
    std::string messages = qwk_blank_field("Produced by the hub", kQwkBlock);
    std::string headers;
    for (const HubMessage& m : list) {
      QwkHeader h;
      h.number = 1;
      h.posted = 1700000000;
      h.to = m.to;
      h.from = "Zed";
      h.subject = m.subject;
      h.conference = static_cast<uint16_t>(m.conference);
      const std::string text = qwk_packet_text("Text of " + m.subject + "\r\n", true);
      h.blocks = static_cast<uint32_t>(1 + (text.size() + 127) / 128);
      headers += format("[%zx]\r\n", messages.size());
      if (!m.id.empty()) headers += "Message-ID: " + m.id + "\r\n";
      if (!m.in_reply_to.empty()) headers += "In-Reply-To: " + m.in_reply_to + "\r\n";
      headers += "\r\n";
      messages += encode_qwk_header(h) + text + std::string((128 - text.size() % 128) % 128, ' ');
    }
    const std::string folder = dir_ + "/hubpacket" + name;
    fs::create_directories(folder);
    write_file(folder + "/MESSAGES.DAT", messages);
    write_file(folder + "/HEADERS.DAT", headers);
    const std::string zip = folder + "/" + name;
    EXPECT_EQ(zip_writer(zip, {folder + "/MESSAGES.DAT", folder + "/HEADERS.DAT"}), 0);
    return zip;
  }

  NetworkFolders folders_;
  std::vector<std::string> reports_;
};

TEST_F(CallOut, ANewLinkStartsAtTheEndAndOnlyLocalPublicMessagesLeave) {
  const uint32_t old = post_record("Old");
  EXPECT_EQ(call(), 0) << all_reports();
  EXPECT_FALSE(fs::exists(folders_.out + "/HUB.REP"));
  EXPECT_EQ(read_file(dir_ + "/data/QNET/HUBNET.PTR"), format("PUBLIC %u\n", old));

  post_record("Fresh");
  post_record("Came back from this hub", 0, 1);
  post_record("Echo of the hub", 0, 0, "hub");
  post_record("Gone", kRecordDeleted);
  post_record("Secret", kRecordPrivate);
  post_record("Held", kRecordWithheld);
  const uint32_t last = post_record("Last");
  EXPECT_EQ(call(), 0) << all_reports();
  EXPECT_TRUE(reported("Packed 2 message(s) into HUB.REP")) << all_reports();
  EXPECT_TRUE(reported("Placed HUB.REP in " + folders_.out)) << all_reports();
  EXPECT_EQ(network_run_state("HUBNET").status.substr(0, 7), "HUBNET ");
  EXPECT_NE(network_run_state("hubnet").status.find(": sent 2, received 0"), std::string::npos);

  std::vector<QwkMessage> sent = rep_messages(folders_.out + "/HUB.REP");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].subject, "Fresh");
  EXPECT_EQ(sent[1].subject, "Last");
  for (const QwkMessage& m : sent) {
    EXPECT_EQ(m.conference, 7);
    EXPECT_EQ(m.to, "All");
    EXPECT_NE(m.text.find(" * Our tag"), std::string::npos) << m.text;
  }
  EXPECT_EQ(read_file(dir_ + "/data/QNET/HUBNET.PTR"), format("PUBLIC %u\n", last));
}

TEST_F(CallOut, AnUncollectedRepIsNeverOverwrittenAndItsMessagesGoAgain) {
  post_record("Start");
  ASSERT_EQ(call(), 0);
  post_record("First");
  ASSERT_EQ(call(), 0);
  const std::string waiting = folders_.out + "/HUB.REP";
  const std::string before = read_file(waiting);
  ASSERT_FALSE(before.empty());
  const std::string pointers = read_file(dir_ + "/data/QNET/HUBNET.PTR");

  post_record("Second");
  // A base linked meanwhile starts where it stood at this call, even though
  // this call's packet does not leave.
  conf_.Bases[kAnon].Networks = "HUBNET=8";
  publish();
  post(kAnon, alice, "Alice", "Before the link", "old\r\n");
  EXPECT_EQ(call(), 0);
  EXPECT_TRUE(reported("HUB.REP still waiting in the outbound folder; will retry")) << all_reports();
  EXPECT_EQ(read_file(waiting), before);
  EXPECT_EQ(read_file(dir_ + "/data/QNET/HUBNET.PTR").substr(0, pointers.size()), pointers);
  post(kAnon, alice, "Alice", "After the link", "new\r\n");

  // The same holds for an outbound folder of its own.
  net().Outbound = dir_ + "/outbound";
  publish();
  fs::create_directories(dir_ + "/outbound");
  write_file(dir_ + "/outbound/HUB.REP", "not collected yet");
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(read_file(dir_ + "/outbound/HUB.REP"), "not collected yet");

  // Once collected, the messages held back go.
  fs::remove(dir_ + "/outbound/HUB.REP");
  EXPECT_EQ(call(), 0) << all_reports();
  std::vector<QwkMessage> sent = rep_messages(dir_ + "/outbound/HUB.REP");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].subject, "Second");
  EXPECT_EQ(sent[1].subject, "After the link");
  EXPECT_EQ(sent[1].conference, 8);
}

TEST_F(CallOut, ZentrixExportGivesIdentifiersAndRemembersThem) {
  net().Style = 1;
  net().Tagline.clear();
  publish();
  const uint32_t parent = post_record("Parent");
  ASSERT_EQ(call(), 0);
  BaseRecord reply;
  reply.title = "Child";
  reply.from_name = "Bob";
  reply.to_name = "Alice";
  reply.reply_to = parent;
  ASSERT_GT(db_append("PUBLIC", reply, "Answer\r\n"), 0);
  ASSERT_EQ(call(), 0) << all_reports();

  auto files = unzip(folders_.out + "/HUB.REP");
  ASSERT_TRUE(files.count("HEADERS.DAT"));
  std::vector<QwkMessage> sent = read_all(files["HUB.MSG"], files["HEADERS.DAT"], true, QwkMode::kRep);
  ASSERT_EQ(sent.size(), 1u);
  const std::string child_id = format("<%u.PUBLIC@TESTBBS>", reply.number);
  const std::string parent_id = format("<%u.PUBLIC@TESTBBS>", parent);
  EXPECT_EQ(sent[0].message_id, child_id);
  EXPECT_EQ(sent[0].in_reply_to, parent_id);
  EXPECT_NE(sent[0].text.find(" \376 TARQ 1.1 \376 Test Board"), std::string::npos) << sent[0].text;
  BaseRecord stored;
  ASSERT_EQ(db_read("PUBLIC", db_find("PUBLIC", reply.number), stored), 0);
  EXPECT_EQ(stored.message_id, child_id);
  DupList dups = load_dup_list("HUBNET");
  EXPECT_TRUE(dups.known.count(fnv1a(child_id)));
}

TEST_F(CallOut, TheHubPacketIsImportedOnceIntoLinkedBasesAndEmail) {
  net().Style = 1;
  publish();
  BaseRecord local;
  local.title = "Local question";
  local.message_id = "<9.PUBLIC@TESTBBS>";
  ASSERT_GT(db_append("PUBLIC", local, "?\r\n"), 0);
  const std::string packet = hub_packet(
      {
          {7, "All", "Hello node", "<1.GEN@HUB>", ""},
          {7, "Alice", "An answer", "<2.GEN@HUB>", "<9.PUBLIC@TESTBBS>"},
          {0, "Bob", "Private word", "<3.GEN@HUB>", ""},
          {0, "Nobody Here", "Lost letter", "<4.GEN@HUB>", ""},
          {9, "All", "Unlinked", "<5.GEN@HUB>", ""},
          {7, "All", "Our own echo", "<12.PUBLIC@testbbs>", ""},
          {7, "All", "Hello node", "<1.GEN@HUB>", ""},
      },
      "HUB.QWK");
  fs::copy_file(packet, folders_.in + "/HUB.QWK");
  write_file(folders_.in + "/JUNK.QW1", "not a zip");
  EXPECT_EQ(call(), 0) << all_reports();
  EXPECT_TRUE(reported("Imported 2 message(s), 1 email, 2 duplicate(s), 2 in unlinked conferences"))
      << all_reports();
  EXPECT_TRUE(reported("JUNK.QW1 is not a valid QWK packet")) << all_reports();
  EXPECT_FALSE(fs::exists(folders_.in + "/HUB.QWK"));
  EXPECT_TRUE(fs::exists(folders_.in + "/JUNK.QW1.BAD"));
  EXPECT_NE(network_run_state("HUBNET").status.find("received 3"), std::string::npos);

  EXPECT_EQ(titles(kPublic), (std::vector<std::string>{"Local question", "Hello node", "An answer"}));
  BaseRecord hello, answer;
  ASSERT_EQ(db_read("PUBLIC", 2, hello), 0);
  ASSERT_EQ(db_read("PUBLIC", 3, answer), 0);
  EXPECT_EQ(hello.network, 1u);
  EXPECT_EQ(hello.origin, "HUB");
  EXPECT_EQ(hello.from_name, "Zed");
  EXPECT_EQ(hello.to_user, 0);
  EXPECT_EQ(answer.reply_to, local.number);
  EXPECT_EQ(answer.to_user, alice);
  BaseRecord mail;
  ASSERT_EQ(db_count(kEmailStore), 1);
  ASSERT_EQ(db_read(kEmailStore, 1, mail), 0);
  EXPECT_EQ(mail.to_user, bob);
  EXPECT_TRUE(mail.flags & kRecordPrivate);

  // The same packet again brings nothing new, and what came in never goes
  // back out to this network.
  fs::copy_file(packet, folders_.in + "/HUB.QWK");
  EXPECT_EQ(call(), 0);
  EXPECT_TRUE(reported("Imported 0 message(s), 0 email, 5 duplicate(s), 2 in unlinked conferences"))
      << all_reports();
  EXPECT_EQ(db_count("PUBLIC"), 3);
  EXPECT_FALSE(fs::exists(folders_.out + "/HUB.REP"));
}

TEST_F(CallOut, APacketThatCannotBeSetAsideEndsTheImportWithAnError) {
  write_file(folders_.in + "/A.QWK", "garbage");
  fs::create_directories(folders_.in + "/A.QWK.BAD/inside");
  write_file(folders_.in + "/B.QWK", "garbage too");
  EXPECT_EQ(call(), -1);
  EXPECT_TRUE(reported("Cannot rename A.QWK; importing stops")) << all_reports();
  EXPECT_TRUE(fs::exists(folders_.in + "/B.QWK"));
  EXPECT_NE(network_run_state("HUBNET").status.find("(errors)"), std::string::npos);
}

TEST_F(CallOut, ABusyNetworkRefusesASecondCallOut) {
  {
    NetworkBusy held;
    ASSERT_TRUE(held.acquire("hubnet"));
    NetworkBusy again;
    EXPECT_FALSE(again.acquire("HUBNET"));
    EXPECT_EQ(call(), -1);
    EXPECT_TRUE(reported("A call-out for HUBNET is already in progress"));
  }
  EXPECT_EQ(call(), 0) << all_reports();
  net().HubID.clear();
  publish();
  EXPECT_EQ(call(), -1);
  EXPECT_TRUE(reported("No hub QWK ID configured"));
  EXPECT_EQ(network_call_out(5, [](const std::string&) {}), -1);
}

TEST_F(CallOut, SkelmirDummyUserPointersKeepTheirLeftOutMark) {
  net().DummyUser = carol;
  publish();
  post_record("One");
  const uint32_t two = post_record("Two");
  ASSERT_EQ(db_pointer_set("PUBLIC", carol, kPointerExcluded), 0);
  EXPECT_EQ(call(), 0) << all_reports();
  EXPECT_TRUE(reported("Packed 2 message(s) into HUB.REP")) << all_reports();
  EXPECT_EQ(db_pointer_get("PUBLIC", carol), kPointerExcluded | two);
  EXPECT_FALSE(fs::exists(dir_ + "/data/QNET/HUBNET.PTR"));
}

TEST_F(CallOut, PollerThreadsCallADueNetwork) {
  net().Name = "POLLNET";  // run states are kept per name for the whole process
  net().PollMinutes = 10;
  publish();
  const int64_t now = 1000000;
  EXPECT_EQ(poll_networks(now), 0);
  EXPECT_EQ(network_run_state("POLLNET").started, now - 600 + 60);
  EXPECT_EQ(poll_networks(now + 59), 0);
  EXPECT_EQ(poll_networks(now + 60), 1);
  const int64_t give_up = monotonic_ms() + 20000;
  while ((network_run_state("POLLNET").status.empty() || network_run_state("POLLNET").busy) &&
         monotonic_ms() < give_up)
    sleep_ms(10);
  EXPECT_EQ(network_run_state("POLLNET").status.find("POLLNET "), 0u);
  EXPECT_FALSE(network_run_state("POLLNET").busy);
  net().Enabled = 0;
  publish();
  EXPECT_EQ(poll_networks(now + 100000), 0);
}

TEST_F(CallOut, CallOutThreadsOfOneNetworkRunOneAtATime) {
  post_record("Start");
  constexpr int kThreads = 4;
  std::atomic<int> refused{0}, done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        bool refusal = false;
        const int r = network_call_out(0, [&](const std::string& text) {
          if (text == "A call-out for HUBNET is already in progress") refusal = true;
        });
        if (refusal) {
          EXPECT_EQ(r, -1);
          ++refused;
        } else {
          EXPECT_EQ(r, 0);
          ++done;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused + done, kThreads * 5);
  EXPECT_GE(done.load(), 1);
  EXPECT_FALSE(network_run_state("HUBNET").busy);
}

TEST(NetworkLinks, ConferenceOfALink) {
  struct Case {
    const char* networks;
    const char* name;
    int conference;
  };
  const Case cases[] = {
      {"HUBNET=7", "HUBNET", 7},       {"  hubnet=12", "HUBNET", 12},   {"A=1, HUBNET=3,B=4", "HUBNET", 3},
      {"HUBNETX=5", "HUBNET", 0},      {"HUB=5", "HUBNET", 0},          {"HUBNET =5", "HUBNET", 0},
      {"HUBNET=", "HUBNET", 0},        {"", "HUBNET", 0},               {"HUBNET=4", "", 0},
      {"HUBNET=99999999", "HUBNET", 0}, {"X=1,,HUBNET=2", "HUBNET", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(network_conference(c.networks, c.name), c.conference) << c.networks;
}

TEST(NetworkLinks, PointerListsReadWhatTheyWrite) {
  const PointerList list = parse_pointer_list("PUBLIC 12\r\nbroken\nGENERAL 4000000000\n 7\nX 1 extra\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].stem, "PUBLIC");
  EXPECT_EQ(list[0].number, 12u);
  EXPECT_EQ(list[1].number, 4000000000u);
  EXPECT_EQ(parse_pointer_list(format_pointer_list(list)).size(), 3u);
  EXPECT_EQ(format_pointer_list(list), "PUBLIC 12\nGENERAL 4000000000\nX 1\n");
  std::string many;
  for (int i = 0; i < 600; ++i) many += format("B%d %d\n", i, i);
  EXPECT_EQ(parse_pointer_list(many).size(), kMaxPointerEntries);
}

TEST(PresetNetwork, AddsTheNetworkItsGroupAndBasesOnce) {
  Config c;
  config_set_defaults(c);
  const size_t bases = c.Bases.size();
  create_preset_network(c);
  create_preset_network(c);
  ASSERT_EQ(c.Networks.size(), 1u);
  const NetworkDef& n = c.Networks[0];
  EXPECT_EQ(n.Name, "PYRLMESH");
  EXPECT_EQ(n.Style, 1);
  EXPECT_EQ(n.HubID, "MOSK");
  EXPECT_EQ(n.PollMinutes, 360);
  EXPECT_TRUE(n.Password.empty());
  ASSERT_EQ(c.Bases.size(), bases + kPresetConferenceCount);
  int read_only = 0, sysop_only = 0;
  for (int i = 0; i < kPresetConferenceCount; ++i) {
    const BaseDef& b = c.Bases[bases + static_cast<size_t>(i)];
    EXPECT_EQ(b.Group, 'D');
    EXPECT_EQ(b.MaxEntries, 1000);
    EXPECT_EQ(network_conference(b.Networks, "PYRLMESH"), kPresetConferences[i].number);
    EXPECT_EQ(b.File, format("PYRL%d", kPresetConferences[i].number));
    if (b.WriteSL > 255) ++read_only;
    if (b.ReadSL == 250) ++sysop_only;
  }
  EXPECT_EQ(read_only, 1);
  EXPECT_GE(sysop_only, 1);
  EXPECT_TRUE(number_qwk_conferences(c));
  EXPECT_GE(c.Bases.back().QWK, 2);
}

}  // namespace tarq::call_out_test
