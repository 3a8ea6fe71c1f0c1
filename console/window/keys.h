#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <optional>
#include <string_view>
#include <vector>

#include "console_link/protocol.h"

// Turns the window's key and text events into the key records a PC keyboard
// reports. Characters come from text events, so they follow the user's layout,
// dead keys and AltGr; keys without a character, and the control characters
// for which no text event comes, come from key events.
namespace console::window {

struct KeyEvent {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // where the key sits
  SDL_Keycode keycode = SDLK_UNKNOWN;            // what the layout calls it
  Uint16 modifiers = KMOD_NONE;                  // SDL_Keymod bits
};

enum class KeyPress { First, Repeat };

// What a key press asks of the window, apart from typing.
enum class WindowCommand { None, ToggleFullscreen, Close };

struct PressResult {
  std::optional<console_link::KeyRecord> key;
  WindowCommand command = WindowCommand::None;
  friend bool operator==(const PressResult&, const PressResult&) = default;
};

class KeyTranslator {
 public:
  PressResult Press(const KeyEvent& event, KeyPress press);
  // The records for each character of a text event (UTF-8) that code page 437
  // has. The letter of an Alt or Ctrl+letter press, already reported, is dropped.
  std::vector<console_link::KeyRecord> Text(std::string_view utf8);

 private:
  // The letter of the last press, when it gave Alt or Ctrl+letter: some systems
  // still send it as text.
  std::optional<char> takenLetter_;
};

}  // namespace console::window
