// MESSAGES.DAT (or a REP's .MSG) and HEADERS.DAT come from other systems and
// readers: any bytes read within their limits. The input is split at the
// first "\n====\n" into the message file and HEADERS.DAT.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qwk/qwk_format.h"
#include "qwk/qwk_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view messages = input, headers;
  if (size_t cut = input.find("\n====\n"); cut != std::string_view::npos) {
    messages = input.substr(0, cut);
    headers = input.substr(cut + 6);
  }
  for (int variant = 0; variant < 2; ++variant) {
    tarq::QwkReadOptions o;
    o.colours = variant == 0;
    o.mode = variant == 0 ? tarq::QwkMode::kRep : tarq::QwkMode::kNetwork;
    o.now = 1;
    size_t last = 0;
    tarq::read_qwk_messages(messages, headers, o, [&](tarq::QwkMessage& m) {
      if (m.header_offset < last + (last ? 128 : 0) || m.header_offset + 128 > messages.size()) abort();
      last = m.header_offset;
      if (m.to.size() > 80 || m.from.size() > 80 || m.subject.size() > 80) abort();
      if (m.message_id.size() > 59 || m.in_reply_to.size() > 59 || m.sender_address.size() > 40) abort();
      if (m.from.empty() || m.to.empty()) abort();
      for (std::string_view f : {std::string_view(m.to), std::string_view(m.from), std::string_view(m.subject),
                                 std::string_view(m.message_id), std::string_view(m.in_reply_to)})
        for (unsigned char c : f)
          if (c < 32 || c == 127) abort();
      if (m.text.size() < 2 || m.text.substr(m.text.size() - 2) != "\r\n") abort();
      if (m.text.size() > 2 * tarq::kQwkMessageMaxBytes + 2) abort();
      (void)tarq::qwk_message_hash(m);
      return 0;
    });
  }
  // The packet side of the format takes any text too.
  std::string_view body = input.substr(0, 4096);
  for (bool node : {false, true}) {
    std::string t = tarq::qwk_packet_text(body, node);
    if (t.empty() || static_cast<unsigned char>(t.back()) != tarq::kQwkLineEnd) abort();
  }
  return 0;
}
