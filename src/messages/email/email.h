#pragma once

#include <string>
#include <string_view>

#include "messages/email/email_store.h"
#include "session/context.h"
#include "store/base_record.h"
#include "store/user_record.h"

namespace tarq {

// Private mail. Every email is a BaseRecord with the private flag in the
// record store "EMAIL", addressed by user number (to_user). Beside the store
// lies EMAIL.UNR, an index of the unread mail by addressee, so counting a
// caller's new mail reads only that caller's entries (see email_index.h).
// The dialogues are here; storing on plain records is in email_store.h.

// Modes of read_email.
enum EmailReadMode : int {
  kEmailToCaller = 0,    // reademailto
  kEmailFromCaller = 1,  // reademailfrom
  kEmailAll = 2,         // readallemail (level 255 and above)
};

// Follows the mailbox forwarding of the user that `text` names (name or
// number) at most four times and applies the EmailOthers rule. The number of
// the user who receives the mail, with that user's record in `out`; 0, after
// telling the caller why, when the mail may not be sent.
int resolve_addressee(Context& context, std::string_view text, UserRecord& out);

// The sending dialogue. Empty `to` asks for the addressee (address book or
// local user); `title` is the default title; `quote` is text offered for
// quoting. True when at least the first addressee's mail was stored.
bool send_email(Context& context, std::string_view to = {}, std::string_view title = {},
                std::string_view quote = {});

// The dialogue form of store_email: stores the caller's email built from
// `templ` to `to` and tells the caller ("Sent to %s.") and an addressee who
// is online. The new record's position, or -1 when the store refused it (the
// caller is told it was not sent).
int store_email(Context& context, const UserRecord& to, const BaseRecord& templ,
                std::string_view body);

// The email reader.
void read_email(Context& context, int mode);

// The new-mail line of the logon; with `offer`, offers to read at once.
void check_new_mail(Context& context, bool offer);

// The feedback command: picks a configured recipient and sends.
void send_feedback(Context& context);

// The feedback a new user must leave (ForceFeedback): a recipient must be
// picked, the title offered is kNewUserFeedbackTitle, and the dialogue runs
// again until the mail is sent (or the line drops).
inline constexpr std::string_view kNewUserFeedbackTitle = "New user feedback";
void send_forced_feedback(Context& context);

// The multi-mail menu (quickmail).
void quick_mail(Context& context);

// Claims a name for an attachment in `folder`: `file_name` reduced to a bare
// name and cut to 63 characters, else "1_NAME" .. "999_NAME". The name is
// taken by creating the file empty and exclusively, so two channels never get
// the same one and an existing file is never replaced. "" when none is free
// or the name is unusable.
std::string claim_attachment_name(const std::string& folder, std::string_view file_name);

// Moves a received file into the Upload folder under a claimed name. The
// stored name, or "" when it could not be moved (nothing is left behind).
std::string store_attachment(const std::string& received_path);

// Attachments travel through services().attachment_receiver and
// attachment_sender, and the reader's V key opens services().user_editor;
// while one is empty the feature says it is not available.

}  // namespace tarq
