#pragma once

#include <cstdint>

#include "console_link/protocol.h"

// The PC keyboard's codes that key records carry. A program's key poll gives
// a key with a character as that one code page 437 byte, and a key without
// one as byte 0 followed by its scan code.
namespace console_link {

// The character codes of the keys that type a control character.
inline constexpr std::uint8_t kBackspaceCode = 8;
inline constexpr std::uint8_t kTabCode = 9;
inline constexpr std::uint8_t kEnterCode = 13;
inline constexpr std::uint8_t kEscCode = 27;
inline constexpr std::uint8_t kSpaceCode = 32;

// The scan codes of the keys a key record reports without a character: the
// letters as Alt+letter reports them, the editing and arrow keys, F1 to F12.
enum class Scan : std::uint8_t {
  ShiftTab = 15,
  Q = 16,
  W = 17,
  E = 18,
  R = 19,
  T = 20,
  Y = 21,
  U = 22,
  I = 23,
  O = 24,
  P = 25,
  A = 30,
  S = 31,
  D = 32,
  F = 33,
  G = 34,
  H = 35,
  J = 36,
  K = 37,
  L = 38,
  Z = 44,
  X = 45,
  C = 46,
  V = 47,
  B = 48,
  N = 49,
  M = 50,
  F1 = 59,
  F2 = 60,
  F3 = 61,
  F4 = 62,
  F5 = 63,
  F6 = 64,
  F7 = 65,
  F8 = 66,
  F9 = 67,
  F10 = 68,
  Home = 71,
  Up = 72,
  PgUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PgDn = 81,
  Ins = 82,
  Del = 83,
  F11 = 133,
  F12 = 134,
};

// The letter keys A to Z, in the order of the alphabet.
inline constexpr Scan kLetterScan[26] = {
    Scan::A, Scan::B, Scan::C, Scan::D, Scan::E, Scan::F, Scan::G, Scan::H, Scan::I,
    Scan::J, Scan::K, Scan::L, Scan::M, Scan::N, Scan::O, Scan::P, Scan::Q, Scan::R,
    Scan::S, Scan::T, Scan::U, Scan::V, Scan::W, Scan::X, Scan::Y, Scan::Z};

// F1 to F12 by number; F11 and F12 came later and stand apart.
constexpr Scan FunctionKeyScan(int number) {
  if (number == 11) return Scan::F11;
  if (number == 12) return Scan::F12;
  return static_cast<Scan>(static_cast<int>(Scan::F1) + number - 1);
}

// The key record of a key without a character.
constexpr KeyRecord ScanKey(Scan scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

// The key record of a key that types the character `code`.
constexpr KeyRecord CodeKey(std::uint8_t code) {
  return {code, 0};
}

}  // namespace console_link
