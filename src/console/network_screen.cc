// The Network menu: QWK networks, the FTP server form, the system's QWK ID,
// the preset network, conference numbers, a call-out now and the status page.

#include "console/config_forms.h"
#include "console/config_screens.h"
#include "console/edit_form.h"
#include "core/util/strings.h"
#include "session/input.h"
#include "session/line_input.h"
#include "session/output.h"
#include "session/services.h"

namespace tarq {

namespace {

int conferences_numbered(const Config& c) {
  int n = 0;
  for (size_t i = 0; i < c.Bases.size(); ++i)
    if (c.Bases[i].QWK > 0) ++n;
  return n;
}

void ftp_form(Context& c, ConfigEditing& e) {
  std::vector<FormField> fields = config_form(e.work, ConfigForm::Ftp);
  if (edit_form(c, config_form_title(ConfigForm::Ftp), fields)) e.unsaved = true;
  put_text(c, "\nFTP server changes take effect when TARQ is restarted.\n");
  press_any_key(c);
}

void qwk_id(Context& c, ConfigEditing& e) {
  put_textf(c, "\nQWK ID (up to 8 letters/digits, starting with a letter) [%s]: ", e.work.QWKName.c_str());
  std::string answer;
  input_line_empty(c, answer, 8, kInputUpper | kInputNoBar);
  if (answer.empty()) return;
  const std::string before = e.work.QWKName;
  if (const char* refused = apply_qwk_id(e.work, answer)) {
    put_textf(c, "%s\n", refused);
    press_any_key(c);
  } else if (e.work.QWKName != before) {
    e.unsaved = true;
  }
}

void preset(Context& c, ConfigEditing& e) {
  cls(c);
  show_screen_title(c, "Pyrl-Mesh");
  put_text(c,
           "\nThis adds the network PYRLMESH (Zentrix style): its hub MOSK is called over\n"
           "FTP four times a day.  A message topic group \"D\" named \"Pyrl-Mesh\" is added,\n"
           "with one message base per conference of the network; the sysop-only\n"
           "conferences get security level 250.\n\n"
           "Set the FTP password afterwards under 1) QWK Networks.\n\nContinue? ");
  if (!ask_yes_no(c, 1)) return;
  auto create = services().create_preset_network;
  if (!create) {
    put_text(c, "\nThe network preset is not available in this program.\n");
    press_any_key(c);
    return;
  }
  create(e.work);
  number_qwk_conferences(e.work);
  tidy_databases(e.work);
  e.unsaved = true;
  publish_work(e);
  put_textf(c,
            "\nPyrl-Mesh network and message areas created.\n\n"
            "This system's QWK ID is %s.  The hub accepts calls only once that ID is\n"
            "registered as a QWK network node with the hub's operators.\n",
            e.work.QWKName.c_str());
  press_any_key(c);
}

void number_conferences(Context& c, ConfigEditing& e) {
  int before = conferences_numbered(e.work);
  if (number_qwk_conferences(e.work)) e.unsaved = true;
  put_textf(c, "\n%d message base(s) were given QWK conference numbers.\n", conferences_numbered(e.work) - before);
  press_any_key(c);
}

void call_now(Context& c, ConfigEditing& e) {
  const std::vector<NetworkDef>& nets = e.work.Networks;
  if (nets.empty()) {
    put_text(c, "\nNo networks are defined.\n");
    press_any_key(c);
    return;
  }
  newline(c);
  for (size_t i = 0; i < nets.size(); ++i) put_textf(c, " %d) %s\n", static_cast<int>(i + 1), nets[i].Name.c_str());
  put_text(c, "\nCall which network? ");
  std::string answer;
  input_line_empty(c, answer, 2, kInputDigits | kInputNoBar);
  int n = parse_int(answer);
  if (n < 1 || static_cast<size_t>(n) > nets.size()) {
    press_any_key(c);
    return;
  }
  auto call = services().network_call_out;
  if (!call) {
    put_text(c, "Calling QWK networks is not available in this program.\n");
    press_any_key(c);
    return;
  }
  // The call-out reads the configuration of the running system: unsaved
  // changes are saved first, so the network called is the one shown.
  if (e.unsaved && save_editing(c, e) != 0) {
    press_any_key(c);
    return;
  }
  newline(c);
  call(n - 1, [&c](const std::string& line) {
    put_textf(c, "  %s\n", line.c_str());
    flush_output(c);
  });
  std::string status = services().network_status ? services().network_status(n - 1) : std::string();
  put_textf(c, "\n%s\n", status.c_str());
  press_any_key(c);
}

void status_page(Context& c, ConfigEditing& e) {
  const std::vector<NetworkDef>& nets = e.work.Networks;
  ScreenPager page(c, "QWK Network Status");
  page.start();
  if (nets.empty()) {
    page.line();
    put_text(c, "  No QWK networks are defined.\n");
  }
  for (size_t i = 0; i < nets.size(); ++i) {
    std::string status = services().network_status ? services().network_status(static_cast<int>(i)) : std::string();
    page.lines(2);
    set_heart_color(c, 2);
    put_textf(c, " %-10s ", nets[i].Name.c_str());
    set_heart_color(c, 0);
    put_textf(c, "%s, %d linked base(s)\n   %s\n", nets[i].Style == 1 ? "Zentrix QWK" : "Skelmir QWK",
              linked_base_count(e.work, nets[i].Name), status.empty() ? "(not called since startup)" : status.c_str());
  }
  newline(c);
  press_any_key(c);
}

}  // namespace

int linked_base_count(const Config& c, std::string_view name) {
  int count = 0;
  for (const BaseDef& b : c.Bases) {
    std::string_view rest = b.Networks;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view entry = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t eq = entry.find('=');
      if (eq == std::string_view::npos || !equals_nocase(entry.substr(0, eq), name)) continue;
      if (parse_int(entry.substr(eq + 1)) > 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

const char* apply_qwk_id(Config& c, std::string_view answer) {
  if (answer.empty()) return nullptr;
  const char first = answer[0];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return "A QWK ID must start with a letter.";
  // The ID names packet files ("%s.QWK"): nothing that leaves the folder.
  for (char ch : answer)
    if (ch == '/' || ch == '\\' || ch == '.' || ch == ':' || static_cast<unsigned char>(ch) <= ' ')
      return "A QWK ID cannot hold a blank, '.', ':', '/' or '\\'.";
  c.QWKName = to_upper(answer.substr(0, 8));
  return nullptr;
}

void network_screen(Context& c, ConfigEditing& e) {
  for (;;) {
    cls(c);
    show_screen_title(c, "Network Configuration");
    set_heart_color(c, 0);
    put_textf(c, " System QWK ID: \0035%s\0030     FTP server: \0035%s\0030     QWK networks: %d\n\n",
              e.work.QWKName.c_str(), e.work.FTP.Port > 0 ? "on" : "off", static_cast<int>(e.work.Networks.size()));
    set_heart_color(c, 1);
    put_text(c,
             " 1) QWK Networks (Skelmir or Zentrix style)\n"
             " 2) FTP Server (offers QWK packets; needed to be a Zentrix-style hub)\n"
             " 3) System QWK ID / packet name\n"
             " 4) Create Pyrl-Mesh network and message areas\n"
             " 5) Number QWK conferences automatically\n"
             " 6) Call a network now\n"
             " 7) Network status\n\n");
    set_heart_color(c, 2);
    put_text(c, " Q) Return\n\n: ");
    set_heart_color(c, 0);
    int key = get_screen_hotkey(c, "1234567Q\r");
    if (key == kWindowResized) continue;
    if (key <= 0 || key == 'Q' || key == '\r') break;
    switch (key) {
      case '1': edit_networks(c, e); break;
      case '2': ftp_form(c, e); break;
      case '3': qwk_id(c, e); break;
      case '4': preset(c, e); break;
      case '5': number_conferences(c, e); break;
      case '6': call_now(c, e); break;
      case '7': status_page(c, e); break;
      default: break;
    }
    publish_work(e);
  }
}

}  // namespace tarq
