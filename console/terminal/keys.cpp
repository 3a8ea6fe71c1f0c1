/*
 * Decodes terminal input one byte at a time with a state machine that emits a key record as soon
 * as a sequence is complete. Ground handles plain bytes and picks the state for longer sequences;
 * the other states collect bytes and go back to Ground, handing it a byte that cannot continue
 * them. The state lives in the decoder, so a sequence may be split between calls to Feed. Once
 * complete, a sequence goes through lookup functions that return nothing for keys without a
 * record, and those are dropped.
 */
#include "console/terminal/keys.h"

#include <optional>
#include <string_view>

#include "console_link/pc_keys.h"
#include "font/font.h"

namespace console::terminal {
namespace {

using console_link::CodeKey;
using console_link::KeyRecord;
using console_link::Scan;
using console_link::ScanKey;

constexpr unsigned char kEsc = 0x1b;
// Both one-byte introducers lie in the range of UTF-8 continuation bytes, so they count as
// introducers only in Ground, not inside a character.
constexpr unsigned char kCsi8 = 0x9b;
constexpr unsigned char kSs38 = 0x8f;

// Larger parameters mean nothing here: the sequence is malformed.
constexpr std::uint32_t kLargestParameter = 0x10FFFF;

// Modifier bits of a control sequence's modifier parameter, less one.
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;

void Add(std::vector<KeyRecord>& keys, std::optional<KeyRecord> key) {
  if (key) keys.push_back(*key);
}

bool IsLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character with modifiers, as a plain byte, a UTF-8 character, Esc before
// either, or a control sequence reports it.
std::optional<KeyRecord> FromCharacter(char32_t c, unsigned modifiers) {
  bool ctrl = modifiers & kCtrl, alt = modifiers & kAlt, shift = modifiers & kShift;
  switch (c) {
    case '\r':
      return CodeKey(console_link::kEnterCode);
    case '\t':
      return shift ? ScanKey(Scan::ShiftTab) : CodeKey(console_link::kTabCode);
    case kEsc:
      return CodeKey(console_link::kEscCode);
    case 0x7f:
    case '\b':
      return CodeKey(console_link::kBackspaceCode);
    default:
      break;
  }
  // Enter, Tab, Esc and Backspace have returned by now, whatever Ctrl or Alt was held with them.
  if (ctrl && alt) return std::nullopt;
  if (IsLetter(c)) {
    // Setting bit 0x20 makes the letter lower case, so 'C' and 'c' both give index 2, and Ctrl
    // turns that into code 3.
    int index = static_cast<int>((c | 0x20) - 'a');
    if (ctrl) return CodeKey(static_cast<std::uint8_t>(index + 1));
    if (alt) return ScanKey(console_link::kLetterScan[index]);
    // A control sequence may report the unshifted letter with a Shift bit; clearing 0x20 turns 'a'
    // (0x61) into 'A' (0x41).
    if (shift) c &= ~char32_t{0x20};
  } else if (c == ' ') {
    // Ctrl+Space falls through and gives a plain space, as the zero byte does in Ground.
    if (alt) return std::nullopt;
  } else if (ctrl || alt) {
    return std::nullopt;
  }
  // Control codes, surrogates and values past the end of Unicode are refused before the font
  // lookup; a control sequence can carry any of them as a number.
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  auto code = font::FromUnicode(c);
  if (!code || *code == 0) return std::nullopt;
  return CodeKey(*code);
}

// The final byte shared by control sequences and Esc O sequences.
std::optional<KeyRecord> CursorKey(unsigned char final) {
  switch (final) {
    case 'A':
      return ScanKey(Scan::Up);
    case 'B':
      return ScanKey(Scan::Down);
    case 'C':
      return ScanKey(Scan::Right);
    case 'D':
      return ScanKey(Scan::Left);
    case 'H':
      return ScanKey(Scan::Home);
    case 'F':
      return ScanKey(Scan::End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ScanKey(console_link::FunctionKeyScan(final - 'P' + 1));
    default:
      return std::nullopt;
  }
}

// Esc [ N ~, the VT220 editing and function keys.
std::optional<KeyRecord> TildeKey(std::uint32_t number) {
  switch (number) {
    case 1:
    case 7:
      return ScanKey(Scan::Home);
    case 2:
      return ScanKey(Scan::Ins);
    case 3:
      return ScanKey(Scan::Del);
    case 4:
    case 8:
      return ScanKey(Scan::End);
    case 5:
      return ScanKey(Scan::PgUp);
    case 6:
      return ScanKey(Scan::PgDn);
    case 23:
      return ScanKey(Scan::F11);
    case 24:
      return ScanKey(Scan::F12);
    default:
      break;
  }
  // The numbering skips 16, hence the two offsets: 15 is F5 and 17 is F6.
  if (number >= 11 && number <= 15)
    return ScanKey(console_link::FunctionKeyScan(static_cast<int>(number) - 10));
  if (number >= 17 && number <= 21)
    return ScanKey(console_link::FunctionKeyScan(static_cast<int>(number) - 11));
  return std::nullopt;
}

// Esc O and a keypad key in application mode, as the character it stands for.
std::optional<KeyRecord> KeypadKey(unsigned char final) {
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final == 'M') return CodeKey(console_link::kEnterCode);
  if (final == 'X') return CodeKey('=');
  // The 16 finals from 'j' to 'y' match the string position by position: 'p' is 6 past 'j' and
  // gives '0'.
  if (final >= 'j' && final <= 'y') return CodeKey(static_cast<std::uint8_t>(kKeypad[final - 'j']));
  return CursorKey(final);
}

}  // namespace

std::vector<KeyRecord> KeyDecoder::Feed(std::string_view bytes) {
  std::vector<KeyRecord> keys;
  for (char byte : bytes) Step(static_cast<unsigned char>(byte), keys);
  return keys;
}

std::vector<KeyRecord> KeyDecoder::FlushAfterTimeout() {
  std::vector<KeyRecord> keys;
  if (state_ == State::Escape) keys.push_back(CodeKey(console_link::kEscCode));
  // Esc O standing alone was Alt+O; anything else unfinished is dropped.
  if (state_ == State::Ss3 && !eightBit_) keys.push_back(ScanKey(Scan::O));
  // Resetting the state is enough: Ground and StartCsi clear the other fields before they are used
  // again.
  state_ = State::Ground;
  return keys;
}

void KeyDecoder::Step(unsigned char byte, std::vector<KeyRecord>& keys) {
  switch (state_) {
    case State::Ground:
      Ground(byte, keys);
      return;
    case State::Escape:
      Escape(byte, keys);
      return;
    case State::Csi:
      Csi(byte, keys);
      return;
    case State::LinuxFunction:
      // Set before the byte is looked at, because Ground may choose a new state for it. A final
      // byte other than A to E is swallowed with the sequence.
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E')
        keys.push_back(ScanKey(console_link::FunctionKeyScan(byte - 'A' + 1)));
      else if (byte < 0x40 || byte > 0x7e)
        Ground(byte, keys);
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (byte >= 0x40 && byte <= 0x7e)
        Add(keys, KeypadKey(byte));
      else
        Ground(byte, keys);
      return;
    case State::Reply:
      if (byte == kEsc) state_ = State::ReplyEscape;
      return;
    case State::ReplyEscape:
      // Only a backslash right after Esc ends the reply. A further Esc may still be the start of
      // that ending, so it keeps waiting here.
      state_ = byte == '\\' ? State::Ground : byte == kEsc ? State::ReplyEscape : State::Reply;
      return;
    case State::Utf8:
      Utf8(byte, keys);
      return;
  }
}

void KeyDecoder::Ground(unsigned char byte, std::vector<KeyRecord>& keys) {
  // Both flags describe one sequence only, so each fresh start clears them.
  eightBit_ = false;
  altCharacter_ = false;
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == kCsi8) {
    StartCsi();
    eightBit_ = true;
  } else if (byte == kSs38) {
    state_ = State::Ss3;
    eightBit_ = true;
  } else if (byte == 0) {
    keys.push_back(CodeKey(' '));  // Ctrl+Space
  } else if (byte >= 1 && byte <= 26 && byte != '\b' && byte != '\t' && byte != '\r') {
    // Backspace, Tab and Enter share this range but are left to FromCharacter; line feed stays
    // here as Ctrl+J.
    keys.push_back(CodeKey(byte));  // Ctrl+A to Ctrl+Z
  } else if (byte < 0x80) {
    Add(keys, FromCharacter(byte, 0));
  } else if (byte >= 0xc2 && byte <= 0xf4) {
    state_ = State::Utf8;
    // Lead bytes below 0xc2 could only begin overlong forms and those above 0xf4 values past
    // Unicode; such bytes match no branch and are ignored.
    continuations_ = continuationsLeft_ = byte < 0xe0 ? 1 : byte < 0xf0 ? 2 : 3;
    // Keeps the lead byte's payload bits: 5, 4 or 3 of them for 1, 2 or 3 continuations. For 0xC3
    // 0xA9 this leaves 3, and Utf8 then makes 3 * 64 + 0x29 = 0xE9.
    character_ = byte & (0x3f >> continuations_);
  }
}

