#pragma once

#include <functional>
#include <string>

namespace tarq {

// Database maintenance: packs every configured base in table order (a message
// base down to its MaxEntries, any other base with no limit), then the mail
// store, and logs "Database maintenance complete" on channel 0. Returns the
// number of stores that could not be packed. Each store's pack holds the file
// lock only in short stretches, so callers keep reading meanwhile.
int clean_databases();

// The same, telling `progress` about each store as it is done: "NAME: removed
// R of N record(s)", "NAME: empty" or "NAME: could not be packed".
int clean_databases(const std::function<void(const std::string& line)>& progress);

}  // namespace tarq
