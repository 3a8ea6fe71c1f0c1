#include "console/terminal/keys.h"

#include <termkey.h>

#include <optional>

#include "font/font.h"
#include "link/pc_keys.h"

namespace console::terminal {
namespace {

using link::CodeKey;
using link::KeyRecord;
using link::Scan;
using link::ScanKey;

constexpr char kEsc = '\x1b';

std::optional<KeyRecord> FromKeySym(TermKeySym sym, int modifiers) {
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
      return CodeKey(link::kBackspaceCode);
    case TERMKEY_SYM_TAB:
      if (modifiers & TERMKEY_KEYMOD_SHIFT) return ScanKey(Scan::ShiftTab);
      return CodeKey(link::kTabCode);
    case TERMKEY_SYM_ENTER:
      return CodeKey(link::kEnterCode);
    case TERMKEY_SYM_ESCAPE:
      return CodeKey(link::kEscCode);
    case TERMKEY_SYM_SPACE:
      return CodeKey(link::kSpaceCode);
    case TERMKEY_SYM_UP:
      return ScanKey(Scan::Up);
    case TERMKEY_SYM_DOWN:
      return ScanKey(Scan::Down);
    case TERMKEY_SYM_LEFT:
      return ScanKey(Scan::Left);
    case TERMKEY_SYM_RIGHT:
      return ScanKey(Scan::Right);
    // Find and Select are where VT220-style keyboards put Home and End.
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
      return ScanKey(Scan::Home);
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
      return ScanKey(Scan::End);
    case TERMKEY_SYM_PAGEUP:
      return ScanKey(Scan::PgUp);
    case TERMKEY_SYM_PAGEDOWN:
      return ScanKey(Scan::PgDn);
    case TERMKEY_SYM_INSERT:
      return ScanKey(Scan::Ins);
    case TERMKEY_SYM_DELETE:
      return ScanKey(Scan::Del);
    default:
      return std::nullopt;
  }
}

std::optional<KeyRecord> FromFunctionKey(int number) {
  if (number < 1 || number > 12) return std::nullopt;
  return ScanKey(link::FunctionKeyScan(number));
}

std::optional<KeyRecord> FromCharacter(long codepoint, int modifiers) {
  bool letter = (codepoint >= 'a' && codepoint <= 'z') || (codepoint >= 'A' && codepoint <= 'Z');
  int index = letter ? static_cast<int>((codepoint | 0x20) - 'a') : -1;
  int ctrlAlt = modifiers & (TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT);
  if (ctrlAlt == TERMKEY_KEYMOD_CTRL) {
    if (letter) return CodeKey(static_cast<std::uint8_t>(index + 1));
    if (codepoint == ' ') return CodeKey(link::kSpaceCode);
    return std::nullopt;
  }
  if (ctrlAlt == TERMKEY_KEYMOD_ALT) {
    if (letter) return ScanKey(link::kLetterScan[index]);
    return std::nullopt;
  }
  if (ctrlAlt != 0 || codepoint < 0) return std::nullopt;
  auto code = font::FromUnicode(static_cast<char32_t>(codepoint));
  if (!code) return std::nullopt;
  return CodeKey(*code);
}

std::optional<KeyRecord> ToKeyRecord(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return FromCharacter(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_KEYSYM:
      return FromKeySym(key.code.sym, key.modifiers);
    case TERMKEY_TYPE_FUNCTION:
      return FromFunctionKey(key.code.number);
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyDecoder::KeyDecoder(const std::string& term)
    : termkey_(termkey_new_abstract(term.empty() ? "dumb" : term.c_str(),
                                    TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP)) {
  if (termkey_) termkey_set_canonflags(termkey_, TERMKEY_CANON_DELBS);
}

KeyDecoder::~KeyDecoder() {
  if (termkey_) termkey_destroy(termkey_);
}

void KeyDecoder::PushAndCollect(std::string_view bytes, std::vector<KeyRecord>& keys) {
  // The decoder takes only what its buffer has room for: the rest goes in
  // once the keys decoded so far are out.
  while (termkey_ && !bytes.empty()) {
    std::size_t taken = termkey_push_bytes(termkey_, bytes.data(), bytes.size());
    if (taken == 0 || taken > bytes.size()) break;
    bytes.remove_prefix(taken);
    Collect(keys);
  }
  Collect(keys);
}

void KeyDecoder::Collect(std::vector<KeyRecord>& keys) {
  if (!termkey_) return;
  TermKeyKey key;
  TermKeyResult result;
  while ((result = termkey_getkey(termkey_, &key)) == TERMKEY_RES_KEY) {
    if (auto record = ToKeyRecord(key)) keys.push_back(*record);
  }
  partial_ = result == TERMKEY_RES_AGAIN;
}

std::vector<KeyRecord> KeyDecoder::Feed(std::string_view bytes) {
  std::string keyBytes;
  if (escapeHeld_) {
    escapeHeld_ = false;
    if (!bytes.empty() && bytes.front() == '_') {
      reply_ = Reply::Inside;
      bytes.remove_prefix(1);
    } else {
      keyBytes.push_back(kEsc);
    }
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char byte = bytes[i];
    switch (reply_) {
      case Reply::Inside:
        if (byte == kEsc) reply_ = Reply::InsideAfterEsc;
        continue;
      case Reply::InsideAfterEsc:
        reply_ = byte == '\\' ? Reply::None : byte == kEsc ? Reply::InsideAfterEsc : Reply::Inside;
        continue;
      case Reply::None:
        break;
    }
    if (byte != kEsc) {
      keyBytes.push_back(byte);
    } else if (i + 1 == bytes.size()) {
      escapeHeld_ = true;
    } else if (bytes[i + 1] == '_') {
      reply_ = Reply::Inside;
      ++i;
    } else {
      keyBytes.push_back(byte);
    }
  }
  std::vector<KeyRecord> keys;
  PushAndCollect(keyBytes, keys);
  return keys;
}

bool KeyDecoder::Holding() const {
  return escapeHeld_ || partial_ || reply_ != Reply::None;
}

std::vector<KeyRecord> KeyDecoder::FlushAfterTimeout() {
  // An unfinished reply is dropped; an Esc on its own is a key.
  reply_ = Reply::None;
  std::vector<KeyRecord> keys;
  if (escapeHeld_) {
    escapeHeld_ = false;
    PushAndCollect(std::string_view(&kEsc, 1), keys);
  }
  Collect(keys);
  if (!termkey_) return keys;
  TermKeyKey key;
  while (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY) {
    if (auto record = ToKeyRecord(key)) keys.push_back(*record);
  }
  partial_ = false;
  return keys;
}

}  // namespace console::terminal
