#pragma once

#include <string>
#include <vector>

#include "console/edit_form.h"
#include "console/edit_list.h"
#include "core/config/config.h"

namespace tarq {

// The forms and lists of the configuration editor, as data over the field
// tables of TARQ.INI (config_fields.h): a row names its field by member and
// adds the label and how the editor edits it.

enum class ConfigForm { Main, Channel, Paths, Security, Signup, Ftp, ControlPanel, QuickValidate };

const char* config_form_title(ConfigForm form);
std::vector<FormField> config_form(Config& config, ConfigForm form);

// The lists. They read the configuration they were made for (topic types for
// the database filter, the program directory for new paths).
ListDesc<TopicGroup> topic_list();
// kind: 'M' message, 'F' file, 'O' custom databases.
ListDesc<BaseDef> base_list(const Config& config, char kind);
ListDesc<ProtocolDef> protocol_list(bool upload);
ListDesc<EventDef> event_list();
ListDesc<DoorDef> door_list();
ListDesc<PollDef> poll_list();
ListDesc<TextSectionDef> text_section_list();
ListDesc<FeedbackDef> feedback_list();
ListDesc<NetworkDef> network_list();

// The type a base's list shows it under: its topic group's Type, M when the
// group names no topic group.
char base_kind(const Config& config, const BaseDef& base);

// Tidy-ups when a screen is left.
void tidy_channel(Config& config);        // Nodes 1..64
void tidy_polls(Config& config);          // answers 1..10
void tidy_text_sections(Config& config);  // folders created
void tidy_protocols(Config& config);      // a built-in engine means Command "internal"
void tidy_databases(Config& config);      // topic types, file names, folders
void tidy_networks(Config& config);       // names upper-case, port 21 when below 1

}  // namespace tarq
