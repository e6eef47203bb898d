// The nullmodem link's decoder fed whatever DOSBox could send, cut into reads anywhere: it never crashes, every
// where the reads are cut changes nothing, the decoded data never grows past the input, an escaped stream of any
// data decodes back to that data with no line report, a hang-up is only ever seen after DTR was up, and the
// caller's keys lose only an LF or NUL that follows a CR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "doors/nullmodem_link.h"

using namespace tarq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the reads are cut.
  const size_t cut = 1 + data[0] % 7;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  NullmodemDecoder decoder;
  std::string out;
  for (size_t at = 0; at < stream.size(); at += cut) decoder.feed(stream.substr(at, cut), out);
  if (out.size() > stream.size()) abort();
  // Read a byte at a time, the stream says the same: where the reads are cut changes nothing.
  NullmodemDecoder single;
  std::string one;
  bool dtr_seen = false;
  for (const char ch : stream) {
    single.feed(std::string_view(&ch, 1), one);
    if (single.lines() > (kLineRts | kLineDtr)) abort();
    if (single.lines() >= 0 && (single.lines() & kLineDtr)) dtr_seen = true;
    if (single.dtr_dropped() && !dtr_seen) abort();
  }
  if (one != out || single.lines() != decoder.lines() || single.dtr_dropped() != decoder.dtr_dropped()) abort();

  // Any bytes, escaped for the link, come back unchanged and report nothing.
  NullmodemDecoder back;
  std::string again;
  const std::string escaped = nullmodem_escape(stream);
  for (size_t at = 0; at < escaped.size(); at += cut) back.feed(std::string_view(escaped).substr(at, cut), again);
  if (again != stream || back.lines() != -1 || back.dtr_dropped()) abort();

  // The caller's keys: only an LF or NUL right after a CR goes.
  CallerKeyFold fold;
  std::string keys(stream);
  fold.fold(keys);
  if (keys.size() > stream.size()) abort();
  for (size_t i = 0, j = 0; i < stream.size(); ++i) {
    const bool dropped = i > 0 && stream[i - 1] == '\r' && (stream[i] == '\n' || stream[i] == '\0');
    if (dropped) continue;
    if (j >= keys.size() || keys[j] != stream[i]) abort();
    ++j;
  }
  return 0;
}
