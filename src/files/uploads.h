#pragma once

#include <cstdint>
#include <string>

#include "session/context.h"
#include "store/user_record.h"

namespace tarq {

// Uploads into file bases: the caller's (remoteupload) and the sysop's from
// files already in a base folder (sysopupload).

// What placing a received file in its destination came to.
enum class PlaceResult { kPlaced, kDuplicate, kUnsafeName, kNameTaken, kMoveFailed };

// Moves folder_from/name into dest (created when missing), never replacing
// a file there: a name another channel took first, or that is listed in any
// base or pending, is refused. The received file is deleted when it is not
// placed. Plain values; the dialogue says what happened.
PlaceResult place_upload(const std::string& folder_from, const std::string& name, const std::string& dest);

// Counts one uploaded file of `size` bytes: files and kilobytes uploaded and
// the credits it earns. The credits granted.
int64_t account_upload(UserRecord& user, int64_t size, int credits_per_kb);

// Minutes of upload time credited for a transfer of `seconds`: its whole
// minutes once it took a minute, none when nothing arrived whole.
int upload_minutes(int64_t seconds, bool arrived_whole);

// True when the destination may take uploads: the free space above ReserveKB
// (or unknown). The largest file it may take then comes from the transfer
// limits (MaxUploadKB, and the free space above ReserveKB as it receives).
bool upload_space_left(const std::string& folder, int reserve_kb);

void remote_upload(Context& context);  // remoteupload
void sysop_upload(Context& context);   // sysopupload

}  // namespace tarq
