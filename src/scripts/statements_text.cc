// Text statements: padding (jr, jl, jc), cutting (left, right, mid) and
// clearing every variable.

#include <algorithm>
#include <string>

#include "scripts/statements.h"

namespace tarq {

namespace {


int64_t whole(ScriptRun& run, const std::string& expression) { return to_int64(run.number(expression)); }

// The target's own value padded or cut to `width`.
int justify(ScriptRun& run, std::string_view argument, char how) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 2 || !run.is_target(a[0])) return 0;
  std::string value = run.eval(a[0]);
  size_t width = static_cast<size_t>(std::clamp<int64_t>(whole(run, a[1]), 0, kScriptValueMax));
  if (value.size() >= width) {
    value.resize(width);
  } else {
    size_t missing = width - value.size();
    size_t left = how == 'R' ? missing : how == 'L' ? 0 : missing / 2;
    value = std::string(left, ' ') + value + std::string(missing - left, ' ');
  }
  run.assign(a[0], value);
  return 0;
}
int jr(ScriptRun& run, std::string_view a) { return justify(run, a, 'R'); }
int jl(ScriptRun& run, std::string_view a) { return justify(run, a, 'L'); }
int jc(ScriptRun& run, std::string_view a) { return justify(run, a, 'C'); }

int left(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 3) return 0;
  std::string source = run.eval(a[1]);
  int64_t n = whole(run, a[2]);
  run.assign(a[0], n <= 0 ? std::string() : source.substr(0, static_cast<size_t>(std::min<int64_t>(n, source.size()))));
  return 0;
}

int right(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 3) return 0;
  std::string source = run.eval(a[1]);
  int64_t n = whole(run, a[2]);
  std::string out;
  if (n > 0) out = n >= static_cast<int64_t>(source.size()) ? source : source.substr(source.size() - static_cast<size_t>(n));
  run.assign(a[0], out);
  return 0;
}

int mid(ScriptRun& run, std::string_view argument) {
  ArgumentList a = statement_arguments(argument);
  if (a.size() < 3) return 0;
  std::string source = run.eval(a[1]);
  int64_t start = std::max<int64_t>(whole(run, a[2]), 1);
  std::string out;
  if (start <= static_cast<int64_t>(source.size())) {
    out = source.substr(static_cast<size_t>(start - 1));
    if (a.size() > 3) {
      int64_t n = whole(run, a[3]);
      out = n <= 0 ? std::string() : out.substr(0, static_cast<size_t>(std::min<int64_t>(n, out.size())));
    }
  }
  run.assign(a[0], out);
  return 0;
}

int clear(ScriptRun& run, std::string_view) {
  run.s.vars.clear();
  return 0;
}

constexpr StatementRow kTextStatements[] = {
    {"JR", jr}, {"JL", jl}, {"JC", jc}, {"LEFT", left}, {"RIGHT", right}, {"MID", mid}, {"CLEAR", clear},
};

}  // namespace

std::span<const StatementRow> text_statements() { return kTextStatements; }

}  // namespace tarq
