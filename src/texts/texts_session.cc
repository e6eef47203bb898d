#include "texts/texts_session.h"

#include "session/output.h"
#include "store/user_record.h"

namespace tarq {

TextsState& texts_state(Context& context) { return slot_state(context.slots.texts); }

void set_role_color(Context& context, int role) {
  // Before logon there are no colour choices; the defaults of new accounts.
  int color = role == kColorPrompt ? 2 : 1;
  if (context.logged_on) color = context.user.colors[static_cast<size_t>(role)];
  set_heart_color(context, color);
}

}  // namespace tarq
