#include "core/entry/starter_board.h"

#include <string_view>
#include <vector>

#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/platform/real_path.h"
#include "core/util/paths.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

// Where each kind of starter file goes; anything else is not installed.
struct StarterKind {
  std::string_view extension;
  std::string Config::*folder;
};
constexpr StarterKind kStarterKinds[] = {
    {".FB", &Config::Scripts},
    {".V", &Config::Scripts},
    {".ASC", &Config::Text},
    {".ANS", &Config::Text},
    {".MNU", &Config::Text},
    {".TXT", &Config::Text},
    {".HLP", &Config::Text},
    {".CFG", &Config::Main},  // the teleconference's actions, the IRC server list
};

// Files under "files/" go to the first file area with a folder: a new board
// shows what a file area holds.
constexpr std::string_view kFileAreaPrefix = "files/";

std::string starter_file_area(const Config& c) {
  for (size_t i = 0; i < c.Bases.size(); ++i)
    if (base_topic_type(static_cast<int>(i), c) == 'F' && !c.Bases[i].Path.empty()) return c.Bases[i].Path;
  return {};
}

// The text section the starter board ships: the folder BOARD of the starter
// files, installed under the Text path.
constexpr std::string_view kSectionFolder = "BOARD";
constexpr std::string_view kSectionName = "About this board";

const StarterKind* kind_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  for (const StarterKind& k : kStarterKinds)
    if (equals_nocase(name.substr(dot), k.extension)) return &k;
  return nullptr;
}

struct StarterFile {
  std::string name;
  std::string_view content;
};

int install(const Config& c, const std::vector<StarterFile>& files) {
  if (resolve_case(join_path(c.Scripts, "MAIN.FB"))) return 0;
  bool has_main = false;
  for (const StarterFile& f : files) has_main |= equals_nocase(f.name, "MAIN.FB");
  if (!has_main) return -1;
  int written = 0;
  const std::string area = starter_file_area(c);
  for (const StarterFile& f : files) {
    const bool in_area = f.name.starts_with(kFileAreaPrefix);
    const StarterKind* kind = in_area ? nullptr : kind_of(f.name);
    if (!kind && !in_area) continue;
    const std::string& folder = in_area ? area : c.*(kind->folder);
    // A starter sub-folder (the text section) becomes one under the kind's folder.
    std::string name = to_upper(in_area ? f.name.substr(kFileAreaPrefix.size()) : f.name);
    if (folder.empty() || resolve_case(join_path(folder, name))) continue;
    make_folders(join_path(folder, folder_part(name)));
    if (write_file_atomic(join_path(folder, name), f.content) != 0) {
      log_line(0, "Cannot write the starter file %s to %s", name.c_str(), folder.c_str());
      return -1;
    }
    ++written;
  }
  log_line(0, "Starter board installed (%d files)", written);
  return written;
}

}  // namespace

int install_starter_board(const Config& c) {
  std::vector<StarterFile> files;
  for (const BuiltInFile& f : built_in_starter_files())
    files.push_back({f.name, {reinterpret_cast<const char*>(f.data), f.size}});
  return install(c, files);
}

int install_starter_board(const Config& c, const std::string& starter_folder) {
  if (resolve_case(join_path(c.Scripts, "MAIN.FB"))) return 0;
  std::vector<std::string> contents;  // owns what `files` points at
  std::vector<DirEntry> entries = list_folder(starter_folder);
  std::vector<StarterFile> files;
  // One level of sub-folders, as the built-in files carry.
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    if (!e.is_folder) {
      names.push_back(e.name);
      continue;
    }
    for (const DirEntry& inner : list_folder(join_path(starter_folder, e.name)))
      if (!inner.is_folder) names.push_back(e.name + "/" + inner.name);
  }
  contents.reserve(names.size());
  for (const std::string& name : names) {
    if (!kind_of(name) && !name.starts_with(kFileAreaPrefix)) continue;
    std::optional<std::string> content = read_whole_file(join_path(starter_folder, name));
    if (!content) return -1;
    contents.push_back(std::move(*content));
    files.push_back({name, contents.back()});
  }
  return install(c, files);
}

void add_starter_doors(Config& c, const std::string& program_folder) {
  if (!c.DoorDefs.empty()) return;
  DoorDef cave;
  cave.Name = "Colossal Cave Adventure";
  cave.Command = "/usr/games/adventure";
  cave.SL = 10;
  cave.IOMode = 1;    // Stdio
  cave.DropFiles = 1; // Node
  c.DoorDefs.push_back(cave);
  DoorDef guess;
  guess.Name = "Guess the Number";
  const std::string program = join_path(program_folder, "guess_door");
  // The program word in double quotes when its folder has a blank.
  guess.Command = (program.find(' ') != std::string::npos ? "\"" + program + "\"" : program) + " %F";
  guess.SL = 10;
  guess.IOMode = 0;   // Door32: the caller's socket
  guess.DropFiles = 1;
  c.DoorDefs.push_back(guess);
  // The DOS sample door, run under DOSBox: beside the program in a build,
  // under share/tarquell once installed.
  std::string sample = join_path(program_folder, "dos/SAMPDOOR.COM");
  const std::string installed = join_path(program_folder, "../share/tarquell/dos/SAMPDOOR.COM");
  if (!file_exists(sample) && file_exists(installed)) sample = real_path(installed).value_or(installed);
  DoorDef dos;
  dos.Name = "Sample DOS Door";
  dos.Command = sample.find(' ') != std::string::npos ? "\"" + sample + "\"" : sample;
  dos.SL = 10;
  dos.IOMode = 2;     // DOS, under DOSBox
  dos.DropFiles = 1;
  c.DoorDefs.push_back(dos);
}

void add_starter_sections(Config& c) {
  // QWK packets over FTP, off the privileged ports.
  if (c.FTP.Port == 0) c.FTP.Port = kStarterFtpPort;
  // The one-liner wall of the starter scripts (WALL.V): a custom base in a
  // topic group of its own, which the message menus do not offer.
  if (!find_topic('W', c) && find_base("WALL", c) < 0) {
    c.Topics.push_back(TopicGroup{'W', 'O', "Custom bases"});
    BaseDef wall;
    wall.File = "WALL";
    wall.Name = "One-liner wall";
    wall.Group = 'W';
    wall.MaxEntries = 200;
    c.Bases.push_back(wall);
  }
  if (!c.TextSections.empty() || c.Text.empty()) return;
  TextSectionDef section;
  section.Name = kSectionName;
  section.Path = join_path(c.Text, kSectionFolder);
  section.SL = 1;
  c.TextSections.push_back(section);
}

}  // namespace tarq
