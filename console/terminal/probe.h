#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/colours.h"
#include "console/terminal/form.h"

// What the terminal can show, decided from its environment, its size and its
// answers to a few queries.
namespace console::terminal {

// How long to wait for the terminal's answers before assuming plain character cells.
inline constexpr std::chrono::milliseconds kProbeTimeout{200};

enum class Multiplexer { None, Present };

// The form the user asks for. Auto shows exact pixels where the terminal can,
// and otherwise the text form, which stays readable.
enum class FormChoice { Auto, Text, Sextants, HalfBlocks, Sixel, Kitty };

// The choice of that name (auto, text, sextants, halfblocks, sixel, kitty).
std::optional<FormChoice> FormNamed(std::string_view name);

// The environment, read once at start.
struct Environment {
  std::string term;                             // TERM
  std::string colourTerm;                       // COLORTERM
  Multiplexer multiplexer = Multiplexer::None;  // inside tmux or screen
  bool utf8 = true;                             // the locale's character set is UTF-8
  FormChoice form = FormChoice::Auto;
};

// Reads TERM and COLORTERM, and whether a multiplexer sits between us and the terminal.
Environment EnvironmentFrom(const char* term, const char* colourTerm, const char* tmux,
                            const char* screen, bool utf8 = true,
                            FormChoice form = FormChoice::Auto);

// What the terminal answered, in the order it answered.
struct Replies {
  bool fenced = false;  // the device attributes reply came: every earlier query is answered
  bool sixel = false;   // the device attributes list sixel graphics
  bool kitty = false;   // the graphics protocol query was answered before the fence
  std::optional<CellPixels> cell;  // the reported size of one character cell
  std::string keys;                // bytes that answered nothing: keys typed meanwhile
};

// The queries to send. The device attributes query comes last: terminals answer
// it, and in order, so its reply shows that the others have been answered or ignored.
std::string ProbeQueries(const Environment& environment);

Replies ParseReplies(std::string_view bytes);

struct Display {
  Form form = Form::TooSmall;
  WindowSize needed;  // for TooSmall: the least terminal, in cells, for the form
  ColourDepth depth = ColourDepth::Indexed256;
  CellPixels cell;  // the pixel size of one character cell, measured or assumed
  friend bool operator==(const Display&, const Display&) = default;
};

Display ChooseDisplay(const Replies& replies, const Environment& environment, WindowSize size);

}  // namespace console::terminal
