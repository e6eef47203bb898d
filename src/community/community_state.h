#pragma once

#include <cstdint>

#include "session/context.h"

namespace tarq {

// What the community services keep for one session (its slot in
// SessionSlots).
struct CommunityState {
  int64_t last_page_ms = -1;  // when this session last paged the sysop
};

CommunityState& community_state(Context& context);

}  // namespace tarq
