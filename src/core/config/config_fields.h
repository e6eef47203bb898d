#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/config.h"

namespace tarq {

// The field tables of TARQ.INI. Each field is described once (section, key,
// kind, width, default, where it lives, and for coded fields the words); the
// defaults, the loader, the saver and the configuration editor all walk them.

enum class FieldKind {
  Text,   // cut to width - 1; NUL and everything after it dropped
  Int,    // decimal, or yes/on/true, no/off/false
  Real,   // decimal real; unparsable gives 0
  Char,   // one character, 0 when empty; written as a blank when 0
  Coded,  // a word from a word table; read by its leading letters
  Path,   // resolved against the program directory; written relative to it
  Color,  // "bold,foreground,background"
};

inline constexpr unsigned kFieldUpper = 1u << 0;      // stored upper-case
inline constexpr unsigned kFieldRequired = 1u << 1;   // an entry without it is skipped
inline constexpr unsigned kFieldSecret = 1u << 2;     // a password: never log or show
inline constexpr unsigned kFieldNative = 1u << 3;     // '\' to '/', drive dropped, not resolved
inline constexpr unsigned kFieldSequence = 1u << 4;   // list read until the first missing/empty
inline constexpr unsigned kFieldNameOfRequired = 1u << 5;  // absent: the required field's value

struct CodeWord {
  int value;
  const char* word;    // written to the file
  const char* prefix;  // a value beginning with this (any case) reads as value; "" never matches
};

struct WordTable {
  std::vector<CodeWord> words;
  int fallback;  // value of a text that matches no prefix
};

using FieldRef = std::variant<std::string*, int*, char*, double*, HeartColor*>;

template <class T>
struct FieldDesc {
  std::string key;
  FieldKind kind = FieldKind::Text;
  size_t width = 0;      // Text/Path: field size including the NUL
  std::string def;       // default, as INI text ("." is the program directory for a Path)
  unsigned flags = 0;
  const WordTable* words = nullptr;
  int min = 0, max = 0;  // Int: clamp when min < max
  const char* comment_before = nullptr;  // a comment line written before the key
  std::function<FieldRef(T&)> ref;
  std::string label;     // for the configuration editor
};

template <class T>
struct SectionDesc {
  std::string name;        // "Main", or the numbered prefix without its blank: "Base"
  const char* comment = nullptr;  // line written right after the header
  std::vector<FieldDesc<T>> fields;
};

// A numbered table: "[Base 1]" ... "[Base n]".
template <class T>
struct TableDesc {
  SectionDesc<T> section;
  size_t capacity;
  std::vector<T> Config::*table;
  std::function<int&(T&)> sequence_count;  // entries of the kFieldSequence list, when any
  void (*finish)(T&) = nullptr;            // derived fields after a load
};

// Scalar sections in file order: Main, NewUser, Security, Telnet, Paths, FTP,
// QuickValidate, WFCKeys, HeartCodes.
const std::vector<SectionDesc<Config>>& config_sections();
const SectionDesc<Config>* find_config_section(std::string_view name);

const TableDesc<TopicGroup>& topic_table();
const TableDesc<BaseDef>& base_table();
const TableDesc<DoorDef>& door_table();
const TableDesc<EventDef>& event_table();
const TableDesc<ProtocolDef>& dlproto_table();
const TableDesc<ProtocolDef>& ulproto_table();
const TableDesc<TextSectionDef>& text_section_table();
const TableDesc<PollDef>& poll_table();
const TableDesc<FeedbackDef>& feedback_table();
const TableDesc<NetworkDef>& network_table();

// The default heart colours, codes 0-9 then A-Z.
const std::array<HeartColor, kHeartColorCount>& default_heart_colors();

// Sets every field of a fresh entry to its documented default.
void set_entry_defaults(TopicGroup& e);
void set_entry_defaults(BaseDef& e);
void set_entry_defaults(DoorDef& e);
void set_entry_defaults(EventDef& e);
void set_entry_defaults(ProtocolDef& e);
void set_entry_defaults(TextSectionDef& e);
void set_entry_defaults(PollDef& e);
void set_entry_defaults(FeedbackDef& e);
void set_entry_defaults(NetworkDef& e);

// Field values as text and back, shared by the loader, the saver and the editor.
// Applies INI text to a field (the loader's rules for a present key).
void field_apply(FieldKind kind, size_t width, unsigned flags, const WordTable* words, int min,
                 int max, const FieldRef& ref, std::string_view text);
// The text written to the file for a field; never holds a line break.
std::string field_text(FieldKind kind, size_t width, const WordTable* words, const FieldRef& ref);

template <class T>
void field_apply(const FieldDesc<T>& f, T& rec, std::string_view text) {
  field_apply(f.kind, f.width, f.flags, f.words, f.min, f.max, f.ref(rec), text);
}
template <class T>
std::string field_text(const FieldDesc<T>& f, const T& rec) {
  return field_text(f.kind, f.width, f.words, f.ref(const_cast<T&>(rec)));
}

// Resolves a configured path against the program directory ("." is the directory).
std::string resolve_config_path(std::string_view value);

}  // namespace tarq
