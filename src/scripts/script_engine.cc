// Loading and running .V scripts: the statement loop with its runaway guard,
// the line dispatch, and the control-flow statements (let, goto, gosub, if,
// do/loop, exit, link, call).

#include "scripts/script_engine.h"

#include <array>
#include <atomic>
#include <unordered_map>
#include <cstdarg>
#include <cstdio>

#include "core/config/config.h"
#include "core/platform/clock.h"
#include "core/platform/fs.h"
#include "core/platform/log.h"
#include "core/util/strings.h"
#include "scripts/board_paths.h"
#include "scripts/script_program.h"
#include "scripts/script_state.h"
#include "scripts/statements.h"
#include "scripts/system_variables.h"
#include "session/services.h"

namespace tarq {

namespace {

std::atomic<int64_t> g_limit_statements{ScriptLimits{}.statements};
std::atomic<int64_t> g_limit_ms{ScriptLimits{}.milliseconds};

// The system variables of one session, for the evaluator.
class SessionVariables : public SystemVariables {
 public:
  SessionVariables(Context& c, ScriptState& s) : c_(c), s_(s) {}
  std::string read(int number) override { return system_variable(c_, s_, number); }

 private:
  Context& c_;
  ScriptState& s_;
};

// Reads NAME.V from the Scripts path, then Main.
bool load_script(ScriptProgram& program, std::string_view name) {
  std::string trimmed(trim(name));
  if (trimmed.empty()) return false;
  std::string file = trimmed.substr(0, kScriptFileNameMax - 2) + ".V";
  const Config& conf = cfg();
  std::optional<std::string> path = find_file(file, {conf.Scripts, conf.Main});
  if (!path || !inside_board(*path)) return false;
  std::optional<std::string> text = read_whole_file(*path);
  if (!text) return false;
  program = parse_script(trimmed, *text);
  return true;
}

// The runaway guard, checked before each statement: true when the script
// must stop.
bool runaway(ScriptRun& run) {
  ScriptState& s = run.s;
  if (s.input_mark != run.c.times.last_input_ms) {
    s.input_mark = run.c.times.last_input_ms;
    run.waited();
  }
  ++s.statements;
  bool over = s.statements > g_limit_statements.load(std::memory_order_relaxed);
  if (!over && (s.statements & 255) == 0)
    over = monotonic_ms() - s.since_ms > g_limit_ms.load(std::memory_order_relaxed);
  if (!over) return false;
  run.error("stopped after %lld statements without input", static_cast<long long>(s.statements));
  s.stop = true;
  return true;
}

int run_program(Context& c, ScriptState& s, ScriptProgram& program) {
  while (program.position < program.lines.size() && !s.stop && !c.hung_up.load()) {
    size_t index = program.position++;
    ScriptRun run{c, s, program, index + 1};
    if (runaway(run)) break;
    if (execute_line(run, program.lines[index]) != 0) break;
  }
  return 0;
}

int run_nested(Context& c, std::string_view name, const char* caller_name, size_t caller_line) {
  ScriptState& s = script_state(c);
  if (s.depth >= kScriptDepthMax) return -1;
  ScriptProgram program;
  if (!load_script(program, name)) {
    if (caller_name)
      log_line(c.channel, "Script %s.V line %zu: Script %.63s.V not found", caller_name, caller_line,
               std::string(name).c_str());
    else
      log_line(c.channel, "Script %.63s.V not found", std::string(name).c_str());
    return -1;
  }
  if (s.depth == 0) {
    s.stop = false;
    s.statements = 0;
    s.since_ms = monotonic_ms();
    s.input_mark = c.times.last_input_ms;
  }
  {
    // A hang-up unwinds through here to the session's return point: the
    // depth still comes back down.
    struct Depth {
      ScriptState& s;
      explicit Depth(ScriptState& state) : s(state) { ++s.depth; }
      ~Depth() { --s.depth; }
    } depth(s);
    set_activity(c, "Running %.15s", program.name.c_str());
    run_program(c, s, program);
  }
  if (s.depth > 0) return 0;
  // The outermost script: where the menus go next.
  s.stop = false;
  if (s.link_target.empty() && !s.return_fb.empty()) s.link_target = s.return_fb;
  s.return_fb.clear();
  if (!s.return_script.empty()) {
    std::string next = s.return_script;
    s.return_script.clear();
    if (s.link_target.empty()) run_nested(c, next, nullptr, 0);
  }
  return 0;
}

// ---- control flow ---------------------------------------------------------

int let(ScriptRun& run, std::string_view argument) {
  // The first '=' outside quotes splits target and expression.
  bool quoted = false;
  for (size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '"') quoted = !quoted;
    if (argument[i] == '=' && !quoted) {
      std::string_view target = argument.substr(0, i);
      if (starts_with_nocase(skip_blanks(target), "LET ")) target = skip_blanks(target).substr(4);
      run.assign(target, run.eval(argument.substr(i + 1)));
      return 0;
    }
  }
  return 0;
}

void jump(ScriptRun& run, std::string_view label) {
  int at = find_label(run.p, label);
  if (at < 0) {
    run.error("label '%.63s' not found", std::string(trim(label)).c_str());
    return;
  }
  run.p.position = static_cast<size_t>(at);
}

int go_to(ScriptRun& run, std::string_view argument) {
  jump(run, argument);
  return 0;
}

int gosub(ScriptRun& run, std::string_view argument) {
  if (find_label(run.p, argument) >= 0 && run.p.gosub.size() < kGosubDepth) run.p.gosub.push_back(run.p.position);
  jump(run, argument);
  return 0;
}

int return_statement(ScriptRun& run, std::string_view) {
  if (run.p.gosub.empty()) return 1;
  run.p.position = run.p.gosub.back();
  run.p.gosub.pop_back();
  return 0;
}

// The word `then` or `goto` outside quotes, at the start or after a blank
// and followed by a blank or the end: its position, or npos.
size_t find_then(std::string_view text, size_t* length) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (quoted || (i > 0 && text[i - 1] != ' ')) continue;
    for (std::string_view word : {"THEN", "GOTO"}) {
      if (i + 4 <= text.size() && equals_nocase(text.substr(i, 4), word) &&
          (i + 4 == text.size() || text[i + 4] == ' ')) {
        *length = 4;
        return i;
      }
    }
  }
  return std::string_view::npos;
}

