#pragma once

#include "session/context.h"

namespace tarq {

// Minutes kept in the caller's record between calls: deposits come from the
// time left in this call, withdrawals add to it. "Not enabled" while
// MaxTimeBank is 0 or less.
void time_bank_menu(Context& context);

// The most the caller may deposit now: the room left in the bank, and the
// minutes left in the call less one; never below 0.
int time_bank_deposit_limit(int max_bank, int banked, int minutes_left);

}  // namespace tarq
