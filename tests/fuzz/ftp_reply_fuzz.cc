// Any bytes a hub may send on the control connection, and any reply text: the
// reply reader never crashes, every reply it gives has a three-digit code that
// matches its text and a text within bounds; the passive-address parsers give
// only usable ports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ftp/ftp_reply.h"

using namespace tarq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FtpReplyReader reader;
  for (char b : bytes) {
    std::optional<FtpReply> r = reader.feed(b);
    if (!r) continue;
    if (r->code < 0 || r->code > 999 || r->text.size() < 3 || r->text.size() > kFtpReplyTextMax) abort();
    if ((r->text[0] - '0') * 100 + (r->text[1] - '0') * 10 + (r->text[2] - '0') != r->code) abort();
    if (r->text.find_first_of("\r\n") != std::string::npos) abort();
  }
  if (std::optional<int> port = parse_epsv_port(bytes))
    if (*port < 1 || *port > 65535) abort();
  if (std::optional<FtpPassiveAddress> a = parse_pasv_reply(bytes)) {
    if (a->port < 1 || a->port > 65535) abort();
    if (a->host_text().size() > 15) abort();
  }
  return 0;
}
