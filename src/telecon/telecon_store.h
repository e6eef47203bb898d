#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Who sits where in the teleconference: one seat per channel (the room, the
// name shown there, hidden or not) and the moderator of each room. Shared by
// every channel's thread, guarded by one lock, so that taking a moderator
// seat is one test-and-set and a moved or departed caller never keeps one.
// No caller, no I/O: the dialogue (teleconference.h) prints and posts.

inline constexpr int kRoomFirst = 1;
inline constexpr int kRoomLast = 99;
inline constexpr int kSeatChannels = 65;  // channels 0..64

struct Seat {
  int channel = -1;
  int room = 0;  // 0: not in the teleconference
  bool hidden = false;
  std::string name;  // the display name
};

enum class ModeratorTake { kTaken, kRestricted, kBeaten };

class TeleconStore {
 public:
  // Seats `channel` in `room` (leaving any room it was in; a moderator seat
  // there is given up).
  void sit(int channel, int room, std::string_view name, bool hidden);
  // Takes the channel out of the teleconference. True when it held its
  // room's moderator seat, which is now free.
  bool stand(int channel);
  void rename(int channel, std::string_view name);
  void hide(int channel, bool hidden);

  // A copy of the channel's seat (room 0 when not seated).
  Seat seat(int channel) const;
  // Seats in `room`, in channel order.
  std::vector<Seat> room_seats(int room) const;
  // The first channel in `room`, other than `except`, whose name begins
  // with `prefix` (any case); -1 for an empty prefix or none.
  int find_in_room(int room, int except, std::string_view prefix) const;

  // The moderator's channel of `room`, or -1. A seat counts only while its
  // holder sits in that room.
  int moderator(int room) const;
  // The moderator seat for `channel` in its room: refused when `allowed` is
  // false (a room kept for one user) or someone else holds it.
  ModeratorTake take_moderator(int channel, bool allowed);
  // Gives up the channel's moderator seat; true when it held one.
  bool release_moderator(int channel);
  // Moves `channel` to `room` (a moderator's kick): its moderator seat is
  // given up. False when the channel is not seated.
  bool move(int channel, int room);

 private:
  static bool valid_channel(int channel) { return channel >= 0 && channel < kSeatChannels; }
  int moderator_locked(int room) const;

  mutable std::mutex lock_;
  Seat seats_[kSeatChannels];
  int moderators_[kRoomLast + 1] = {};  // channel + 1; 0 none
};

// The one store of the running system.
TeleconStore& telecon_store();

}  // namespace tarq
