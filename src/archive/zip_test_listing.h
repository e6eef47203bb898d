#pragma once

// The archive test behind a file base's review screen: a heading, one line
// per member with its sizes and test result, and a summary. The dialogue
// that shows it picks the colours by line kind, runs its abort check after
// each member line and prints the lines as they come.

#include <functional>
#include <string>

#include "archive/zip_member.h"

namespace tarq {

struct ZipTestLine {
  enum class Kind { Heading, Member, Summary };
  Kind kind;
  std::string text;  // ends with "\n"; the summary carries its own heart codes
};

// Shows the listing line by line; show returns false to stop after a member
// line (the caller's abort). The summary is shown after a walk, stopped or
// not. 0, or -1 when the file is no ZIP archive (only the heading is shown).
int zip_test_listing(const std::string& path, const std::function<bool(const ZipTestLine&)>& show,
                     const ZipLimits& limits = {});

}  // namespace tarq
