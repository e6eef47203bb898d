#include "scripts/script_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/util/strings.h"
#include "scripts/script_program.h"

namespace tarq {

namespace {


// strtod without hexadecimal forms: how many bytes of text form a number
// (0 when none) and its value.
size_t read_decimal(std::string_view text, double* value) {
  std::string copy(text.substr(0, 600));
  const char* s = copy.c_str();
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  if (s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    // "0x.." reads as the number 0 followed by other text.
    *value = 0;
    return i + 1;
  }
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s) return 0;
  *value = v;
  return static_cast<size_t>(end - s);
}

std::string cut_value(std::string text) {
  if (text.size() > kScriptValueMax) text.resize(kScriptValueMax);
  return text;
}

bool is_separator(char c) {
  switch (c) {
    case ' ': case '\t': case ',': case ';': case ')': case '%': case '+': case '-': case '*':
    case '/': case '\\': case '#': case '^': case '&': case '|': case '<': case '>': case '=':
      return true;
    default:
      return false;
  }
}

// Parentheses, signs and indexes nest; past this depth an operand is empty,
// so a line of 2,000 '(' cannot exhaust the stack.
constexpr int kNestingMax = 64;

class Parser {
 public:
  Parser(std::string_view text, ScriptVariables& vars, SystemVariables& system)
      : t_(text), vars_(vars), system_(system) {}

  std::string expression() { return or_level(); }

  // An index after '!' or '$': digits, a parenthesised expression or a
  // letter variable; anything else is 0.
  int64_t index() {
    if (pos_ < t_.size() && is_ascii_digit(t_[pos_])) {
      int64_t n = 0;
      while (pos_ < t_.size() && is_ascii_digit(t_[pos_])) {
        if (n < 1000000000) n = n * 10 + (t_[pos_] - '0');
        ++pos_;
      }
      return n;
    }
    if (pos_ < t_.size() && t_[pos_] == '(') {
      ++pos_;
      std::string v = nested([&] { return or_level(); });
      blanks();
      if (pos_ < t_.size() && t_[pos_] == ')') ++pos_;
      return to_int64(numeric_value(v));
    }
    size_t len = 0;
    int letter = letter_variable(t_.substr(pos_), &len);
    if (letter >= 0) {
      pos_ += len;
      return to_int64(numeric_value(vars_.letters[letter]));
    }
    return 0;
  }

  size_t position() const { return pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  template <class F>
  std::string nested(F f) {
    if (depth_ >= kNestingMax) {
      pos_ = t_.size();
      return {};
    }
    ++depth_;
    std::string v = f();
    --depth_;
    return v;
  }

  void blanks() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t')) ++pos_;
  }
  bool take(std::string_view op) {
    blanks();
    if (t_.substr(pos_, op.size()) == op) {
      pos_ += op.size();
      return true;
    }
    return false;
  }

