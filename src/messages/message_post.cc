#include "messages/message_view.h"

namespace tarq {

int post_to_base(Context&, std::string_view, int, std::string_view, uint32_t) { return 0; }

}  // namespace tarq
