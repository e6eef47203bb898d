#pragma once

#include <string>
#include <vector>

#include "store/user_record.h"

namespace tarq {

// Importing a REP packet (a reader's replies, or a downstream node's
// network mail) for an account, without a caller: the door, the FTP server
// and networks call it. Nothing is printed.

enum class RepOutcome {
  kPosted,        // stored in a message base
  kEmailed,       // stored in the mail store
  kDuplicate,     // its hash is on the REPLIES duplicate list
  kNoBase,        // no message base carries its conference
  kNotAllowed,    // the account may not write in that base
  kNoAddressee,   // email to no user, to a user the account may not mail, or from a node
  kTooLarge,      // longer than kQwkMessageMaxBytes
  kStoreFailed,   // the store refused it
};

// The words a result uses for an outcome ("posted", "duplicate", ...).
const char* rep_outcome_text(RepOutcome outcome);

struct RepMessageResult {
  int conference = 0;
  std::string subject;
  RepOutcome outcome = RepOutcome::kPosted;
  int base = -1;         // base index when posted, -1 for email or none
  uint32_t number = 0;   // the stored record's number
};

struct RepImportResult {
  bool ok = false;  // false: the packet was unusable and nothing was imported
  int posted = 0;
  int emailed = 0;
  int skipped = 0;
  // "%d message(s) posted, %d email(s) sent, %d skipped", or why the packet
  // was refused.
  std::string text;
  std::vector<RepMessageResult> messages;
  // What was added to the account's counters in USERS.DAT (already saved),
  // for a session to add to its own copy.
  int posts_added = 0;
  int emails_added = 0;
  int credits_added = 0;
};

// Imports the REP packet at `rep_path` for `user` (a QWK network node when
// `node`): unpacked into a folder of its own under Temp, read, each new
// message stored by the rules for users or nodes, the duplicate list
// REPLIES kept, the account's counters added to its record on file, and a
// line written to BBS.LOG. `now` is the time of the import.
RepImportResult import_rep(const UserRecord& user, bool node, const std::string& rep_path, int64_t now);

}  // namespace tarq
