#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// What keeps password guessing slow and the password check from being a
// memory lever, for every way of logging in (telnet now, FTP later):
//
// - At most one password check per processor runs at a time (each hashes
//   with 16 MiB of memory); others wait their turn (PasswordCheckTurn).
// - After failed attempts, further attempts from the same address, and for
//   the same account from anywhere, are spaced out by a delay that doubles
//   with each failure (0.5 s, 1 s, 2 s ... up to 30 s) and is reset by a
//   successful login. Attempts in parallel connections take turns, so more
//   connections buy an attacker nothing.
// - Failures are forgotten after 15 minutes without one.
//
// The callers log each failure with the address, never what was typed.

// Holds one of the check slots while it lives; waits for one when all are
// taken.
class PasswordCheckTurn {
 public:
  PasswordCheckTurn();
  ~PasswordCheckTurn();
  PasswordCheckTurn(const PasswordCheckTurn&) = delete;
  PasswordCheckTurn& operator=(const PasswordCheckTurn&) = delete;
};

// Checks that may run at once: the processors of the machine, at least one.
int password_check_slots();

// Reserves the next attempt's turn for `address` and `user` (0: no account,
// only the address counts) and returns the monotonic time (ms) at which it
// may run; now when neither has failed recently. The caller waits until
// then, checks, and reports the result with login_result.
int64_t login_attempt_turn(std::string_view address, int user);

// Records the outcome: a failure lengthens the delay of the address and of
// the account; a success clears both.
void login_result(std::string_view address, int user, bool ok);

// The delay after `failures` consecutive failures, in ms (0 for none).
int64_t login_failure_delay_ms(int failures);

// Forgets every failure (tests, and a board reloaded from scratch).
void reset_login_guard();

}  // namespace tarq
