#include "web/websocket_frame.h"

namespace tarq {

namespace {

bool is_control(uint8_t opcode) { return (opcode & 0x8) != 0; }

bool fail(WsReader& r, WsEvent& out, uint16_t code) {
  r.failed = true;
  r.pending.clear();
  out = WsEvent();
  out.kind = WsEvent::kError;
  out.code = code;
  return true;
}

// Codes a peer may send in a close frame (RFC 6455 section 7.4).
bool close_code_allowed(uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  switch (code) {
    case 1000: case 1001: case 1002: case 1003: case 1007: case 1008:
    case 1009: case 1010: case 1011: case 1012: case 1013: case 1014:
      return true;
    default:
      return false;
  }
}

void append_length(std::string& frame, size_t length, uint8_t mask_bit) {
  if (length < 126) {
    frame += static_cast<char>(mask_bit | length);
  } else if (length <= 0xFFFF) {
    frame += static_cast<char>(mask_bit | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((static_cast<uint64_t>(length) >> shift) & 0xFF);
  }
}

}  // namespace

void ws_feed(WsReader& r, std::string_view bytes) {
  if (!r.failed) r.pending.append(bytes);
}

bool ws_next(WsReader& r, WsEvent& out) {
  while (!r.failed) {
    const std::string& p = r.pending;
    if (p.size() < 2) return false;
    const uint8_t b0 = static_cast<uint8_t>(p[0]);
    const uint8_t b1 = static_cast<uint8_t>(p[1]);
    const bool fin = b0 & 0x80;
    const uint8_t opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    if (b0 & 0x70) return fail(r, out, kWsCloseProtocolError);  // no extension gave the reserved bits a meaning
    switch (opcode) {
      case kWsContinuation: case kWsText: case kWsBinary: case kWsClose: case kWsPing: case kWsPong:
        break;
      default:
        return fail(r, out, kWsCloseProtocolError);
    }
    if (masked != r.require_mask) return fail(r, out, kWsCloseProtocolError);
    uint64_t length = b1 & 0x7F;
    size_t header = 2;
    if (length == 126) {
      if (p.size() < 4) return false;
      length = (static_cast<uint64_t>(static_cast<uint8_t>(p[2])) << 8) | static_cast<uint8_t>(p[3]);
      if (length < 126) return fail(r, out, kWsCloseProtocolError);  // not the shortest form
      header = 4;
    } else if (length == 127) {
      if (p.size() < 10) return false;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<uint8_t>(p[i]);
      if (length >> 63) return fail(r, out, kWsCloseProtocolError);
      if (length <= 0xFFFF) return fail(r, out, kWsCloseProtocolError);
      header = 10;
    }
    if (is_control(opcode) && (!fin || length > 125)) return fail(r, out, kWsCloseProtocolError);
    if (length > r.max_frame) return fail(r, out, kWsCloseTooBig);
    // A data frame must fit the message in progress: a continuation needs
    // one, a new text or binary frame must not interrupt one.
    if (opcode == kWsContinuation && r.message == 0) return fail(r, out, kWsCloseProtocolError);
    if ((opcode == kWsText || opcode == kWsBinary) && r.message != 0) return fail(r, out, kWsCloseProtocolError);
    const uint8_t message = opcode == kWsContinuation ? r.message : opcode;
    if (message == kWsText && r.text.size() + length > r.max_text) return fail(r, out, kWsCloseTooBig);

    const size_t mask_at = header;
    if (masked) header += 4;
    if (p.size() < header + length) return false;
    std::string payload = p.substr(header, static_cast<size_t>(length));
    if (masked) {
      const char* key = p.data() + mask_at;
      for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ key[i & 3]);
    }
    r.pending.erase(0, header + static_cast<size_t>(length));

    out = WsEvent();
    switch (opcode) {
      case kWsPing:
        out.kind = WsEvent::kPing;
        out.payload = std::move(payload);
        return true;
      case kWsPong:
        out.kind = WsEvent::kPong;
        out.payload = std::move(payload);
        return true;
      case kWsClose:
        out.kind = WsEvent::kClose;
        if (payload.empty()) {
          out.code = kWsCloseNoStatus;
        } else {
          if (payload.size() < 2) return fail(r, out, kWsCloseProtocolError);
          out.code = static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]));
          if (!close_code_allowed(out.code)) return fail(r, out, kWsCloseProtocolError);
          out.payload = payload.substr(2);
          if (!utf8_valid(out.payload)) return fail(r, out, kWsCloseInvalidData);
        }
        return true;
      default:
        break;
    }
    r.message = fin ? 0 : message;
    if (message == kWsBinary) {
      if (payload.empty()) continue;  // nothing to hand on
      out.kind = WsEvent::kBinary;
      out.payload = std::move(payload);
      return true;
    }
    r.text += payload;
    if (!fin) continue;
    std::string text = std::move(r.text);
    r.text.clear();
    if (!utf8_valid(text)) return fail(r, out, kWsCloseInvalidData);
    out.kind = WsEvent::kText;
    out.payload = std::move(text);
    return true;
  }
  return false;
}

std::string ws_frame(uint8_t opcode, std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 10);
  frame += static_cast<char>(0x80 | opcode);
  append_length(frame, payload.size(), 0);
  frame.append(payload);
  return frame;
}

std::string ws_close_frame(uint16_t code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  // A control frame holds at most 125 bytes; a cut never splits a character.
  reason = reason.substr(0, 123);
  while (!reason.empty() && !utf8_valid(reason)) reason.remove_suffix(1);
  payload.append(reason);
  return ws_frame(kWsClose, payload);
}

std::string ws_client_frame(uint8_t opcode, std::string_view payload, uint32_t key, bool fin) {
  std::string frame;
  frame.reserve(payload.size() + 14);
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  append_length(frame, payload.size(), 0x80);
  const char k[4] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
                     static_cast<char>(key)};
  frame.append(k, 4);
  for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ k[i & 3]);
  return frame;
}

bool utf8_valid(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t cc = static_cast<uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace tarq
