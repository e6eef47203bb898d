#pragma once

#include <string>

#include "core/config/config.h"
#include "session/context.h"

namespace tarq {

// The door menu ("Online Programs") and the in-use marks of single-user doors.

// Whether a caller may see a door: level at least its SL and, when its
// access flag is a letter, that flag held; level 255 or more sees all.
bool door_offered(const DoorDef& door, const UserRecord& user);

// The in-use mark of a single-user door, shared by every channel. Taking it
// tests and sets in one step; the mark is cleared when the holder goes,
// also when a hang-up unwinds through it.
class SingleUserMark {
 public:
  // Takes the mark of the door named `name` (case ignored); held() says
  // whether it was free.
  explicit SingleUserMark(const std::string& name);
  ~SingleUserMark();
  SingleUserMark(const SingleUserMark&) = delete;
  SingleUserMark& operator=(const SingleUserMark&) = delete;
  bool held() const { return held_; }

 private:
  std::string key_;
  bool held_ = false;
};

// The door menu, for the "door" command without a command line.
void door_menu(Context& context);

}  // namespace tarq
