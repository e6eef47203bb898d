#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// Values, variables and expressions of the script language. Every value is
// text of at most 511 characters; numbers are texts that read as numbers.
// Nothing here does I/O: system variables come from a SystemVariables source
// the engine supplies.

inline constexpr int kLetterVariables = 260;  // A..Z, each with an optional digit
inline constexpr int kDollarVariables = 256;

struct ScriptVariables {
  std::array<std::string, kLetterVariables> letters;
  std::array<std::string, kDollarVariables> dollars;
  void clear() {
    for (auto& v : letters) v.clear();
    for (auto& v : dollars) v.clear();
  }
};

// The numbered system variables, read on each use.
class SystemVariables {
 public:
  virtual ~SystemVariables() = default;
  virtual std::string read(int number) = 0;
};

// True when the text (after leading blanks) is a decimal floating-point
// number up to trailing blanks; inf and nan forms count, hex does not.
bool is_number(std::string_view text);
// The value of a number, else of its leading numeric part (0 when none).
double numeric_value(std::string_view text);
// "%.0f" for whole values below 10^15, else "%g".
std::string format_number(double value);
// Truncated toward zero and clamped to 64 bits (NaN gives 0).
int64_t to_int64(double value);

// The letter variable a name starts with: its index and length, or -1 when
// the text does not start with a letter (and an optional digit) that is not
// followed by a letter, digit or underscore.
int letter_variable(std::string_view text, size_t* length = nullptr);

struct VariableRef {
  enum Kind { kLetter, kDollar, kSystem } kind = kLetter;
  int index = 0;
};

// Evaluates an expression of the language; never fails.
std::string evaluate(std::string_view text, ScriptVariables& variables, SystemVariables& system);

// The variable a target text names (after blanks: $n, !n or a letter
// variable), or nullopt.
std::optional<VariableRef> parse_target(std::string_view text, ScriptVariables& variables,
                                        SystemVariables& system);

}  // namespace tarq