void KeyDecoder::Escape(unsigned char byte, std::vector<KeyRecord>& keys) {
  state_ = State::Ground;
  switch (byte) {
    case '[':
      StartCsi();
      return;
    case 'O':
      state_ = State::Ss3;
      return;
    case '_':
      state_ = State::Reply;
      return;
    case kEsc:
      // Esc twice: the first is the key, the second may start a sequence.
      keys.push_back(CodeKey(console_link::kEscCode));
      state_ = State::Escape;
      return;
    default:
      break;
  }
  if (byte >= 0xc2 && byte <= 0xf4) {
    Ground(byte, keys);
    // Must follow the call, since Ground clears the flag.
    altCharacter_ = true;
    return;
  }
  // Esc before an ASCII byte means Alt; before a higher byte that starts no character, both are
  // dropped.
  if (byte < 0x80) Add(keys, FromCharacter(byte, kAlt));
}

void KeyDecoder::StartCsi() {
  state_ = State::Csi;
  parameters_.fill(0);
  parameterCount_ = 0;
  malformed_ = false;
  firstCsiByte_ = true;
}

void KeyDecoder::Csi(unsigned char byte, std::vector<KeyRecord>& keys) {
  bool first = firstCsiByte_;
  firstCsiByte_ = false;
  if (first && byte == '[' && !eightBit_) {
    state_ = State::LinuxFunction;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    // The count stays 0 until a digit or semicolon arrives, so an empty first parameter before ";"
    // is counted too.
    if (parameterCount_ == 0) parameterCount_ = 1;
    std::uint32_t& value = parameters_[parameterCount_ - 1];
    value = value * 10 + (byte - '0');
    if (value > kLargestParameter) {
      malformed_ = true;
      // Capping the value keeps the next multiplication by 10 within 32 bits, however many digits
      // follow.
      value = kLargestParameter;
    }
    return;
  }
  if (byte == ';') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    // Past the fourth parameter the count stays put, so later digits still land inside the array
    // while the sequence is read to its end.
    if (parameterCount_ < kMaxParameters)
      ++parameterCount_;
    else
      malformed_ = true;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3f) {
    // Sub-parameters, private markers and intermediate bytes belong to sequences we do not know.
    malformed_ = true;
    return;
  }
  // Comes before the check below, so that an Esc in mid-sequence can start a new one through
  // Ground.
  state_ = State::Ground;
  if (byte < 0x40 || byte > 0x7e) {
    // Not a control sequence after all: it is dropped, and the byte starts afresh.
    Ground(byte, keys);
    return;
  }
  if (malformed_) return;
  auto parameter = [&](std::size_t i, std::uint32_t otherwise) {
    // A missing parameter and an explicit 0 both take the default.
    return i < parameterCount_ && parameters_[i] != 0 ? parameters_[i] : otherwise;
  };
  // The parameter is one more than the modifier bits: 5 means 4, Ctrl; a missing one means no
  // modifiers.
  std::uint32_t modifiers = parameter(1, 1) - 1;
  switch (byte) {
    case '~':
      if (parameter(0, 0) == 27 && parameterCount_ == 3)
        Add(keys, FromCharacter(parameter(2, 0), modifiers));
      else if (parameterCount_ <= 2)
        Add(keys, TildeKey(parameter(0, 0)));
      return;
    case 'u':
      // The character comes first here: "97;5" is Ctrl+A and gives code 1.
      if (parameterCount_ >= 1 && parameterCount_ <= 2 && parameter(0, 0) != 0)
        Add(keys, FromCharacter(parameter(0, 0), modifiers));
      return;
    case 'Z':
      if (parameterCount_ <= 2) keys.push_back(ScanKey(Scan::ShiftTab));
      return;
    default:
      if (parameterCount_ <= 2) Add(keys, CursorKey(byte));
      return;
  }
}

void KeyDecoder::Utf8(unsigned char byte, std::vector<KeyRecord>& keys) {
  if (byte < 0x80 || byte > 0xbf) {
    // A character cut short is dropped; the byte starts afresh.
    state_ = State::Ground;
    Ground(byte, keys);
    return;
  }
  character_ = (character_ << 6) | (byte & 0x3f);
  if (--continuationsLeft_ > 0) return;
  state_ = State::Ground;
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Indexed by the number of continuations: a character of three bytes must be at least 0x800, or
  // fewer bytes would have held it.
  if (character_ < kSmallest[continuations_]) return;  // an overlong form
  Add(keys, FromCharacter(character_, altCharacter_ ? kAlt : 0));
}

}  // namespace console::terminal
