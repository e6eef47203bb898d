#include "bases/topics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

// Topics A and B of message bases and F of file bases; A4 needs level 100.
Config board() {
  Config conf;
  config_set_defaults(conf);
  conf.Topics = {{'A', 'M', "Talk"}, {'B', 'M', "Other"}, {'F', 'F', "Files"}};
  conf.Bases.clear();
  for (const char* tag : {"A1", "A2", "B1", "A3", "A4", "F1"}) {
    BaseDef b;
    b.File = std::string("BASE") + tag;
    b.Group = tag[0];
    b.ReadSL = 1;
    conf.Bases.push_back(b);
  }
  conf.Bases[4].ReadSL = 100;
  return conf;
}

AccessFacts level(int n) {
  AccessFacts f;
  f.security_level = n;
  return f;
}

TEST(Topics, ReadableBasesAndPositions) {
  const Config conf = board();
  struct Case {
    const char* what;
    char topic;
    int level;
    std::vector<int> bases;
  };
  const Case cases[] = {
      {"a base above the level is left out", 'A', 10, {0, 1, 3}},
      {"and shown at that level", 'A', 100, {0, 1, 3, 4}},
      {"another topic", 'B', 10, {2}},
      {"no topic", 0, 255, {}},
      {"an unknown topic", 'Z', 255, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readable_bases(c.topic, level(c.level), conf), c.bases) << c.what;
  EXPECT_EQ(topic_position('B', conf), 1);
  EXPECT_EQ(topic_position('Z', conf), -1);
  EXPECT_EQ(position_in({0, 1, 3}, 3), 2);
  EXPECT_EQ(position_in({0, 1, 3}, 2), -1);
}

TEST(Topics, ReadableBasesStopAtTheLimit) {
  Config conf = board();
  conf.Bases.resize(kMaxBases + 10, conf.Bases[0]);
  EXPECT_EQ(readable_bases('A', level(10), conf).size(), kMaxBases);
}

TEST(Topics, OfferedTopics) {
  const Config conf = board();
  struct Case {
    const char* what;
    std::string menu_topics;
    char current;
    std::vector<int> topics;
  };
  const Case cases[] = {
      {"the menu's letters, in configuration order", "FA", 'B', {0, 2}},
      {"no letters: the current topic's type", "", 'F', {2}},
      {"no letters: message topics", "", 'A', {0, 1}},
      {"no letters and no topic: all", "", 0, {0, 1, 2}},
      {"no letters and an unknown topic: all", "", 'Z', {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered_topics(c.menu_topics, c.current, conf), c.topics) << c.what;
}

TEST(Topics, EnteringAndStepping) {
  EXPECT_EQ(base_on_entering({0, 1, 3}, 3), 3) << "remembered and readable";
  EXPECT_EQ(base_on_entering({0, 1, 3}, 4), 0) << "remembered but not readable: the first";
  EXPECT_EQ(base_on_entering({}, 4), -1) << "nothing readable";
  struct Case {
    const char* what;
    int base;
    int direction;
    int index;
  };
  const std::vector<int> list = {0, 1, 3, 5};
  const Case cases[] = {
      {"next from first", 0, +1, 1},      {"next wraps", 5, +1, 0},
      {"previous wraps", 0, -1, 3},       {"previous from a base not listed", 4, -1, 2},
      {"next from a base not listed", 4, +1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stepped_index(list, c.base, c.direction), c.index) << c.what;
}

}  // namespace
}  // namespace tarq
