#include "console/config_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "console/config_forms.h"
#include "console/config_screens.h"
#include "console/edit_form.h"
#include "console/edit_list.h"
#include "console/user_editor.h"
#include "core/platform/log.h"
#include "core/util/control_keys.h"
#include "core/util/strings.h"
#include "core/version.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"

namespace tarq {

namespace {

// The main menu: key, the plain menu's text, the bar menu's item.
struct MenuItem {
  char key;
  const char* plain;
  const char* bar;
};
constexpr MenuItem kMenu[] = {
    {'1', "Main Configuration", "Main Configuration"},
    {'2', "Channel (Telnet) Configuration", "Channel Configuration"},
    {'3', "Database Configuration", "Database Configuration"},
    {'4', "Paths Configuration", "Paths Configuration"},
    {'5', "Download Protocols", "Download Protocols"},
    {'6', "Upload Protocols", "Upload Protocols"},
    {'7', "Network Configuration", "Network Configuration"},
    {'8', "Events Configuration", "Events Configuration"},
    {'9', "Control Panel (WFC keys)", "Control Panel Configuration"},
    {'A', "Doors Configuration", "Doors Configuration"},
    {'B', "Voting Booth", "Voting Booth"},
    {'C', "Random Messages", "Random Messages"},
    {'D', "Text Sections Configuration", "Text Sections Configuration"},
    {'E', "Multi-Feedback Configuration", "Multi-Feedback Configuration"},
    {'F', "User Quick Validation", "User Quick Validation"},
    {'G', "Heart Code (Ctrl-C) Colors", "Heart Code (Ctrl-C) Colors"},
    {'H', "Diagnostics", "Diagnostics"},
    {'N', "New User Signup Fields", "New User Signup Fields"},
    {'S', "Security & New User Defaults", "Security & New User Defaults"},
    {'U', "User Editor", "User Editor"},
};
constexpr int kMenuCount = static_cast<int>(std::size(kMenu));
// The plain menu's two columns.
constexpr std::string_view kLeftColumn = "123456789A";
constexpr std::string_view kRightColumn = "BCDEFGHSNU";

const MenuItem* find_item(char key) {
  for (const MenuItem& m : kMenu)
    if (m.key == key) return &m;
  return nullptr;
}

// Bar menu geometry: the box spans rows 2-23 from column 22; items stand on
// rows 3-22 with the cursor at column 24.
constexpr int kBoxTop = 2, kBoxBottom = 23, kBoxLeft = 22, kBoxInner = 37;
constexpr int kItemWidth = 35;
constexpr char kSide = '\xb3', kTopLeft = '\xda', kTopRight = '\xbf', kBottomLeft = '\xc0',
               kBottomRight = '\xd9', kLine = '\xc4';

}  // namespace

// The bar menu's selection, kept between visits in one session.
struct ConfigEditorState {
  int bar_selection = 0;
};

namespace {

std::mutex g_screens_lock;
std::array<ConfigScreen, 128> g_screens{};

ConfigScreen registered_screen(char key) {
  std::lock_guard<std::mutex> lock(g_screens_lock);
  return g_screens[static_cast<unsigned char>(key) & 127];
}


// A visit that ends by a hang-up throws its unsaved changes away, so the
// running system goes back to what TARQ.INI holds.
struct DiscardOnHangUp {
  explicit DiscardOnHangUp(ConfigEditing& e) : editing(e) {}
  ~DiscardOnHangUp() {
    if (!done && editing.unsaved) discard_editing(editing);
  }
  ConfigEditing& editing;
  bool done = false;
};

std::string box_edge(char left, char right, std::string_view label) {
  std::string edge(1, left);
  size_t before = (static_cast<size_t>(kBoxInner) - label.size()) / 2;
  edge.append(before, kLine);
  edge.append(label);
  edge.append(static_cast<size_t>(kBoxInner) - before - label.size(), kLine);
  edge.push_back(right);
  return edge;
}

void draw_bar_item(Context& c, int index, bool selected) {
  const int row = kBoxTop + 1 + index;
  std::string item = cut(format("%c. %s", kMenu[index].key, kMenu[index].bar), kItemWidth + 1);
  item.resize(kItemWidth, ' ');
  std::string out = format("\033[%d;%dH\033[0;37m", row, kBoxLeft);
  out.push_back(kSide);
  if (selected) {
    out += "\033[0;30;47m ";
    out += "\033[1;37;47m";
    out.push_back(item[0]);
    out += "\033[0;30;47m";
    out += item.substr(1);
    out += " ";
  } else {
    out += "\033[0;1;36m ";
    out += item;
    out += " ";
  }
  out += "\033[0;37m";
  out.push_back(kSide);
  put_bytes(c, out);
}

void place_bar_cursor(Context& c, int index) {
  put_bytes(c, format("\033[%d;%dH", kBoxTop + 1 + index, kBoxLeft + 2));
}

void draw_bar_menu(Context& c, int selected, bool unsaved) {
  cls(c);
  put_bytes(c, format("\033[1;1H\033[0;1;34m %s %s Configuration\033[0m", kProductName, kProductVersion));
  put_bytes(c, format("\033[%d;%dH\033[0;37m", kBoxTop, kBoxLeft) +
                   box_edge(kTopLeft, kTopRight, " TARQCFG Advanced "));
  for (int i = 0; i < kMenuCount; ++i) draw_bar_item(c, i, i == selected);
  put_bytes(c, format("\033[%d;%dH\033[0;37m", kBoxBottom, kBoxLeft) +
                   box_edge(kBottomLeft, kBottomRight, "[Up] [Down] [Enter]=Select [Esc]=Quit"));
  if (unsaved) put_bytes(c, format("\033[%d;%dH\033[0;1;33m(unsaved changes)", 24, 32));
  put_bytes(c, "\033[0m");
  c.output.current_color = -1;
  place_bar_cursor(c, selected);
}

int plain_menu(Context& c, bool unsaved) {
  cls(c);
  show_screen_title(c, "TARQ Configuration Main Menu");
  set_heart_color(c, 1);
  // Two columns of 40; a narrow window cuts the texts rather than wrap them.
  const int half = std::min(40, screen_columns(c) / 2);
  for (size_t i = 0; i < kLeftColumn.size(); ++i) {
    const MenuItem* l = find_item(kLeftColumn[i]);
    const MenuItem* r = find_item(kRightColumn[i]);
    std::string left = cut(format(" %c) %s", l->key, l->plain), static_cast<size_t>(half));
    std::string right = cut(format(" %c) %s", r->key, r->plain), static_cast<size_t>(screen_columns(c) - half));
    put_textf(c, "%-*s%s\n", half, left.c_str(), right.c_str());
  }
  set_heart_color(c, 2);
  put_textf(c, " Q) Save and exit    X) Exit without saving%s\n\n: ", unsaved ? "   (unsaved changes)" : "");
  set_heart_color(c, 0);
  int key = get_screen_hotkey(c, "123456789ABCDEFGHNSUQX");
  return key == 0 ? -1 : key;
}

// The bar menu needs the whole 80x24 layout; smaller screens get the plain menu.
bool bar_fits(const Context& c) { return c.terminal.ansi && c.terminal.width >= 80 && c.terminal.height >= 24; }

template <class T>
int run_list(Context& c, const ListDesc<T>& d, std::vector<T>& table) {
  return edit_list(c, d, table);
}

}  // namespace

void register_config_screen(char key, ConfigScreen screen) {
  std::lock_guard<std::mutex> lock(g_screens_lock);
  g_screens[static_cast<unsigned char>(key) & 127] = screen;
}

void publish_work(ConfigEditing& e) {
  if (!(*cfg_snapshot() == e.work)) config_publish(e.work);
}

int save_editing(Context& c, ConfigEditing& e) {
  FileVersion written;
  const int saved = config_save_unchanged(e.work, e.source, &written);
  if (saved == kConfigChangedOnDisk) {
    // Someone else's save (tarqcfg, another sysop, a text editor) must not be
    // overwritten by a copy made before it.
    put_text(c, "\nTARQ.INI was changed by another program since this editor read it; not saved.\n"
                "Leave without saving (X) and open the editor again to edit the new file.\n");
    log_line(c.channel, "Configuration not saved: TARQ.INI changed on disk since the editor read it");
    return -1;
  }
  if (saved != 0) {
    put_text(c, "\nUnable to save TARQ.INI!\n");
    return -1;
  }
  config_publish(e.work, written);
  e.source = written;
  e.at_start = e.work;
  e.unsaved = false;
  put_text(c, "\nConfiguration saved to TARQ.INI.\n");
  return 0;
}

void discard_editing(ConfigEditing& e) {
  Config fresh;
  FileVersion version;
  if (config_load(fresh, &version) != 0) {
    fresh = e.at_start;  // never the bare defaults
    version = e.source;
  }
  e.work = std::move(fresh);
  e.source = version;
  e.unsaved = false;
  config_publish(e.work, version);
}

void edit_topic_groups(Context& c, ConfigEditing& e) {
  if (edit_list(c, topic_list(), e.work.Topics)) e.unsaved = true;
}

void edit_databases(Context& c, ConfigEditing& e, char kind) {
  if (edit_list(c, base_list(e.work, kind), e.work.Bases)) e.unsaved = true;
}

void finish_databases(ConfigEditing& e) {
  tidy_databases(e.work);
  publish_work(e);
}

void edit_networks(Context& c, ConfigEditing& e) {
  if (edit_list(c, network_list(), e.work.Networks)) e.unsaved = true;
  tidy_networks(e.work);
  publish_work(e);
}

void run_config_screen(Context& c, ConfigEditing& e, char key) {
  Config& w = e.work;
  int changes = 0;
  auto form = [&](ConfigForm f) {
    std::vector<FormField> fields = config_form(w, f);
    changes += edit_form(c, config_form_title(f), fields);
  };
  switch (key) {
    case '1': form(ConfigForm::Main); break;
    case '2': form(ConfigForm::Channel); tidy_channel(w); break;
    case '4': form(ConfigForm::Paths); break;
    case '5': changes += run_list(c, protocol_list(false), w.DLProtocols); tidy_protocols(w); break;
    case '6': changes += run_list(c, protocol_list(true), w.ULProtocols); tidy_protocols(w); break;
    case '8': changes += run_list(c, event_list(), w.Events); break;
    case '9': form(ConfigForm::ControlPanel); break;
    case 'A': changes += run_list(c, door_list(), w.DoorDefs); break;
    case 'B': changes += run_list(c, poll_list(), w.Polls); tidy_polls(w); break;
    case 'D': changes += run_list(c, text_section_list(), w.TextSections); tidy_text_sections(w); break;
    case 'E': changes += run_list(c, feedback_list(), w.FeedbackTargets); break;
    case 'F': form(ConfigForm::QuickValidate); break;
    case 'N': form(ConfigForm::Signup); break;
    case 'S': form(ConfigForm::Security); break;
    case 'U': user_editor(c, 1); break;
    case '3': case '7': case 'C': case 'G': case 'H':
      if (ConfigScreen screen = registered_screen(key)) {
        screen(c, e);
        break;
      }
      switch (key) {
        case '3': database_screen(c, e); break;
        case '7': network_screen(c, e); break;
        case 'C': random_messages_screen(c, e); break;
        case 'G': heart_color_screen(c, e); break;
        default: diagnostics_screen(c, e); break;
      }
      break;
    default: break;
  }
  if (changes) e.unsaved = true;
  publish_work(e);
}

int config_bar_menu(Context& c, bool unsaved) {
  int& selected = slot_state(c.slots.config_editor).bar_selection;
  if (selected < 0 || selected >= kMenuCount) selected = 0;
  draw_bar_menu(c, selected, unsaved);
  for (;;) {
    c.output.line_count = 0;
    int key = get_screen_key(c);
    if (key == kWindowResized) return key;  // drawn again, bar or plain as the new size allows
    if (key < 0) return -1;
    int next = selected;
    switch (key) {
      case kKeyUp: next = selected == 0 ? kMenuCount - 1 : selected - 1; break;
      case kKeyDown: next = selected == kMenuCount - 1 ? 0 : selected + 1; break;
      case kKeyHome: case kKeyPageUp: next = 0; break;
      case kKeyEnd: case kKeyPageDown: next = kMenuCount - 1; break;
      case '\r': return kMenu[selected].key;
      case kEsc: return kEsc;
      default: {
        if (key > 255) break;
        char k = upper_char(static_cast<char>(key));
        if (k == 'Q' || k == 'X') return k;
        for (int i = 0; i < kMenuCount; ++i) {
          if (kMenu[i].key == k) {
            selected = i;
            return k;
          }
        }
        break;
      }
    }
    if (next != selected) {
      draw_bar_item(c, selected, false);
      draw_bar_item(c, next, true);
      selected = next;
      place_bar_cursor(c, selected);
    }
  }
}

int config_editor(Context& c) {
  ConfigEditing e;
  e.work = *cfg_snapshot(&e.source);
  e.at_start = e.work;
  PagePausesOff pauses(c);
  DiscardOnHangUp guard(e);
  set_activity(c, "Configuration");
  for (;;) {
    const bool bar = bar_fits(c);
    int key = bar ? config_bar_menu(c, e.unsaved) : plain_menu(c, e.unsaved);
    if (key == kWindowResized) continue;
    if (key < 0) return 0;  // the session is ending; the guard discards
    if (bar && (key == 'Q' || key == 'X')) cls(c);  // the answer needs a clear screen
    if (key == 'Q') {
      if (!e.unsaved) break;
      if (save_editing(c, e) == 0) break;
      press_any_key(c);  // the edits stay: the sysop may retry or leave
      continue;
    }
    if (key == 'X') {
      if (e.unsaved) {
        put_text(c, "\nDiscard changes");
        if (!ask_yes_no(c, 0)) continue;
        discard_editing(e);
      }
      guard.done = true;
      return 0;
    }
    if (key == kEsc) {
      if (!e.unsaved) {
        guard.done = true;
        return 0;
      }
      cls(c);
      put_text(c, "\nSave the changes to TARQ.INI (Y/N, Enter = keep editing)? ");
      c.output.line_count = 0;
      int answer = get_key(c, -1);
      if (answer < 0) return 0;
      answer = upper_char(static_cast<char>(answer > 255 ? 0 : answer));
      if (answer == 'Y') {
        if (save_editing(c, e) == 0) break;
        press_any_key(c);
      } else if (answer == 'N') {
        discard_editing(e);
        guard.done = true;
        return 0;
      }
      continue;
    }
    if (bar) put_bytes(c, "\033[0m");
    run_config_screen(c, e, static_cast<char>(key));
  }
  guard.done = true;
  return 1;
}

}  // namespace tarq