int if_statement(ScriptRun& run, std::string_view argument) {
  size_t length = 0;
  size_t at = find_then(argument, &length);
  if (at == std::string_view::npos) {
    run.eval(argument);
    return 0;
  }
  std::string_view rest = skip_blanks(argument.substr(at + length));
  if (starts_with_nocase(rest, "GOTO ")) rest = skip_blanks(rest.substr(5));
  if (numeric_value(run.eval(argument.substr(0, at))) == 0) return 0;
  if (find_label(run.p, rest) >= 0) {
    jump(run, rest);
    return 0;
  }
  return execute_line(run, rest);
}

int do_statement(ScriptRun& run, std::string_view argument) {
  ArgumentList a = split_arguments(argument, kScriptArgumentsMax, false);
  if (a.size() < 3) return 0;
  int letter = letter_variable(std::string(trim(a[0])));
  if (letter < 0) return 0;
  double from = run.number(a[1]);
  double to = run.number(a[2]);
  double step = a.size() > 3 ? run.number(a[3]) : 1;
  run.s.vars.letters[static_cast<size_t>(letter)] = format_number(from);
  bool enter = step >= 0 ? to >= from : to <= from;
  if (enter) {
    if (run.p.loops.size() < kLoopDepth) run.p.loops.push_back(LoopFrame{to, letter, run.p.position, step});
    return 0;
  }
  // Skip past the matching loop.
  int level = 0;
  for (size_t i = run.p.position; i < run.p.lines.size(); ++i) {
    std::string word = first_word_upper(run.p.lines[i], 15);
    if (word == "DO") {
      ++level;
    } else if (word == "LOOP") {
      if (level == 0) {
        run.p.position = i + 1;
        return 0;
      }
      --level;
    }
  }
  return 1;
}

