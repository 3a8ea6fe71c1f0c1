#include "console/window/keys.h"

#include <utility>

#include "console/common/utf8.h"
#include "console_link/pc_keys.h"
#include "font/font.h"

namespace console::window {
namespace {

using console_link::KeyRecord;
using console_link::Scan;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
};

// AltGr types characters: it is reported as the mode key, or on some systems as
// left Ctrl with right Alt. It counts as neither Alt nor Ctrl.
Modifiers HeldModifiers(Uint16 modifiers) {
  bool altGr = (modifiers & KMOD_MODE) || ((modifiers & KMOD_RALT) && (modifiers & KMOD_LCTRL));
  if (altGr) return {};
  return {(modifiers & KMOD_ALT) != 0, (modifiers & KMOD_CTRL) != 0};
}

// The scan code of a key that has no character. The keypad's keys count only
// with Num Lock off; with it on they type digits, which come as text.
std::optional<Scan> ScanOnly(SDL_Scancode scancode, Uint16 modifiers) {
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return Scan::Up;
    case SDL_SCANCODE_DOWN:
      return Scan::Down;
    case SDL_SCANCODE_LEFT:
      return Scan::Left;
    case SDL_SCANCODE_RIGHT:
      return Scan::Right;
    case SDL_SCANCODE_HOME:
      return Scan::Home;
    case SDL_SCANCODE_END:
      return Scan::End;
    case SDL_SCANCODE_PAGEUP:
      return Scan::PgUp;
    case SDL_SCANCODE_PAGEDOWN:
      return Scan::PgDn;
    case SDL_SCANCODE_INSERT:
      return Scan::Ins;
    case SDL_SCANCODE_DELETE:
      return Scan::Del;
    case SDL_SCANCODE_F11:
      return Scan::F11;
    case SDL_SCANCODE_F12:
      return Scan::F12;
    default:
      break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
    return console_link::FunctionKeyScan(1 + (scancode - SDL_SCANCODE_F1));
  if (modifiers & KMOD_NUM) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      return Scan::Up;
    case SDL_SCANCODE_KP_2:
      return Scan::Down;
    case SDL_SCANCODE_KP_4:
      return Scan::Left;
    case SDL_SCANCODE_KP_6:
      return Scan::Right;
    case SDL_SCANCODE_KP_7:
      return Scan::Home;
    case SDL_SCANCODE_KP_1:
      return Scan::End;
    case SDL_SCANCODE_KP_9:
      return Scan::PgUp;
    case SDL_SCANCODE_KP_3:
      return Scan::PgDn;
    case SDL_SCANCODE_KP_0:
      return Scan::Ins;
    case SDL_SCANCODE_KP_PERIOD:
      return Scan::Del;
    default:
      return std::nullopt;
  }
}

// The keys whose character is a control code: no text event comes for them.
std::optional<std::uint8_t> ControlCode(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return console_link::kEnterCode;
    case SDL_SCANCODE_ESCAPE:
      return console_link::kEscCode;
    case SDL_SCANCODE_BACKSPACE:
      return console_link::kBackspaceCode;
    case SDL_SCANCODE_TAB:
      return console_link::kTabCode;
    default:
      return std::nullopt;
  }
}

// The letter the layout puts on the key, 0 for A to 25 for Z.
std::optional<int> Letter(SDL_Keycode keycode) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) return keycode - SDLK_a;
  return std::nullopt;
}

bool IsEnter(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
}

}  // namespace

PressResult KeyTranslator::Press(const KeyEvent& event, KeyPress press) {
  takenLetter_.reset();
  Modifiers held = HeldModifiers(event.modifiers);
  bool altOnly = held.alt && !held.ctrl;
  if (altOnly && (IsEnter(event.scancode) || event.scancode == SDL_SCANCODE_F4)) {
    if (press == KeyPress::Repeat) return {};
    return {std::nullopt,
            IsEnter(event.scancode) ? WindowCommand::ToggleFullscreen : WindowCommand::Close};
  }
  if (auto scan = ScanOnly(event.scancode, event.modifiers)) return {console_link::ScanKey(*scan)};
  if (auto code = ControlCode(event.scancode)) return {console_link::CodeKey(*code)};
  auto letter = Letter(event.keycode);
  if (!letter || held.alt == held.ctrl) return {};
  takenLetter_ = static_cast<char>('a' + *letter);
  if (held.alt) return {console_link::ScanKey(console_link::kLetterScan[*letter])};
  return {console_link::CodeKey(static_cast<std::uint8_t>(*letter + 1))};
}

std::vector<KeyRecord> KeyTranslator::Text(std::string_view utf8) {
  auto taken = std::exchange(takenLetter_, std::nullopt);
  if (taken && utf8.size() == 1 && (utf8[0] | 0x20) == *taken) return {};
  std::vector<KeyRecord> keys;
  for (std::size_t i = 0; i < utf8.size();) {
    auto character = console::common::NextUtf8(utf8, i);
    auto code = character ? font::FromUnicode(*character) : std::nullopt;
    // Code 0 would read as the start of a key without a character.
    if (code && *code != 0) keys.push_back({*code, 0});
  }
  return keys;
}

}  // namespace console::window