  std::string or_level() {
    std::string left = and_level();
    while (take("|")) {
      std::string right = and_level();
      left = format_number(static_cast<double>(to_int64(numeric_value(left)) | to_int64(numeric_value(right))));
    }
    return left;
  }
  std::string and_level() {
    std::string left = compare_level();
    while (take("&")) {
      std::string right = compare_level();
      left = format_number(static_cast<double>(to_int64(numeric_value(left)) & to_int64(numeric_value(right))));
    }
    return left;
  }
  std::string compare_level() {
    std::string left = join_level();
    for (;;) {
      blanks();
      int op = -1;  // 0 <>, 1 <=, 2 >=, 3 <, 4 >, 5 =
      if (take("<>")) op = 0;
      else if (take("<=")) op = 1;
      else if (take(">=")) op = 2;
      else if (take("<")) op = 3;
      else if (take(">")) op = 4;
      else if (take("==") || take("=")) op = 5;
      if (op < 0) return left;
      std::string right = join_level();
      int cmp;
      if (is_number(left) && is_number(right)) {
        double a = numeric_value(left), b = numeric_value(right);
        cmp = a < b ? -1 : (a > b ? 1 : 0);
      } else {
        int c = left.compare(right);
        cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      bool r = false;
      switch (op) {
        case 0: r = cmp != 0; break;
        case 1: r = cmp <= 0; break;
        case 2: r = cmp >= 0; break;
        case 3: r = cmp < 0; break;
        case 4: r = cmp > 0; break;
        default: r = cmp == 0; break;
      }
      left = r ? "1" : "0";
    }
  }
  std::string join_level() {
    std::string left = add_level();
    while (take("%")) left = cut_value(left + add_level());
    return left;
  }
  std::string add_level() {
    std::string left = mul_level();
    for (;;) {
      if (take("+")) {
        std::string right = mul_level();
        if (!left.empty() && !is_number(left)) left = cut_value(left + right);
        else left = format_number(numeric_value(left) + numeric_value(right));
      } else if (take("-")) {
        std::string right = mul_level();
        left = format_number(numeric_value(left) - numeric_value(right));
      } else {
        return left;
      }
    }
  }
  std::string mul_level() {
    std::string left = power_level();
    for (;;) {
      blanks();
      if (pos_ >= t_.size()) return left;
      char op = t_[pos_];
      if (op != '*' && op != '/' && op != '\\' && op != '#') return left;
      ++pos_;
      std::string right = power_level();
      double a = numeric_value(left), b = numeric_value(right);
      if (op == '*') {
        left = format_number(a * b);
      } else if (op == '/') {
        left = format_number(b == 0 ? 0 : a / b);
      } else {
        int64_t x = to_int64(a), y = to_int64(b);
        int64_t r = 0;
        if (y != 0 && !(x == std::numeric_limits<int64_t>::min() && y == -1)) r = op == '\\' ? x / y : x % y;
        left = format_number(static_cast<double>(r));
      }
    }
  }
  std::string power_level() {
    std::string left = operand();
    while (take("^")) {
      std::string right = operand();
      left = format_number(std::pow(numeric_value(left), numeric_value(right)));
    }
    return left;
  }
  std::string operand() {
    blanks();
    if (pos_ >= t_.size()) return {};
    char c = t_[pos_];
    if (c == '-') {
      ++pos_;
      std::string v = nested([&] { return operand(); });
      return format_number(-numeric_value(v));
    }
    if (c == '!') {
      ++pos_;
      int64_t n = index();
      return n < 0 || n > 100000 ? std::string() : cut_value(system_.read(static_cast<int>(n)));
    }
    if (c == '"') {
      size_t end = t_.find('"', pos_ + 1);
      std::string_view v = t_.substr(pos_ + 1, end == std::string_view::npos ? std::string_view::npos : end - pos_ - 1);
      pos_ = end == std::string_view::npos ? t_.size() : end + 1;
      return std::string(v.substr(0, kScriptValueMax));
    }
    if (c == '$') {
      ++pos_;
      int64_t n = index();
      return vars_.dollars[static_cast<size_t>(((n % kDollarVariables) + kDollarVariables) % kDollarVariables)];
    }
    if (c == '(') {
      ++pos_;
      std::string v = nested([&] { return or_level(); });
      blanks();
      if (pos_ < t_.size() && t_[pos_] == ')') ++pos_;
      return v;
    }
    if (is_ascii_digit(c) || (c == '.' && pos_ + 1 < t_.size() && is_ascii_digit(t_[pos_ + 1]))) {
      // Digits, a point and an exponent: no sign, no hexadecimal.
      size_t start = pos_;
      while (pos_ < t_.size() && is_ascii_digit(t_[pos_])) ++pos_;
      if (pos_ < t_.size() && t_[pos_] == '.') {
        ++pos_;
        while (pos_ < t_.size() && is_ascii_digit(t_[pos_])) ++pos_;
      }
      if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
        size_t e = pos_ + 1;
        if (e < t_.size() && (t_[e] == '+' || t_[e] == '-')) ++e;
        if (e < t_.size() && is_ascii_digit(t_[e])) {
          pos_ = e;
          while (pos_ < t_.size() && is_ascii_digit(t_[pos_])) ++pos_;
        }
      }
      std::string digits(t_.substr(start, pos_ - start));
      return format_number(std::strtod(digits.c_str(), nullptr));
    }
    size_t len = 0;
    int letter = letter_variable(t_.substr(pos_), &len);
    if (letter >= 0) {
      pos_ += len;
      return vars_.letters[letter];
    }
    while (pos_ < t_.size() && !is_separator(t_[pos_])) ++pos_;
    return {};
  }

 private:
  std::string_view t_;
  size_t pos_ = 0;
  int depth_ = 0;
  ScriptVariables& vars_;
  SystemVariables& system_;
};

}  // namespace

bool is_number(std::string_view text) {
  text = skip_blanks(text);
  if (text.empty()) return false;
  double v;
  size_t n = read_decimal(text, &v);
  if (n == 0) return false;
  // A leading "0x" reads one character only, so hex never passes.
  return trim(text.substr(std::min(n, text.size()))).empty();
}

double numeric_value(std::string_view text) {
  text = skip_blanks(text);
  double v = 0;
  if (read_decimal(text, &v) == 0) return 0;
  return v;
}

std::string format_number(double value) {
  if (value == 0) return "0";  // also -0
  char buf[64];
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) std::snprintf(buf, sizeof buf, "%.0f", value);
  else std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

int64_t to_int64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

int letter_variable(std::string_view text, size_t* length) {
  if (text.empty() || !is_ascii_letter(text[0]) || static_cast<unsigned char>(text[0]) > 127) return -1;
  size_t n = 1;
  int digit = 0;
  if (n < text.size() && is_ascii_digit(text[n])) {
    digit = text[n] - '0';
    ++n;
  }
  if (n < text.size() && (is_ascii_letter(text[n]) || is_ascii_digit(text[n]) || text[n] == '_')) return -1;
  if (length) *length = n;
  return (upper_char(text[0]) - 'A') * 10 + digit;
}

std::string evaluate(std::string_view text, ScriptVariables& variables, SystemVariables& system) {
  Parser p(text, variables, system);
  return p.expression();
}

std::optional<VariableRef> parse_target(std::string_view text, ScriptVariables& variables,
                                        SystemVariables& system) {
  text = skip_blanks(text);
  if (text.empty()) return std::nullopt;
  if (text[0] == '$' || text[0] == '!') {
    Parser p(text.substr(1), variables, system);
    int64_t n = p.index();
    if (text[0] == '$')
      return VariableRef{VariableRef::kDollar, static_cast<int>(((n % kDollarVariables) + kDollarVariables) % kDollarVariables)};
    if (n < 0 || n > 100000) return std::nullopt;
    return VariableRef{VariableRef::kSystem, static_cast<int>(n)};
  }
  int letter = letter_variable(text);
  if (letter < 0) return std::nullopt;
  return VariableRef{VariableRef::kLetter, letter};
}

}  // namespace tarq
