#include "doors/door_command.h"

#include "core/platform/fs.h"
#include "core/util/paths.h"
#include "core/util/shell_quote.h"
#include "core/util/strings.h"

namespace tarq {

namespace {

constexpr size_t kProgramMax = 259;
constexpr size_t kArgumentsMax = 1023;

bool plain_word(const std::string& word) {
  if (word.empty()) return false;
  for (char ch : word) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '.' || ch == '_' || ch == '-' || ch == '/' || ch == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string expand_door_codes(std::string_view command, const DoorValues& v, bool quote) {
  auto path = [quote](const std::string& p) { return quote ? shell_quote(p) : p; };
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    const char ch = command[i];
    if (ch != '%' || i + 1 >= command.size()) {
      out += ch;
      continue;
    }
    const char code = command[++i];
    switch (upper_char(code)) {
      case '%': out += '%'; break;
      case '1':
      case 'N': out += std::to_string(v.channel); break;
      case 'D': out += path(v.drop_folder); break;
      case 'F':
        // A DOS door's drop folder is a DOS path ("D:\\"), which join_path would turn.
        out += path(!v.drop_folder.empty() && v.drop_folder.back() == '\\' ? v.drop_folder + "DOOR32.SYS"
                                                                            : join_path(v.drop_folder, "DOOR32.SYS"));
        break;
      case 'H': out += std::to_string(v.door_handle); break;
      case 'M': out += path(v.main_path); break;
      case 'T': out += std::to_string(v.minutes_left); break;
      case 'U': out += std::to_string(v.user_number); break;
      default:
        out += '%';
        out += code;
    }
  }
  return out;
}

DoorProgram split_door_command(std::string_view command) {
  std::string_view rest = skip_blanks(command);
  DoorProgram p;
  size_t end = 0;
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) close = rest.size();
    p.program = std::string(rest.substr(1, close - 1));
    end = close < rest.size() ? close + 1 : close;
  } else {
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    p.program = std::string(rest.substr(0, end));
  }
  if (p.program.size() > kProgramMax) p.program.resize(kProgramMax);
  p.arguments = std::string(rest.substr(end).substr(0, kArgumentsMax));
  return p;
}

std::string door_program_path(const std::string& program, const std::string& main_path) {
  if (program.starts_with('/')) return program;
  if (program.find('/') != std::string::npos) return join_path(main_path, program);
  return program;
}

std::string door_start_folder(const std::string& given, const std::string& program, const std::string& main_path,
                              const std::string& doors_path) {
  if (!given.empty()) return given;
  if (program.find('/') != std::string::npos) {
    const std::string folder(folder_part(door_program_path(program, main_path)));
    if (!folder.empty() && is_directory(folder)) return folder;
  }
  if (!doors_path.empty() && is_directory(doors_path)) return doors_path;
  return main_path;
}

std::string door_shell_command(std::string_view command, const DoorValues& values) {
  DoorProgram p = split_door_command(command);
  // The program word is the sysop's own: its codes are expanded as they
  // are and the path that results is quoted as a whole.
  const std::string program = door_program_path(expand_door_codes(p.program, values, false), values.main_path);
  if (program.empty()) return {};
  std::string line = plain_word(program) ? program : shell_quote(program);
  line += expand_door_codes(p.arguments, values, true);
  if (line.size() > kDoorCommandMax) return {};
  return line;
}

}  // namespace tarq
