#include "qnet/preset_network.h"

#include "core/config/config_fields.h"
#include "core/util/strings.h"
#include "qnet/network_links.h"

namespace tarq {

// General conferences first, then those about the hub's own software. The
// sysops' rooms are for level 250 and up; the announcements are read-only
// (nobody reaches level 256).
const PresetConference kPresetConferences[kPresetConferenceCount] = {
    {1, "Mesh General", 10, 10},        {2, "Mesh Announcements", 10, 256},
    {3, "Sysops Only", 250, 250},       {4, "Retro Computing", 10, 10},
    {5, "Programming", 10, 10},         {6, "Gaming", 10, 10},
    {7, "Ham Radio", 10, 10},           {8, "Science and Tech", 10, 10},
    {9, "Books and Films", 10, 10},     {10, "Music", 10, 10},
    {11, "Trading Post", 10, 10},       {12, "Jokes and Humor", 10, 10},
    {13, "Debate", 10, 10},             {14, "Art Scene", 10, 10},
    {15, "Networking and Linux", 10, 10}, {16, "Sysop Technical", 250, 250},
    {17, "BBS Software Support", 10, 10}, {18, "BBS Scripts", 10, 10},
    {19, "BBS Doors", 10, 10},          {20, "BBS Menus and Art", 10, 10},
    {21, "BBS Bug Reports", 10, 10},    {22, "BBS Beta Testers", 250, 250},
};

void create_preset_network(Config& c) {
  bool have = false;
  for (const NetworkDef& n : c.Networks)
    if (equals_nocase(n.Name, kPresetNetworkName)) have = true;
  if (!have && c.Networks.size() < kMaxNetworks) {
    NetworkDef n;
    set_entry_defaults(n);
    n.Name = kPresetNetworkName;
    n.Style = 1;
    n.Enabled = 1;
    n.HubID = "MOSK";
    n.Transport = 0;
    n.Host = kPresetHubHost;
    n.Port = 21;
    n.Passive = 1;
    n.PollMinutes = 360;
    c.Networks.push_back(n);
  }
  bool group = false;
  for (const TopicGroup& g : c.Topics)
    if (g.ID == 'D') group = true;
  if (!group && c.Topics.size() < kMaxTopics) {
    TopicGroup g;
    set_entry_defaults(g);
    g.ID = 'D';
    g.Type = 'M';
    g.Description = "Pyrl-Mesh";
    c.Topics.push_back(g);
  }
  for (const PresetConference& row : kPresetConferences) {
    if (base_of_network_conference(c, kPresetNetworkName, row.number) >= 0 || c.Bases.size() >= kMaxBases) continue;
    BaseDef b;
    set_entry_defaults(b);
    b.File = format("PYRL%d", row.number);
    b.Name = row.name;
    b.Group = 'D';
    b.MaxEntries = 1000;
    b.ReadSL = row.read_sl;
    b.WriteSL = row.write_sl;
    b.Networks = format("%s=%d", kPresetNetworkName, row.number);
    c.Bases.push_back(b);
  }
}

}  // namespace tarq
