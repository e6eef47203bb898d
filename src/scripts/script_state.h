#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/script_values.h"
#include "session/context.h"
#include "store/base_record.h"

namespace tarq {

// The script database selection and its current record.
struct ScriptSelection {
  char group = 0;
  int base = -1;       // index of a BaseDef, -1 none
  bool email = false;  // the email store EMAIL
  BaseRecord current;
  int position = 0;    // 1-based position of `current`
  std::string status;  // "OK", "DEL", "PRI", "OUT" or a found position
};

// The one text file a script has open: read files are read whole at `open`
// and handed out line by line; written files get each line appended.
struct ScriptTextFile {
  bool open = false;
  char mode = 0;  // 'I', 'A' or 'O'
  std::string path;
  std::string content;  // mode I
  size_t offset = 0;
};

// The directory search of findfirst/findnext.
struct ScriptListing {
  std::vector<std::string> names;  // matching entries, upper-cased
  size_t next = 0;
};

inline constexpr size_t kBufferLines = 200;
inline constexpr size_t kBufferLineWidth = 80;

// One session's script state (its slot), kept from the first script of the
// call to its end: variables keep their values from one script to the next.
struct ScriptState {
  ScriptVariables vars;
  ScriptTextFile file;
  ScriptListing listing;
  int depth = 0;      // scripts running, one inside another
  bool stop = false;  // exit/end, or a runaway: every running script ends
  ScriptSelection db;
  std::vector<std::string> buffer;  // the text buffer of `buffer` and `save`
  std::string return_fb;
  std::string return_script;
  // The menus' side: the FB to load next (set by exit/end and returnfb) and
  // the FB the caller came from (what `exit` alone goes back to).
  std::string link_target;
  std::string previous_fb;
  // Runaway guard: statements run and the clock since the caller's last key
  // or the script's last wait.
  int64_t statements = 0;
  int64_t since_ms = 0;
  int64_t input_mark = -1;
};

ScriptState& script_state(Context& context);

}  // namespace tarq
