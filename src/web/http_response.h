#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Responses of the web terminal's listener. Every response closes the
// connection after it (each file of the page is one short request), and
// carries headers that keep the page to its own origin.

// "Not Found" for 404 and the like; "Error" for a status not in the table.
const char* http_status_text(int status);

// A whole response. `with_body` false answers HEAD: the same headers, no
// body. `extra_headers` are whole lines, each ending in CR LF.
std::string http_response(int status, std::string_view content_type, std::string_view body, bool with_body = true,
                          std::string_view extra_headers = {});

// A short plain-text response for an error status ("403 Forbidden\n").
std::string http_error(int status, std::string_view extra_headers = {});

}  // namespace tarq
