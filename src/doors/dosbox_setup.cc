#include "doors/dosbox_setup.h"

#include <cctype>

#include "core/util/strings.h"

namespace tarq {

namespace {

std::string without_trailing_slash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

}  // namespace

bool is_dos_name(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (const char ch : base + ext) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b <= ' ' || b == 127 || std::string_view("\"*+,/:;<=>?[\\]|.").find(ch) != std::string_view::npos)
      return false;
  }
  return true;
}

char DosDrives::add(const std::string& folder) {
  const std::string f = without_trailing_slash(folder);
  for (const DosDrive& d : drives_)
    if (d.folder == f) return d.letter;
  const char letter = static_cast<char>('C' + drives_.size());
  if (letter > 'Z') return '\0';
  drives_.push_back({letter, f});
  return letter;
}

std::string DosDrives::dos_path(const std::string& path) const {
  const std::string p = without_trailing_slash(path);
  for (const DosDrive& d : drives_)
    if (d.folder == p) return std::string(1, d.letter) + ":\\";
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = p.substr(slash + 1);
  if (!is_dos_name(name)) return {};
  for (const DosDrive& d : drives_)
    if (d.folder == folder) return std::string(1, d.letter) + ":\\" + upper(name);
  return {};
}

std::string dosbox_config(const DosBoxRun& run) {
  std::string out;
  out += "[sdl]\nfullscreen=false\noutput=surface\n";
  out += "[render]\nframeskip=10\n";
  out += format("[cpu]\ncore=normal\ncputype=auto\ncycles=fixed %d\n", run.cycles);
  out += "[mixer]\nnosound=true\n";
  out += "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n";
  out += "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n";
  out += "[joystick]\njoysticktype=none\n";
  out += "[dos]\nxms=true\nems=false\numb=true\n";
  out += format("[serial]\nserial1=nullmodem server:127.0.0.1 port:%d\nserial2=disabled\n"
                "serial3=disabled\nserial4=disabled\n",
                run.port);
  out += "[autoexec]\n";
  for (const DosDrive& d : run.drives) {
    if (d.folder.find('"') != std::string::npos) return {};
    out += format("mount %c \"%s\"\n", d.letter, d.folder.c_str());
  }
  if (run.start_dos_folder.size() >= 2) {
    out += run.start_dos_folder.substr(0, 2) + "\n";
    out += "cd " + run.start_dos_folder.substr(2) + "\n";
  }
  out += format("%s %s NT %d 12\n", run.driver_dos_path.c_str(), run.env_dos_path.c_str(), run.node);
  out += "exit\n";
  return out;
}

}  // namespace tarq
