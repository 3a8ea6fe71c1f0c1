/*
 * Plays SDL key and text events through a KeyTranslator and compares the PC key records and window
 * commands that come out. A printable key arrives as two events, a press and then its text, and
 * must give one record, so the translator has to decide which of the two yields it. Each table row
 * is a short run of events, played in order by Translate, with the results it must give.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/window/keys.h"

namespace console::window {
namespace {

using console_link::KeyRecord;

// One event as the window receives it: a key press (first or repeated) or a text event.
struct Event {
  // Repeat is a press sent again while the key is held; it matters for Alt+Enter, which must
  // toggle just once.
  enum class Kind { Press, Repeat, Text } kind;
  KeyEvent key;
  std::string text;
};

// The modifiers are those held at the moment of the press; the text stays empty, since SDL sends
// it as an event of its own.
Event Press(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE) {
  return {Event::Kind::Press, {scancode, keycode, modifiers}, {}};
}
Event Repeat(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE) {
  return {Event::Kind::Repeat, {scancode, keycode, modifiers}, {}};
}
// Carries no key and no modifiers, so whether a text belongs to the press before it must be worked
// out from what the translator remembers.
Event Text(std::string utf8) {
  return {Event::Kind::Text, {}, std::move(utf8)};
}

// A printable key as SDL reports it: the press, then its text.
std::vector<Event> Typed(SDL_Scancode scancode, SDL_Keycode keycode, std::string text,
                         Uint16 modifiers = KMOD_NONE) {
  // The modifiers go with the press alone.
  return {Press(scancode, keycode, modifiers), Text(std::move(text))};
}

// Keys and commands are gathered in separate lists, so the order within each is checked but not
// the order between them.
struct Outcome {
  std::vector<KeyRecord> keys;
  std::vector<WindowCommand> commands;
};

// One translator serves all the events of a case, because a press can change what the next text
// gives: after Alt+Q the text "q" is swallowed. A new one for each case keeps such state from
// leaking into the next.
Outcome Translate(const std::vector<Event>& events) {
  KeyTranslator translator;
  Outcome outcome;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::Text) {
      // One text can give several records or none: "a", the euro sign and "b" give two, as code
      // page 437 has no euro sign.
      for (KeyRecord key : translator.Text(event.text)) outcome.keys.push_back(key);
      continue;
    }
    PressResult result = translator.Press(
        event.key, event.kind == Event::Kind::Repeat ? KeyPress::Repeat : KeyPress::First);
    // A press may give neither key nor command: a plain letter waits for its text, and a modifier
    // alone gives nothing.
    if (result.key) outcome.keys.push_back(*result.key);
    if (result.command != WindowCommand::None) outcome.commands.push_back(result.command);
  }
  return outcome;
}

// Ctrl and Alt with a letter go by the keycode, not the key's place: the key at Q that types "a"
// gives 1 with Ctrl and {0, 30} with Alt. Only the letter's own text is swallowed after them, so
// an e acute that follows still gives 130. Right Alt counts as AltGr when the mode key or left
// Ctrl is down with it, and then the text "@" counts; by itself it is a plain Alt.
TEST(WindowKeys, EventsGiveThePcKeyRecords) {
  // One of the two forms in which AltGr arrives; the other is left Ctrl together with right Alt.
  constexpr Uint16 kAltGr = KMOD_MODE;
  struct Case {
    const char* label;
    // Text is UTF-8: C3 A9 is e acute, 130 in code page 437. A lead byte without its follower is
    // skipped but the "(" after it is kept, and the overlong C0 AF must not turn into a slash.
    std::vector<Event> events;
    // The character comes first, with 0 after it; a key without a character has 0 first and its
    // code second, so Up is {0, 72}. Keypad 8 gives that from its press without Num Lock, and '8'
    // from its text with it.
    std::vector<KeyRecord> keys;
    // Empty by default, so a row that leaves it out also checks that no command was given.
    std::vector<WindowCommand> commands = {};
  } cases[] = {
      {"letter", Typed(SDL_SCANCODE_A, SDLK_a, "a"), {{'a', 0}}},
      {"shifted letter", Typed(SDL_SCANCODE_A, SDLK_a, "A", KMOD_LSHIFT), {{'A', 0}}},
      {"space", Typed(SDL_SCANCODE_SPACE, SDLK_SPACE, " "), {{' ', 0}}},
      {"e acute in code page 437", Typed(SDL_SCANCODE_E, SDLK_e, "\xC3\xA9"), {{130, 0}}},
      {"u umlaut in code page 437", {Text("\xC3\xBC")}, {{129, 0}}},
      {"dead key, then its letter",
       {Press(SDL_SCANCODE_APOSTROPHE, SDLK_UNKNOWN), Press(SDL_SCANCODE_E, SDLK_e),
        Text("\xC3\xA9")},
       {{130, 0}}},
      {"AltGr as the mode key", Typed(SDL_SCANCODE_Q, SDLK_q, "@", KMOD_RALT | kAltGr), {{'@', 0}}},
      {"AltGr as Ctrl with right Alt",
       Typed(SDL_SCANCODE_Q, SDLK_q, "@", KMOD_LCTRL | KMOD_RALT),
       {{'@', 0}}},
      {"characters code page 437 lacks are dropped",
       {Text("a\xE2\x82\xAC"
             "b")},
       {{'a', 0}, {'b', 0}}},
      {"a text event of several characters", {Text("\xC3\xA4x")}, {{132, 0}, {'x', 0}}},
      {"broken UTF-8 is skipped", {Text("\xC3(")}, {{'(', 0}}},
      {"an overlong slash is skipped", {Text("\xC0\xAFx")}, {{'x', 0}}},
      {"Up", {Press(SDL_SCANCODE_UP, SDLK_UP)}, {{0, 72}}},
      {"Down", {Press(SDL_SCANCODE_DOWN, SDLK_DOWN)}, {{0, 80}}},
      {"Left", {Press(SDL_SCANCODE_LEFT, SDLK_LEFT)}, {{0, 75}}},
      {"Right", {Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, {{0, 77}}},
      {"Home", {Press(SDL_SCANCODE_HOME, SDLK_HOME)}, {{0, 71}}},
      {"End", {Press(SDL_SCANCODE_END, SDLK_END)}, {{0, 79}}},
      {"PgUp", {Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP)}, {{0, 73}}},
      {"PgDn", {Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)}, {{0, 81}}},
      {"Ins", {Press(SDL_SCANCODE_INSERT, SDLK_INSERT)}, {{0, 82}}},
      {"Del", {Press(SDL_SCANCODE_DELETE, SDLK_DELETE)}, {{0, 83}}},
      {"F1", {Press(SDL_SCANCODE_F1, SDLK_F1)}, {{0, 59}}},
      {"F10", {Press(SDL_SCANCODE_F10, SDLK_F10)}, {{0, 68}}},
      {"F11", {Press(SDL_SCANCODE_F11, SDLK_F11)}, {{0, 133}}},
      {"F12", {Press(SDL_SCANCODE_F12, SDLK_F12)}, {{0, 134}}},
      {"shifted arrow", {Press(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LSHIFT)}, {{0, 75}}},
      {"keypad 8 without Num Lock is Up", {Press(SDL_SCANCODE_KP_8, SDLK_KP_8)}, {{0, 72}}},
      {"keypad point without Num Lock is Del",
       {Press(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD)},
       {{0, 83}}},
      {"keypad 8 with Num Lock types 8",
       Typed(SDL_SCANCODE_KP_8, SDLK_KP_8, "8", KMOD_NUM),
       {{'8', 0}}},
      {"Enter", {Press(SDL_SCANCODE_RETURN, SDLK_RETURN)}, {{13, 0}}},
      {"keypad Enter", {Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM)}, {{13, 0}}},
      {"Esc", {Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, {{27, 0}}},
      {"Backspace", {Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, {{8, 0}}},
      {"Tab", {Press(SDL_SCANCODE_TAB, SDLK_TAB)}, {{9, 0}}},
      {"Ctrl+A", {Press(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL)}, {{1, 0}}},
      {"Ctrl+Z", {Press(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL)}, {{26, 0}}},
      {"Ctrl+letter follows the layout", {Press(SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL)}, {{1, 0}}},
      {"Alt+Q", Typed(SDL_SCANCODE_Q, SDLK_q, "q", KMOD_LALT), {{0, 16}}},
      {"Shift+Alt+Q", Typed(SDL_SCANCODE_Q, SDLK_q, "Q", KMOD_LALT | KMOD_LSHIFT), {{0, 16}}},
      {"Alt+M", Typed(SDL_SCANCODE_M, SDLK_m, "m", KMOD_LALT), {{0, 50}}},
      {"Alt+A follows the layout", {Press(SDL_SCANCODE_Q, SDLK_a, KMOD_LALT)}, {{0, 30}}},
      {"right Alt without AltGr is Alt", Typed(SDL_SCANCODE_X, SDLK_x, "x", KMOD_RALT), {{0, 45}}},
      {"Alt+letter takes its own text only",
       {Press(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), Press(SDL_SCANCODE_B, SDLK_b), Text("b")},
       {{0, 16}, {'b', 0}}},
      {"Alt+letter leaves other text alone",
       {Press(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), Text("\xC3\xA9")},
       {{0, 16}, {130, 0}}},
      {"Ctrl+letter leaves other text alone",
       {Press(SDL_SCANCODE_B, SDLK_b, KMOD_LCTRL), Text("\xC3\xA9")},
       {{2, 0}, {130, 0}}},
      {"modifier keys alone",
       {Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Press(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)},
       {}},
      {"held letter repeats",
       {Press(SDL_SCANCODE_A, SDLK_a), Text("a"), Repeat(SDL_SCANCODE_A, SDLK_a), Text("a")},
       {{'a', 0}, {'a', 0}}},
      {"held arrow repeats",
       {Press(SDL_SCANCODE_UP, SDLK_UP), Repeat(SDL_SCANCODE_UP, SDLK_UP)},
       {{0, 72}, {0, 72}}},
      {"Alt+Enter",
       {Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)},
       {},
       {WindowCommand::ToggleFullscreen}},
      {"Alt+keypad Enter",
       {Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT)},
       {},
       {WindowCommand::ToggleFullscreen}},
      {"held Alt+Enter toggles once",
       {Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
        Repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)},
       {},
       {WindowCommand::ToggleFullscreen}},
      {"Alt+F4", {Press(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT)}, {}, {WindowCommand::Close}},
      {"F4", {Press(SDL_SCANCODE_F4, SDLK_F4)}, {{0, 62}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome outcome = Translate(c.events);
    // Whole lists are compared, so a key reported twice, once by its press and once by its text,
    // fails here.
    EXPECT_EQ(outcome.keys, c.keys);
    EXPECT_EQ(outcome.commands, c.commands);
  }
}

}  // namespace
}  // namespace console::window
