#pragma once

#include <cstdint>
#include <string>

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// Downloads of the batch queue: the checks before, the accounting after.

enum class DownloadCheck { kOk, kNoTime, kRatio, kCredits };

// The time, ratio and credit checks for a batch of `total` bytes, in that
// order. Callers at the sysop's level (254 and above here) and the local
// console pass. Plain values in.
DownloadCheck check_download(const UserRecord& user, bool local, int minutes_left, int64_t total, double ratio,
                             int cost_per_kb);

// Counts one downloaded file of `size` bytes: the user's files and
// kilobytes downloaded and, when downloads cost, the credits.
void account_download(UserRecord& user, int64_t size, int cost_per_kb);

// Checks, sends and accounts the batch queue (entries sent leave it).
void download_batch(Context& context);

// The menu operations.
void download_file(Context& context);  // downloadfile
void batch_menu(Context& context);     // batch
void show_ratio(Context& context);     // ratio

}  // namespace tarq
