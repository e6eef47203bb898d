#pragma once

#include <string>
#include <vector>

namespace tarq {

// What DOSBox is given for one DOS door: its drives and its configuration.

// A folder of the board seen as a DOS drive. Each folder the door needs is a
// drive of its own, so the DOS paths are a drive and at most a file name:
// nothing depends on how DOSBox would shorten a long folder name.
struct DosDrive {
  char letter = 'C';
  std::string folder;
};

class DosDrives {
 public:
  // The drive of `folder`, given the next free letter (from C) when no drive
  // has that folder yet. '\0' when the letters ran out.
  char add(const std::string& folder);
  // "X:\" for a folder that is a drive, "X:\NAME.EXT" for a file in one
  // (upper case); "" when the path lies elsewhere or its name is not a DOS
  // (8.3) name.
  std::string dos_path(const std::string& path) const;
  const std::vector<DosDrive>& drives() const { return drives_; }

 private:
  std::vector<DosDrive> drives_;
};

// True for a DOS file name: 1-8 characters, optionally "." and 1-3 more,
// none of them a blank, a control byte or one of "*+,/:;<=>?[\]|.
bool is_dos_name(const std::string& name);

struct DosBoxRun {
  std::vector<DosDrive> drives;
  int port = 0;                  // the runner's loopback listener
  int cycles = 3000;             // instructions per millisecond, fixed
  std::string start_dos_folder;  // the current drive when the door starts ("C:\")
  std::string driver_dos_path;   // VEXDOOR.COM
  std::string env_dos_path;      // VEXDOOR.ENV
  int node = 0;
};

// The configuration file: no sound, no window, the CPU capped at `cycles`,
// COM1 as a nullmodem link that connects to 127.0.0.1:port, and an
// autoexec that mounts the drives, runs vexdoor and ends DOSBox. Folders
// holding a double quote cannot be mounted: "" then.
std::string dosbox_config(const DosBoxRun& run);

}  // namespace tarq
