#pragma once

namespace tarq {

// Control keys by their ASCII codes, as callers and the console type them:
// one table for every dialogue that reads keys.
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlB = 2;
inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlD = 4;
inline constexpr int kCtrlE = 5;
inline constexpr int kCtrlF = 6;
inline constexpr int kCtrlG = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kCtrlK = 11;
inline constexpr int kCtrlL = 12;
inline constexpr int kEnter = 13;
inline constexpr int kCtrlN = 14;
inline constexpr int kCtrlO = 15;
inline constexpr int kCtrlP = 16;
inline constexpr int kCtrlS = 19;
inline constexpr int kCtrlT = 20;
inline constexpr int kCtrlU = 21;
inline constexpr int kCtrlX = 24;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlZ = 26;
inline constexpr int kEsc = 27;
inline constexpr int kDel = 127;

}  // namespace tarq
