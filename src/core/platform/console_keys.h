#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Key codes of the local console (and of get_key): 1-255 are CP437 characters.
enum : int {
  kKeyTimeout = -1,
  kKeyNone = 0,  // the decoder has no whole key yet
  kKeyUp = 256,
  kKeyDown = 257,
  kKeyLeft = 258,
  kKeyRight = 259,
  kKeyHome = 260,
  kKeyEnd = 261,
  kKeyInsert = 262,
  kKeyDelete = 263,
  kKeyPageUp = 264,
  kKeyPageDown = 265,
  kKeyF1 = 266,  // F1-F10 are 266-275
  kKeyF10 = 275,
};

// Turns the bytes a terminal sends into key codes; no I/O, so the reader can
// feed it whatever each read returns. Understands the sequences of xterm, tmux,
// rxvt and the Linux console, ignoring modifiers (ESC [ 1 ; 5 A is Up). A
// sequence it does not know is dropped whole. Typed UTF-8 becomes CP437
// ('?' when CP437 lacks the character). DEL, what Backspace sends, becomes 8.
struct KeyDecoder {
  std::string pending;      // bytes not yet decoded
  bool discarding = false;  // dropping the rest of an over-long sequence
};

void key_decoder_push(KeyDecoder& decoder, std::string_view bytes);

// The next key from the pending bytes, or kKeyNone when there is none yet.
// `idle` says no more bytes came within the escape time-out: an incomplete
// tail is then resolved (a bare ESC is key 27) instead of waited on.
int key_decoder_next(KeyDecoder& decoder, bool idle);

// True while a started sequence or character waits for its remaining bytes.
bool key_decoder_waiting(const KeyDecoder& decoder);

}  // namespace tarq
