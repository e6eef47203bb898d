#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_fields.h"
#include "session/context.h"

namespace tarq {

// The generic form of the configuration editor: labelled fields, each chosen
// by one key and edited as its type says.

enum class FormType { Text, Int, YesNo, Char, Real, Path, Choice, Byte };

struct FormField {
  std::string label;
  FormType type = FormType::Text;
  FieldRef ref;          // the value edited
  size_t size = 0;       // Text/Path: the field's size, NUL included
  unsigned flags = 0;    // kFieldUpper, kFieldSecret, kFieldNative (config_fields.h)
  int min = 0, max = 0;  // Int: clamp when min < max
  std::string options;   // Choice: texts separated by '|'
};

// The keys of the fields in order; Q is left out because it leaves the form.
inline constexpr std::string_view kFormKeys = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";

// Shows and edits the fields (at most 35) until Q, Esc or Enter. Returns the
// number of edits made, so the caller can mark unsaved changes.
int edit_form(Context& context, std::string_view title, std::vector<FormField>& fields);

// The fields a form shows at once in a window of that many rows; a longer
// form pages with + and -.
int form_page_size(int window_rows);

// The value as the form shows it. Secrets show only whether one is set.
std::string form_value_text(const FormField& field);

// Edits one field as its type says (the prompt "\n%s: " is already shown).
// True when the value may have changed.
bool edit_form_field(Context& context, FormField& field);

// The title line shared by the editor's screens: colour 4, the title and
// "Tarquell Config", then colour 0.
void show_screen_title(Context& context, std::string_view title);

// The columns the editor's screens may fill: the window's width, at most 80.
int screen_columns(const Context& context);

// Width of the label column: longest label + 1, within 28..48.
int form_label_width(const std::vector<FormField>& fields);

}  // namespace tarq
