#pragma once

#include "session/context.h"

namespace tarq {

// The QWK mail door: the caller's menu for offline mail (keywords `qwk`,
// `kqwk`, and the menu program KQWK). Returns when the caller quits.
void qwk_mail_door(Context& context);

// The door's dialogues, each usable on its own.
void qwk_download(Context& context);      // build, send, confirm, commit
void qwk_upload(Context& context);        // receive REP packets and import them
void select_qwk_bases(Context& context);  // which bases go into packets

}  // namespace tarq
