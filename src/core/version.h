#pragma once

namespace tarq {

// The product name and version that the usage text, TARQ.INI's first line and
// the crash report carry.
inline constexpr const char* kProductName = "Tarquell";
inline constexpr const char* kProductVersion = "1.1";

}  // namespace tarq
