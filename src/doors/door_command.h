#pragma once

#include <string>
#include <string_view>

namespace tarq {

// A door's command line: the placeholders, the program word and the folder
// it starts in. Plain text work; nothing here starts anything.

// What the placeholders of a door command stand for.
struct DoorValues {
  int channel = 0;
  std::string drop_folder;
  std::string main_path;
  int door_handle = 0;   // the socket's number in a socket door, else 0
  int minutes_left = 0;
  int user_number = 0;
};

// Replaces the placeholders ("%" and a character, either case): %% a "%",
// %1 and %N the channel, %D the drop folder, %F the drop folder's
// DOOR32.SYS, %H the door handle, %M the Main path, %T the minutes left, %U
// the user number; any other pair stays as it is. With `quote` the folder
// values are shell-quoted words, so a path with a blank or a quote stays one
// argument and never becomes shell syntax.
std::string expand_door_codes(std::string_view command, const DoorValues& values, bool quote);

// The program word and the rest of a command: the first word after leading
// blanks (a word in double quotes runs to the closing quote, which is
// dropped; at most 259 characters) and everything after it, with the blank
// before it (at most 1023 characters).
struct DoorProgram {
  std::string program;
  std::string arguments;
};
DoorProgram split_door_command(std::string_view command);

// The program path: a word that starts with "/" unchanged, one that holds a
// "/" joined with the Main path, a bare name unchanged (the search path finds it).
std::string door_program_path(const std::string& program, const std::string& main_path);

// The folder a door starts in: `given` when not empty; else the folder of a
// program word that holds a "/" (relative ones under Main) when it exists;
// else the Doors path when it exists; else Main.
std::string door_start_folder(const std::string& given, const std::string& program, const std::string& main_path,
                              const std::string& doors_path);

// The command for /bin/sh -c: the program path (quoted as one word when it
// holds anything but letters, digits and "._-/+") followed by the arguments
// with their placeholders expanded and quoted. "" when the result would be
// longer than kDoorCommandMax (the door is refused rather than cut).
inline constexpr size_t kDoorCommandMax = 4096;
std::string door_shell_command(std::string_view command, const DoorValues& values);

}  // namespace tarq
