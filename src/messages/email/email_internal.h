#pragma once

#include <string>

#include "messages/email/email.h"
#include "session/context.h"
#include "store/base_record.h"

// Shared by the sending, reading and multi-mail code of the email module.
namespace tarq::email_detail {

// A private record from the caller, not yet addressed.
BaseRecord email_template(const Context& context);

// Title, editor and body; false (with "Aborted." when the text was empty or
// dropped) when the caller stopped. `quote` is offered for quoting.
bool compose_email(Context& context, BaseRecord& templ, std::string_view default_title, std::string_view quote,
                   std::string& body);

// The path of an attachment in the Upload folder.
std::string upload_path(std::string_view file_name);

}  // namespace tarq::email_detail
