#pragma once

namespace tarq {

// Database maintenance: packs every configured base in table order (a message
// base down to its MaxEntries, any other base with no limit), then the mail
// store, and logs "Database maintenance complete" on channel 0. Returns the
// number of stores that could not be packed.
int clean_databases();

}  // namespace tarq
