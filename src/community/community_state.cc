#include "community/community_state.h"

namespace tarq {

CommunityState& community_state(Context& context) { return slot_state(context.slots.community); }

}  // namespace tarq
