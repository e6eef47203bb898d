#pragma once

#include <cstdint>
#include <string>

#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// Drop files: DOOR32.SYS, DOOR.SYS, DORINFO1.DEF and CHAIN.TXT, the four
// files door programs read to learn who called and how. Written for every
// door, whatever its I/O mode; nothing reads them back.

// What the files say, gathered once from the session and the configuration
// so that the formats are plain functions of it.
struct DropFacts {
  bool remote = false;      // a telnet caller (else the local console)
  bool dos = false;         // a DOS door: 38400 where the formats allow it
  int channel = 0;
  int door_handle = 0;      // the socket's number in a socket door, else 0
  int graphics = 0;         // 0 none, 1 ANSI, 3 RIP
  int minutes_left = 0;
  int user_number = 0;
  std::string user_name;    // the real name, or the handle when it is empty
  std::string handle;
  std::string real_name;
  std::string city;
  std::string voice_phone;
  std::string data_phone;
  int security_level = 0;
  int calls = 0;
  std::string last_call_date;  // as stored: "YYYYMMDD"
  int page_length = 0;
  bool expert = false;
  std::string expiration;      // as stored; empty: none
  int files_uploaded = 0, files_downloaded = 0, kb_uploaded = 0, kb_downloaded = 0;
  int birth_month = 0, birth_day = 0, birth_year = 0;
  int age = 0;
  int credits = 0;
  int posts = 0;
  int seconds_online = 0;      // since the caller logged on
  int64_t now = 0;             // wall clock, for today and the time
  std::string main_path, text_path, data_path;
  std::string sysop, bbs_name;
};

// The facts of a session now.
DropFacts drop_facts(const Context& context, const Config& config, bool dos_mode, int door_handle);

// The four files as their bytes (CR LF lines). DOOR.SYS carries no password:
// its password line stays empty.
std::string door32_sys(const DropFacts& f);
std::string door_sys(const DropFacts& f);
std::string dorinfo1_def(const DropFacts& f);
std::string chain_txt(const DropFacts& f);

// The drop folder: Temp/NODE<channel> (created) for a per-node door, else
// the Main path.
std::string drop_folder(const Config& config, int channel, bool per_node);

// Writes the four files into `folder` in the order DOOR32.SYS, DOOR.SYS,
// DORINFO1.DEF, CHAIN.TXT, each through a temporary file renamed into place
// (a door never reads half a file) with mode 0600 (readable by the board's
// user alone). A file that cannot be written is skipped and logged; the
// others are still written. How many were written.
int write_drop_files(const std::string& folder, const DropFacts& facts);

}  // namespace tarq
