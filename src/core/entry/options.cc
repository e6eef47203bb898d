#include "core/entry/options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/util/strings.h"
#include "core/version.h"

namespace tarq {

namespace {

enum class Arg { kNone, kRequired, kOptionalName };

struct OptionRow {
  const char* name;
  Arg arg;
  void (*apply)(Options&, const std::string& value);
};

int clamp_nodes(int n) { return n < 1 ? 1 : (n > 64 ? 64 : n); }

// The option table: name, what follows it, and what it sets.
const OptionRow kOptions[] = {
    {"CONFIG", Arg::kNone, [](Options&, const std::string&) {}},
    {"SERVICE", Arg::kNone, [](Options&, const std::string&) {}},
    {"NOWFC", Arg::kNone, [](Options& o, const std::string&) { o.nowfc = true; }},
    {"LOCAL", Arg::kNone, [](Options& o, const std::string&) { o.local = true; }},
    {"IMPORT", Arg::kRequired,
     [](Options& o, const std::string& v) {
       o.import = true;
       o.import_folder = v;
     }},
    {"QNET", Arg::kOptionalName,
     [](Options& o, const std::string& v) {
       o.qnet = true;
       o.qnet_name = v;
     }},
    {"BACKUP", Arg::kRequired,
     [](Options& o, const std::string& v) {
       o.backup = true;
       o.backup_folder = v;
     }},
    {"PYRLMESH", Arg::kNone, [](Options& o, const std::string&) { o.pyrlmesh = true; }},
    {"PORT", Arg::kRequired,
     [](Options& o, const std::string& v) {
       // Only a number: a typo must not open some other port (0 takes any free one).
       if (!v.empty() && std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
         o.port = parse_int(v);
       }
     }},
    {"NODES", Arg::kRequired,
     [](Options& o, const std::string& v) {
       int n = parse_int(v);
       o.nodes = n == 0 ? 0 : clamp_nodes(n);
     }},
    {"DIR", Arg::kRequired,
     [](Options& o, const std::string& v) {
       o.dir_given = true;
       o.dir = v;
     }},
    {"?", Arg::kNone, [](Options& o, const std::string&) { o.usage = true; }},
    {"H", Arg::kNone, [](Options& o, const std::string&) { o.usage = true; }},
    {"HELP", Arg::kNone, [](Options& o, const std::string&) { o.usage = true; }},
};

const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (equals_nocase(name, row.name)) return &row;
  }
  return nullptr;
}

// The option an argument names, if any: "-x", "--x", "/x" or the bare word.
const OptionRow* option_of(std::string_view arg) {
  if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
    bool slash = arg[0] == '/';
    arg.remove_prefix(1);
    if (!slash && !arg.empty() && arg[0] == '-') arg.remove_prefix(1);
  }
  return find_option(arg);
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options opts;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionRow* row = option_of(args[i]);
    if (!row) continue;  // unknown arguments are ignored
    std::string value;
    bool next_is_value = i + 1 < args.size() && !option_of(args[i + 1]);
    switch (row->arg) {
      case Arg::kNone:
        break;
      case Arg::kRequired:
        // Without its argument the option is ignored.
        if (!next_is_value) continue;
        value = args[++i];
        break;
      case Arg::kOptionalName:
        if (next_is_value) value = args[++i];
        break;
    }
    row->apply(opts, value);
    if (opts.usage) break;
  }
  return opts;
}

std::string usage_text() {
  return format(
      "%s %s\n\n"
      "  TARQ              start the BBS with the WFC console\n"
      "  TARQ /NOWFC       run headless (service mode)\n"
      "  TARQ /LOCAL       local console login\n"
      "  TARQ /CONFIG      configuration editor\n"
      "  TARQ /IMPORT dir  import a Halvex 2.x installation\n"
      "  TARQ /QNET [net]  call QWK network hubs (all enabled, or one) and exit\n"
      "  TARQ /PYRLMESH     create the Pyrl-Mesh network and message areas\n"
      "  TARQ /BACKUP dir  copy the board into a new folder while it runs, each store whole\n"
      "  TARQ /PORT n      telnet port      TARQ /NODES n   telnet nodes\n"
      "  TARQ /DIR path    main directory\n",
      kProductName, kProductVersion);
}

}  // namespace tarq
