"""End-to-end with three netkit telnet callers in the teleconference: remarks
stay in their room, actions, whispers and pages, the moderator seat (taken,
refused, a kick, freed when its holder leaves and when its holder drops) and
a hidden caller in the who list."""
import time

import pytest

from tarqboard import Board, Caller


def see(caller, text, timeout=10):
    """Waits until the rendered screen shows `text`."""
    end = time.time() + timeout
    while text not in caller.text():
        if time.time() > end:
            raise AssertionError(f"{text!r} not on screen:\n{caller.text()}")
        caller.settle(0.1)


@pytest.fixture(scope="module")
def room():
    board = Board()
    callers = {}
    try:
        for name, handle in (("ann", "Ann Ash"), ("ben", "Ben Birch"), ("cai", "Cai Cedar")):
            caller = Caller(board, ansi=True)
            callers[name] = caller
            caller.sign_up(handle, "secret")
        for caller in callers.values():
            caller.menu("T")
            see(caller, "to quit.")
        yield board, callers
    finally:
        for caller in callers.values():
            caller.close()
        board.stop()


def test_remarks_reach_the_room_but_not_the_speaker(room):
    _, c = room
    see(c["cai"], "Also here: Ann Ash, Ben Birch")
    see(c["ann"], "Cai Cedar has entered the room.")
    c["ann"].line("hello room")
    see(c["ben"], "Ann Ash: hello room")
    see(c["cai"], "Ann Ash: hello room")
    c["ann"].settle(0.3)
    assert "Ann Ash: hello room" not in c["ann"].text()


def test_moderator_seat_and_actions(room):
    _, c = room
    c["ann"].line("/M")
    see(c["ann"], "You are now the MODERATOR for this room.")
    see(c["ben"], "Ann Ash is now moderating this room.")
    c["ben"].line("/M")
    see(c["ben"], "Sorry, someone else beat you to it.")
    # WAVE is an action of the starter board's ACTION.CFG; keywords match with case.
    c["ann"].line("WAVE Ben")
    see(c["ann"], "Ann Ash waves at Ben Birch.")
    see(c["cai"], "Ann Ash waves at Ben Birch.")
    c["ann"].line("wave Ben")
    see(c["cai"], "Ann Ash: wave Ben")


def test_whispers_and_pages_reach_one_caller_in_any_room(room):
    _, c = room
    c["cai"].line("/J 2")
    see(c["cai"], "You are in teleconference room 2")
    see(c["ann"], "Cai Cedar has left the room.")
    c["ben"].line("/S Cai")
    c["ben"].answer("Input:", "psst")
    see(c["ben"], "Sent.")
    see(c["cai"], "Ben Birch whispers: psst")
    c["ben"].line("/P cai")
    see(c["cai"], "is paging you from the teleconference.")
    c["ann"].line("room one only")
    see(c["ben"], "Ann Ash: room one only")
    c["cai"].settle(0.3)
    assert "room one only" not in c["cai"].text()
    assert "psst" not in c["ann"].text()
    c["ben"].line("/S Nobody")
    see(c["ben"], "Nobody by that name is online.")


def test_kick_and_the_moderator_leaving(room):
    _, c = room
    c["cai"].line("/J 1")
    see(c["ann"], "Cai Cedar has entered the room.")
    c["ben"].line("/K Cai")
    see(c["ben"], "Only the moderator can do that.")
    c["ann"].line("/K Ben")
    see(c["ben"], "You have been moved to room 99 by the moderator.")
    see(c["cai"], "Ben Birch was removed from the room.")
    c["ben"].line("/J 1")
    see(c["cai"], "Ben Birch has entered the room.")
    c["ann"].line("/Q")
    c["ann"].wait_menu("MAIN")
    see(c["ben"], "(Moderator Cancelled)")
    see(c["cai"], "Ann Ash has left.")
    c["ben"].line("/M")
    see(c["ben"], "You are now the MODERATOR for this room.")


def test_a_dropped_moderator_frees_the_seat_and_hidden_callers_stay_hidden(room):
    _, c = room
    c["ben"].close()  # the line drops: no announcement, and the seat goes with it
    end = time.time() + 10
    while "You are now the MODERATOR" not in c["cai"].text():
        assert time.time() < end, c["cai"].text()
        c["cai"].line("/M")
        c["cai"].settle(0.3)
    assert "Ben Birch has left" not in c["cai"].text()

    c["cai"].line("/H")
    see(c["cai"], "You will now be hidden")
    ann = c["ann"]
    ann.menu("A")
    ann.wait_menu("ACCOUNT")
    ann.menu("W")
    ann.wait_menu("ACCOUNT")
    screen = ann.text()
    assert "(hidden)" in screen and "Cai Cedar" not in screen, screen
