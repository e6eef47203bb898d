#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/user_record.h"

namespace tarq {

// Building a QWK packet for an account, without a caller: the door, the FTP
// server and network exchange call it. Nothing is printed; the pointers move
// only when the caller of commit_qwk_packet says the packet arrived.

struct QwkBuild {
  // A folder made for this build alone (so one account's telnet and FTP
  // sessions never share one); it holds the packet. discard_qwk_packet
  // removes it.
  std::string work_folder;
  // NAME.QWK in the work folder; empty when no message was packed.
  std::string packet_path;
  int count = 0;               // messages packed
  bool limit_reached = false;  // the packet stopped at the message limit
  // Per configured base, the last-read number to store after the download;
  // -1 for bases not taken.
  std::vector<int64_t> pointers;
  // Record numbers of the email packed, marked read at commit.
  std::vector<uint32_t> emails;
};

// The message limit of a packet: QWKLimit (ten times over for a node), or
// 500 and 10000 when QWKLimit is not set.
int qwk_message_limit(bool node);

// Builds the packet of `user` (a node packet when `node`) in a new folder
// under `parent`. nullopt when a work file or the archive cannot be made
// (nothing is left behind then). With count 0 there is no packet file but
// the pointers still move past what was skipped once committed.
std::optional<QwkBuild> build_qwk_packet(const UserRecord& user, bool node, const std::string& parent);

// Stores the new last-read pointers (never moving one back, keeping each
// base's left-out mark) and marks the packed email read, found by record
// number. 0, or -1 when a store refused a write.
int commit_qwk_packet(const UserRecord& user, const QwkBuild& build);

// Removes the build's work folder and the packet in it.
void discard_qwk_packet(const QwkBuild& build);

// The identifier a message gets the first time it goes to a node:
// "<number.STEM@QWKNAME>", at most 59 bytes.
std::string qwk_message_id(uint32_t number, const std::string& store);

}  // namespace tarq
