#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The byte stream between the door runner and DOSBox's emulated serial port
// in nullmodem mode (not transparent): 0xFF is an escape. From DOSBox, "FF n"
// reports the UART's RTS (bit 0) and DTR (bit 1) when the link comes up and
// on every change, and "FF FF" is a data byte 255. To DOSBox, "FF n" sets
// the door's CTS (bit 0) and DSR (bit 1), and a data 255 is doubled. The DOS
// driver takes DSR as carrier; a door that drops DTR hangs the caller up.

inline constexpr unsigned char kNullmodemEscape = 0xFF;
inline constexpr int kLineRts = 1, kLineDtr = 2;   // from DOSBox
inline constexpr int kLineCts = 1, kLineDsr = 2;   // to DOSBox

// Splits what DOSBox sends into data and line reports; an escape cut off at
// the end of one read is finished by the next.
class NullmodemDecoder {
 public:
  // Appends the data bytes of `bytes` to `data`.
  void feed(std::string_view bytes, std::string& data);
  // The last reported lines (kLineRts | kLineDtr), -1 before any report.
  int lines() const { return lines_; }
  // True once DTR went down after it had been up: the door hung up. The
  // reports before the DOS driver raises DTR do not count.
  bool dtr_dropped() const { return dtr_dropped_; }

 private:
  bool escape_ = false;
  int lines_ = -1;
  bool dtr_was_up_ = false;
  bool dtr_dropped_ = false;
};

// Data for DOSBox: every 255 doubled.
std::string nullmodem_escape(std::string_view data);

// The line report for DOSBox: carrier (DSR) and clear-to-send up or down.
std::string nullmodem_lines(bool up);

// The caller's keys on their way to a DOS door: the LF or NUL a terminal
// sends right after a CR is dropped (also when the CR ended the previous
// chunk); everything else passes unchanged.
class CallerKeyFold {
 public:
  void fold(std::string& bytes);

 private:
  bool after_cr_ = false;
};

}  // namespace tarq
