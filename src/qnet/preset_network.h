#pragma once

#include "core/config/config.h"

namespace tarq {

// The preset network PYRLMESH: the network itself (the password is left for
// the sysop), the topic group "D" and one message base per conference of the
// hub, each added only when missing and while its table has room. Only the
// configuration in memory changes: the caller numbers QWK conferences and
// saves.
void create_preset_network(Config& c);

// The preset's conferences, for the tests and the editor's help.
struct PresetConference {
  int number;
  const char* name;
  int read_sl;
  int write_sl;
};
inline constexpr int kPresetConferenceCount = 22;
extern const PresetConference kPresetConferences[kPresetConferenceCount];

inline constexpr const char* kPresetNetworkName = "PYRLMESH";
inline constexpr const char* kPresetHubHost = "ftp.pyrlmesh.net";

}  // namespace tarq
