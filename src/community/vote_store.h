#pragma once

#include <array>
#include <string>

#include "core/config/config.h"

namespace tarq {

// The votes of one poll: VOTE<n>.DAT in the Data folder (n = poll position
// + 1), one byte per user at offset (user number - 1) holding the answer
// 1-10, or 0 for no vote. A missing file or offset reads as 0.

std::string vote_file_path(int poll);

// The answer user `user` gave to poll `poll` (0-based); 0 for none.
int read_vote(int poll, int user);

// Records the answer (1-10; 0 takes the vote back) under the file lock,
// growing the file with zero bytes up to the user's offset. 0, or -1 when
// the arguments are out of range or the file cannot be written.
int record_vote(int poll, int user, int answer);

// Votes per answer (index 0 = answer 1); bytes outside 1-10 do not count.
std::array<int, kMaxPollAnswers> count_votes(int poll);

// Clears user n's byte in every poll file, so an account given the number
// later does not inherit the votes.
void forget_user_votes(int user);

// The percentage an answer shows (integer; 0 when nobody voted) and the
// length of its bar: one block per whole 5 %, none up to 4 %.
int vote_percent(int votes, int total);
int vote_bar_length(int percent);

}  // namespace tarq
