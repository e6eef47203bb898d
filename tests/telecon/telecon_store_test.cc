#include "telecon/telecon_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "telecon/room_files.h"

namespace tarq {
namespace {

TEST(TeleconStore, ModeratorSeatIsFreedWhenItsHolderLeavesOrIsMoved) {
  TeleconStore store;
  store.sit(1, 1, "Ann", false);
  store.sit(2, 1, "Ben", false);
  EXPECT_EQ(store.take_moderator(1, true), ModeratorTake::kTaken);
  EXPECT_EQ(store.take_moderator(2, true), ModeratorTake::kBeaten);
  EXPECT_EQ(store.take_moderator(1, true), ModeratorTake::kTaken);  // already held
  EXPECT_EQ(store.moderator(1), 1);

  // Moving to another room gives the seat up, and it does not come back.
  store.sit(1, 2, "Ann", false);
  EXPECT_EQ(store.moderator(1), -1);
  store.sit(1, 1, "Ann", false);
  EXPECT_EQ(store.moderator(1), -1);

  EXPECT_EQ(store.take_moderator(2, true), ModeratorTake::kTaken);
  EXPECT_TRUE(store.stand(2));  // leaving (or dropping) frees it
  EXPECT_EQ(store.moderator(1), -1);
  EXPECT_FALSE(store.stand(2));

  EXPECT_EQ(store.take_moderator(1, false), ModeratorTake::kRestricted);
  EXPECT_EQ(store.take_moderator(1, true), ModeratorTake::kTaken);
  store.sit(3, 1, "Cai", false);
  EXPECT_TRUE(store.move(1, 99));  // a kicked moderator loses the seat
  EXPECT_EQ(store.moderator(1), -1);
  EXPECT_EQ(store.seat(1).room, 99);
  EXPECT_EQ(store.take_moderator(3, true), ModeratorTake::kTaken);
  EXPECT_TRUE(store.release_moderator(3));
  EXPECT_FALSE(store.release_moderator(3));
  EXPECT_EQ(store.take_moderator(4, true), ModeratorTake::kBeaten);  // not seated
}

TEST(TeleconStore, RoomsListAndFindByNameStart) {
  TeleconStore store;
  store.sit(5, 3, "Ann Ash", false);
  store.sit(2, 3, "ann other", true);
  store.sit(7, 4, "Ben", false);
  const std::vector<Seat> seats = store.room_seats(3);
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].channel, 2);
  EXPECT_TRUE(seats[0].hidden);
  EXPECT_EQ(store.find_in_room(3, 9, "ANN"), 2);
  EXPECT_EQ(store.find_in_room(3, 2, "ann"), 5);
  EXPECT_EQ(store.find_in_room(3, 9, "Ben"), -1);
  EXPECT_EQ(store.find_in_room(3, 9, ""), -1);
  store.rename(5, "Zed");
  EXPECT_EQ(store.find_in_room(3, 2, "z"), 5);
  store.stand(5);
  EXPECT_EQ(store.seat(5).room, 0);
  EXPECT_EQ(store.find_in_room(3, 2, "z"), -1);
  EXPECT_EQ(store.seat(99).room, 0);  // no such channel
}

TEST(TeleconStoreThreads, OnlyOneOfManyCallersGetsTheSeat) {
  for (int round = 0; round < 20; ++round) {
    TeleconStore store;
    for (int ch = 0; ch < 8; ++ch) store.sit(ch, 1, "c", false);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int ch = 0; ch < 8; ++ch)
      threads.emplace_back([&, ch] {
        if (store.take_moderator(ch, true) == ModeratorTake::kTaken) ++taken;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(taken.load(), 1);
  }
}

TEST(RoomFiles, RoomDefinitionsAndActions) {
  struct Case {
    const char* text;
    const char* name;
    int user;
  };
  const Case cases[] = {
      {"Quiet Room,12\r\nignored", "Quiet Room", 12},
      {"  Tea, Cakes , 0 ", "Tea, Cakes", 0},
      {"No comma here\n", "No comma here", -1},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    const RoomDefinition def = parse_room_definition(c.text);
    EXPECT_EQ(def.name, c.name) << c.text;
    EXPECT_EQ(def.moderator_user, c.user) << c.text;
  }
  EXPECT_EQ(room_text(5, "Quiet Room"), "5 Quiet Room");
  EXPECT_EQ(room_text(7, ""), "7");
  EXPECT_EQ(room_text(12, std::string(60, 'n')).size(), kRoomTextMax);

  const std::vector<TeleconAction> actions =
      parse_actions("WELCOME   %u welcomes %s to the Teleconference.  \r\n\r\n   \r\n" + std::string(40, 'K') + " x\n");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].keyword, "WELCOME");
  EXPECT_EQ(actions[0].pattern, "%u welcomes %s to the Teleconference.");
  EXPECT_EQ(actions[1].keyword.size(), kActionKeywordMax);
  EXPECT_EQ(expand_action(actions[0].pattern, "Ann", "Bob"), "Ann welcomes Bob to the Teleconference.");
  EXPECT_EQ(expand_action("100% %x %u", "Ann", ""), "100% %x Ann");
  EXPECT_EQ(expand_action(std::string(280, 'a') + "%s%s", "", std::string(30, 'b')).size(), kActionTextMax);
}

}  // namespace
}  // namespace tarq
