#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/edit_form.h"
#include "session/context.h"

namespace tarq {

// The generic list of the configuration editor: one table of entries shown
// 15 to a page, opened one at a time in a form, with add, delete and move.

template <class T>
struct ListDesc {
  std::string title;
  size_t capacity = 0;
  std::function<std::string(const T&)> line;               // one entry's line
  std::function<std::vector<FormField>(T&)> form;           // the fields of one entry
  std::function<void(T&, const std::vector<T>&)> init;      // defaults of a new entry
  std::function<bool(const T&)> filter;                     // shown entries; empty: all
};

// What the list screen does with the table; the template below maps its
// answers onto the entries.
enum class ListAction { Quit, Edit, Add, Delete, Move };
struct ListChoice {
  ListAction action = ListAction::Quit;
  int first = 0;   // shown number (1-based)
  int second = 0;  // Move: new position
};

inline constexpr size_t kListPageSize = 15;
inline constexpr size_t kListShownMax = 1024;

// Shows a page of lines and reads one choice (paging is handled inside).
// `page` is kept across calls.
ListChoice list_screen(Context& context, std::string_view title, const std::vector<std::string>& lines,
                       size_t& page);
// "List is full." and a key.
void list_full(Context& context);

// Moves table[from] to the place of table[to]; the entries between shift by one.
template <class T>
void move_entry(std::vector<T>& table, size_t from, size_t to) {
  if (from >= table.size() || to >= table.size() || from == to) return;
  T e = std::move(table[from]);
  table.erase(table.begin() + static_cast<long>(from));
  table.insert(table.begin() + static_cast<long>(to), std::move(e));
}

// Runs the list on `table`. Returns the number of changes (edits, adds,
// deletes, moves), so the caller can mark unsaved changes.
template <class T>
int edit_list(Context& c, const ListDesc<T>& d, std::vector<T>& table) {
  int changes = 0;
  size_t page = 0;
  for (;;) {
    std::vector<size_t> shown;  // table index of each shown number
    std::vector<std::string> lines;
    for (size_t i = 0; i < table.size() && shown.size() < kListShownMax; ++i) {
      if (d.filter && !d.filter(table[i])) continue;
      shown.push_back(i);
      lines.push_back(d.line(table[i]));
    }
    ListChoice ch = list_screen(c, d.title, lines, page);
    auto index = [&](int n) { return shown[static_cast<size_t>(n - 1)]; };
    switch (ch.action) {
      case ListAction::Quit:
        return changes;
      case ListAction::Edit: {
        std::vector<FormField> fields = d.form(table[index(ch.first)]);
        changes += edit_form(c, d.title, fields);
        break;
      }
      case ListAction::Add: {
        if (table.size() >= d.capacity) {
          list_full(c);
          break;
        }
        T e{};
        d.init(e, table);
        table.push_back(std::move(e));
        ++changes;
        std::vector<FormField> fields = d.form(table.back());
        changes += edit_form(c, d.title, fields);
        break;
      }
      case ListAction::Delete:
        table.erase(table.begin() + static_cast<long>(index(ch.first)));
        ++changes;
        break;
      case ListAction::Move:
        move_entry(table, index(ch.first), index(ch.second));
        ++changes;
        break;
    }
  }
}

}  // namespace tarq
