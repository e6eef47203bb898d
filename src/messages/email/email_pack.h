#pragma once

#include "store/record_store.h"

namespace tarq {

// Packs the mail store by the mail rules: mail older than MailHoldDays days
// goes (none when 0; permanent mail stays), mail has no count limit, and the
// attachments of the mail dropped are deleted from the Upload folder unless
// kept mail still names them. 0, or -1 as db_pack.
int pack_email_store(PackResult* result = nullptr);

}  // namespace tarq
