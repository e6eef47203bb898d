#include "telecon/telecon_store.h"

#include "core/util/strings.h"

namespace tarq {

namespace {

bool valid_room(int room) { return room >= kRoomFirst && room <= kRoomLast; }

}  // namespace

int TeleconStore::moderator_locked(int room) const {
  if (!valid_room(room)) return -1;
  const int channel = moderators_[room] - 1;
  if (!valid_channel(channel) || seats_[channel].room != room) return -1;
  return channel;
}

void TeleconStore::sit(int channel, int room, std::string_view name, bool hidden) {
  if (!valid_channel(channel) || !valid_room(room)) return;
  std::lock_guard<std::mutex> hold(lock_);
  Seat& s = seats_[channel];
  if (valid_room(s.room) && moderators_[s.room] == channel + 1) moderators_[s.room] = 0;
  s.channel = channel;
  s.room = room;
  s.name = std::string(name);
  s.hidden = hidden;
}

bool TeleconStore::stand(int channel) {
  if (!valid_channel(channel)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  Seat& s = seats_[channel];
  bool held = false;
  if (valid_room(s.room) && moderators_[s.room] == channel + 1) {
    moderators_[s.room] = 0;
    held = true;
  }
  s.room = 0;
  s.hidden = false;
  return held;
}

void TeleconStore::rename(int channel, std::string_view name) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> hold(lock_);
  seats_[channel].name = std::string(name);
}

void TeleconStore::hide(int channel, bool hidden) {
  if (!valid_channel(channel)) return;
  std::lock_guard<std::mutex> hold(lock_);
  seats_[channel].hidden = hidden;
}

Seat TeleconStore::seat(int channel) const {
  if (!valid_channel(channel)) return {};
  std::lock_guard<std::mutex> hold(lock_);
  Seat s = seats_[channel];
  s.channel = channel;
  return s;
}

std::vector<Seat> TeleconStore::room_seats(int room) const {
  std::vector<Seat> out;
  std::lock_guard<std::mutex> hold(lock_);
  for (int ch = 0; ch < kSeatChannels; ++ch) {
    if (seats_[ch].room != room || !valid_room(room)) continue;
    out.push_back(seats_[ch]);
    out.back().channel = ch;
  }
  return out;
}

int TeleconStore::find_in_room(int room, int except, std::string_view prefix) const {
  if (prefix.empty() || !valid_room(room)) return -1;
  std::lock_guard<std::mutex> hold(lock_);
  for (int ch = 0; ch < kSeatChannels; ++ch)
    if (ch != except && seats_[ch].room == room && starts_with_nocase(seats_[ch].name, prefix)) return ch;
  return -1;
}

int TeleconStore::moderator(int room) const {
  std::lock_guard<std::mutex> hold(lock_);
  return moderator_locked(room);
}

ModeratorTake TeleconStore::take_moderator(int channel, bool allowed) {
  if (!valid_channel(channel)) return ModeratorTake::kBeaten;
  std::lock_guard<std::mutex> hold(lock_);
  const int room = seats_[channel].room;
  if (!valid_room(room)) return ModeratorTake::kBeaten;
  if (!allowed) return ModeratorTake::kRestricted;
  const int holder = moderator_locked(room);
  if (holder >= 0 && holder != channel) return ModeratorTake::kBeaten;
  moderators_[room] = channel + 1;
  return ModeratorTake::kTaken;
}

bool TeleconStore::release_moderator(int channel) {
  if (!valid_channel(channel)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  const int room = seats_[channel].room;
  if (moderator_locked(room) != channel) return false;
  moderators_[room] = 0;
  return true;
}

bool TeleconStore::move(int channel, int room) {
  if (!valid_channel(channel) || !valid_room(room)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  Seat& s = seats_[channel];
  if (!valid_room(s.room)) return false;
  if (moderators_[s.room] == channel + 1) moderators_[s.room] = 0;
  s.room = room;
  return true;
}

TeleconStore& telecon_store() {
  static TeleconStore store;
  return store;
}

}  // namespace tarq
