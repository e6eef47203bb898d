#pragma once

#include <optional>
#include <string>

namespace tarq {

// The path with every symbolic link, "." and ".." resolved (realpath), or
// nullopt when it does not exist. For checks that a name stays in a folder.
std::optional<std::string> real_path(const std::string& path);

// True when `path` itself is a symbolic link (dangling or not).
bool is_symlink(const std::string& path);

// True when the path (links followed) is a regular file, found by its
// status alone: a FIFO is never opened.
bool is_regular_file(const std::string& path);

// The whole content of a regular file, or nullopt when the path names
// anything else (a folder, FIFO, device or socket is never read: opening a
// FIFO could wait forever) or cannot be read. With no_follow, a symbolic
// link is refused too. For files that come from outside the board.
std::optional<std::string> read_regular_file(const std::string& path, bool no_follow = false);

}  // namespace tarq
