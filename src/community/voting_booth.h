#pragma once

#include "session/context.h"

namespace tarq {

// The polls of [Polls] that the caller's level reaches: listing, voting
// (a caller may change the vote) and results. With `only_new` it offers
// itself only when an offered poll is still unanswered (logon, checkvote).
void voting_booth(Context& context, bool only_new);

// The question, each answer's votes, percentage and bar.
void show_vote_results(Context& context, int poll);

}  // namespace tarq
