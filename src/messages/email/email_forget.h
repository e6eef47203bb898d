#pragma once

namespace tarq {

// What the mail subsystem keeps under a user number, removed when the
// account is deleted so that a new account given the same number starts
// clean: the mail addressed to it (marked deleted; the next pack drops it and
// its attachments), its last-read words in every store (each message and
// file base, EMAIL and NEWUPLDS), its address book and its multi-mail lists.
// Mail the user sent stays with its addressees. Returns the mails deleted.
int forget_user_mail(int user);

}  // namespace tarq
