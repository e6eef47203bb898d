#include "irc/irc_line.h"

#include "core/util/cp437.h"
#include "core/util/strings.h"

namespace tarq {

std::optional<IrcLine> parse_irc_line(std::string_view line) {
  IrcLine out;
  std::string_view rest = line;
  if (!rest.empty() && rest[0] == ':') {
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view prefix = rest.substr(1, blank - 1);
    prefix = prefix.substr(0, prefix.find('!'));
    out.sender = std::string(prefix.substr(0, kIrcSenderMax));
    rest = rest.substr(blank + 1);
  }
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) {
    out.command = std::string(rest);
    return out;
  }
  out.command = std::string(rest.substr(0, blank));
  std::string_view params = rest.substr(blank + 1);
  const size_t colon = params.find(" :");
  if (colon != std::string_view::npos) {
    out.trailing = std::string(params.substr(colon + 2));
    params = params.substr(0, colon);
  } else {
    out.trailing = std::string(!params.empty() && params[0] == ':' ? params.substr(1) : params);
  }
  out.params = std::string(params);
  return out;
}

std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

std::string_view after_first_word(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {};
  text = text.substr(blank);
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  return text;
}

namespace {

bool is_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Skips up to `most` characters that `accept` takes, from text[i]; the new index.
template <class Accept>
size_t skip_run(std::string_view text, size_t i, size_t most, Accept accept) {
  for (size_t n = 0; n < most && i < text.size() && accept(text[i]); ++n) ++i;
  return i;
}

// The index after a colour code's "fg[,bg]" at text[i].
template <class Accept>
size_t skip_colour(std::string_view text, size_t i, size_t digits, Accept accept) {
  const size_t after_fg = skip_run(text, i, digits, accept);
  if (after_fg == i) return i;  // a bare colour code resets
  if (after_fg + 1 < text.size() && text[after_fg] == ',' && accept(text[after_fg + 1]))
    return skip_run(text, after_fg + 1, digits, accept);
  return after_fg;
}

}  // namespace

std::string irc_screen_text(std::string_view text, size_t maximum) {
  std::string out;
  size_t i = 0;
  while (i < text.size() && out.size() < maximum) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 3) {  // colour: Ctrl-C fg[,bg], one or two digits each
      i = skip_colour(text, i + 1, 2, is_ascii_digit);
    } else if (byte == 4) {  // hex colour: Ctrl-D rrggbb[,rrggbb]
      i = skip_colour(text, i + 1, 6, is_hex);
    } else if (byte < 32 || byte == 127) {
      ++i;  // formatting toggles and every other control byte
    } else if (byte < 128) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      const Utf8Char ch = utf8_decode_one(text.substr(i));
      if (ch.status == Utf8Char::kComplete) {
        const int cp437 = cp437_from_unicode(ch.cp);
        // A code point that maps onto a control byte's glyph stays out.
        out += (cp437 >= 32 && cp437 != 127) ? static_cast<char>(cp437) : '?';
      } else {
        out += '?';
      }
      i += ch.length > 0 ? ch.length : 1;
    }
  }
  return out;
}

std::string irc_text_from_cp437(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte < 128) out += ch;
    else append_utf8(out, cp437_glyph(byte));
  }
  return out;
}

std::optional<std::string_view> ctcp_body(std::string_view trailing) {
  if (trailing.empty() || trailing[0] != '\001') return std::nullopt;
  trailing.remove_prefix(1);
  return trailing.substr(0, trailing.find('\001'));
}

}  // namespace tarq