int loop_statement(ScriptRun& run, std::string_view) {
  if (run.p.loops.empty()) return 0;
  LoopFrame& f = run.p.loops.back();
  std::string& var = run.s.vars.letters[static_cast<size_t>(f.variable)];
  double v = numeric_value(var) + f.step;
  var = format_number(v);
  if (f.step >= 0 ? v <= f.end : v >= f.end) {
    run.p.position = f.body;
  } else {
    run.p.loops.pop_back();
  }
  return 0;
}

int exit_statement(ScriptRun& run, std::string_view argument) {
  std::string target;
  if (!trim(argument).empty()) target = run.name(argument);
  if (target.empty()) target = run.s.previous_fb.empty() ? "MAIN" : run.s.previous_fb;
  run.s.link_target = target;
  run.s.stop = true;
  return 1;
}

int link(ScriptRun& run, std::string_view argument) {
  std::string name = run.name(argument);
  ScriptProgram next;
  if (!load_script(next, name)) {
    run.error("Script %.63s.V not found", name.c_str());
    return 1;
  }
  run.p = std::move(next);
  set_activity(run.c, "Running %.15s", run.p.name.c_str());
  return 0;
}

int call(ScriptRun& run, std::string_view argument) {
  std::string name = run.name(argument);
  run_nested(run.c, name, run.p.name.c_str(), run.line_number);
  return run.s.stop ? 1 : 0;
}

int returnfb(ScriptRun& run, std::string_view argument) {
  run.s.return_fb = run.name(argument).substr(0, kScriptNameMax);
  return 0;
}

int returnscript(ScriptRun& run, std::string_view argument) {
  run.s.return_script = run.name(argument).substr(0, kScriptNameMax);
  return 0;
}

constexpr StatementRow kControl[] = {
    {"LET", let},       {"GOTO", go_to},         {"GOSUB", gosub},
    {"RETURN", return_statement}, {"IF", if_statement}, {"IFVAL", if_statement},
    {"DO", do_statement}, {"LOOP", loop_statement}, {"EXIT", exit_statement},
    {"END", exit_statement}, {"LINK", link},      {"CALL", call},
    {"RETURNFB", returnfb}, {"RETURNSCRIPT", returnscript},
};

// Every statement family; the database family is looked up on its own
// because the script ends after one of its statements when the stop flag is set.
using Family = std::span<const StatementRow> (*)();
constexpr Family kFamilies[] = {
    control_statements, screen_statements, text_statements, file_statements, system_statements,
};

using StatementIndex = std::unordered_map<std::string_view, StatementHandler>;

StatementIndex index_of(std::span<const Family> families) {
  StatementIndex index;
  for (Family family : families)
    for (const StatementRow& row : family()) index.emplace(row.keyword, row.handler);
  return index;
}

StatementHandler find_statement(std::string_view keyword) {
  static const StatementIndex index = index_of(kFamilies);
  auto it = index.find(keyword);
  return it == index.end() ? nullptr : it->second;
}

StatementHandler find_database_statement(std::string_view keyword) {
  static const StatementIndex index = index_of(std::span<const Family>(std::array<Family, 1>{database_statements}));
  auto it = index.find(keyword);
  return it == index.end() ? nullptr : it->second;
}

// Guards against `if 1 then if 1 then ...` nesting past reason.
constexpr int kLineNestingMax = 64;
thread_local int g_line_nesting = 0;

}  // namespace

std::span<const StatementRow> control_statements() { return kControl; }

// ---- ScriptRun helpers -----------------------------------------------------

std::string ScriptRun::eval(std::string_view expression) {
  SessionVariables system(c, s);
  return evaluate(expression, s.vars, system);
}

