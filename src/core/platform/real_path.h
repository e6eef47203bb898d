#pragma once

#include <optional>
#include <string>

namespace tarq {

// The path with every symbolic link, "." and ".." resolved (realpath), or
// nullopt when it does not exist. For checks that a name stays in a folder.
std::optional<std::string> real_path(const std::string& path);

// True when `path` itself is a symbolic link (dangling or not).
bool is_symlink(const std::string& path);

}  // namespace tarq