double ScriptRun::number(std::string_view expression) { return numeric_value(eval(expression)); }

bool ScriptRun::is_target(std::string_view target) {
  SessionVariables system(c, s);
  return parse_target(target, s.vars, system).has_value();
}

void ScriptRun::assign(std::string_view target, std::string_view value) {
  SessionVariables system(c, s);
  std::optional<VariableRef> ref = parse_target(target, s.vars, system);
  if (!ref) return;
  std::string_view v = value.substr(0, kScriptValueMax);
  switch (ref->kind) {
    case VariableRef::kLetter: s.vars.letters[static_cast<size_t>(ref->index)] = v; break;
    case VariableRef::kDollar: s.vars.dollars[static_cast<size_t>(ref->index)] = v; break;
    case VariableRef::kSystem: set_system_variable(c, s, ref->index, v); break;
  }
}

std::string ScriptRun::name(std::string_view argument) {
  switch (name_kind(argument)) {
    case NameKind::kVariable: return eval(argument);
    case NameKind::kLiteral: return literal_name(argument);
    default: return eval(argument);
  }
}

void ScriptRun::error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat_cut(400, fmt, ap);
  va_end(ap);
  log_line(c.channel, "Script %s.V line %zu: %s", p.name.c_str(), line_number, text.c_str());
}

void ScriptRun::waited() {
  s.statements = 0;
  s.since_ms = monotonic_ms();
}

int execute_line(ScriptRun& run, std::string_view line) {
  if (line.size() > kScriptLineMax) line = line.substr(0, kScriptLineMax);
  ScriptLine parsed = classify_line(line);
  switch (parsed.kind) {
    case LineKind::kComment:
    case LineKind::kLabel: return 0;
    case LineKind::kPrint: {
      static const StatementHandler print = find_statement("PRINT");
      return print(run, parsed.argument);
    }
    case LineKind::kAssignment: return let(run, parsed.argument);
    case LineKind::kStatement: break;
  }
  if (g_line_nesting >= kLineNestingMax) return 0;
  struct Nesting {
    Nesting() { ++g_line_nesting; }
    ~Nesting() { --g_line_nesting; }
  } nesting;
  if (StatementHandler handler = find_statement(parsed.keyword)) return handler(run, parsed.argument);
  if (StatementHandler handler = find_database_statement(parsed.keyword)) {
    int r = handler(run, parsed.argument);
    return r != 0 || run.s.stop ? 1 : 0;
  }
  // Any keyword of the command table, with the rest of the line.
  if (auto command = services().run_command) {
    if (command(run.c, trim(line))) {
      run.waited();
      return run.s.stop ? 1 : 0;
    }
  }
  run.error("unknown command '%s'", parsed.keyword.c_str());
  return 0;
}

int run_script(Context& context, std::string_view name) {
  ScriptState& s = script_state(context);
  if (s.depth == 0) {
    s.link_target.clear();
    s.previous_fb.clear();
  }
  return run_nested(context, name, nullptr, 0);
}

int run_script_for_menu(Context& context, std::string_view name, std::string& link_target,
                        std::string_view previous_fb) {
  ScriptState& s = script_state(context);
  if (s.depth > 0) return run_nested(context, name, nullptr, 0);
  // A command the script runs may set the menus' target itself: the script's
  // own choice (exit, returnfb) goes back only when it made one.
  s.link_target = link_target;
  s.previous_fb = std::string(previous_fb);
  const std::string before = s.link_target;
  int r = run_nested(context, name, nullptr, 0);
  if (s.link_target != before) link_target = s.link_target;
  return r;
}

ScriptLimits script_limits() { return {g_limit_statements.load(), g_limit_ms.load()}; }

void set_script_limits(const ScriptLimits& limits) {
  g_limit_statements = limits.statements;
  g_limit_ms = limits.milliseconds;
}

}  // namespace tarq
