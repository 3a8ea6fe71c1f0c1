#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "services/drawing/geometry.h"

// The display, keyboard and pause operations a program calls. A failing
// operation shows the error report and ends the program; none returns an error.
//
// The screen is 320 x 200 pixels: x from 0 at the left to 319, y from 0 at the
// top to 199; drawing off the screen is clipped. Text stands in 25 rows of 40
// cells of 8 x 8 pixels, row 1 at the top and column 1 at the left, always in
// colour 3 on colour 0. Texts are bytes of code page 437, one byte one glyph,
// never UTF-8: "Caf\x82" shows "Café", while the UTF-8 bytes of "Café" show
// "Caf├⌐". Codes 7, 9, 10, 11, 12, 13 and 28 to 31 act instead of showing a
// glyph: beep, tab, new line, home, clear, new line, cursor right, left, up, down.
namespace services {

// The points and colours of the drawing calls.
using drawing::Colour;
using drawing::Point;

// The place of a call, for the error report.
using Where = std::source_location;

// Switches to the 320 x 200 four-colour mode and clears it; error 5 without such a display.
void SetGraphicsMode(Where where = Where::current());
void ClearScreen();

void Line(Point from, Point to, Colour colour);
void LineFromPen(Point to, Colour colour);
void FilledBox(Point corner, Point opposite, Colour colour);
// Angles in radians, 0 to 2 pi, counter-clockwise from 3 o'clock; error 5 outside.
void Arc(Point centre, int radius, Colour colour, double startAngle, double endAngle,
         Where where = Where::current());

// Row 1 to 25, column 1 to 40; error 5 outside.
void SetTextPosition(int row, int column, Where where = Where::current());
// A text that does not fit on the rest of the row but has at most 40 characters
// starts on a new row; a longer one wraps after column 40.
void Print(std::string_view text);
// Print, then end the line.
void PrintLine(std::string_view text);

// A key string: empty when no key waits, one character code (code page 437:
// Enter 13, Backspace 8, Esc 27, Tab 9, Ctrl+letter 1 to 26), or code 0 and a
// scan code for a key without a character (console_link::Scan in
// console_link/pc_keys.h: arrows, Home, End, PgUp, PgDn, Ins, Del, F1 to F12,
// Alt+letter).
//
// Waiting for a key is polling in a loop: the first poll of an empty keyboard
// returns at once, so draining the keys typed ahead never waits, and each poll
// after it waits for the console until a key comes. A program that has read
// the clock (ReadClock) since its last key is also answered, with no key, at
// the next tick, about 18.2 times a second, so it can watch the time. The loop
// costs no CPU.
std::string PollKey();
// Shows the prompt, "? " and reads one typed line, ended by Enter.
std::string InputLine(std::string_view prompt);

// 0 to 86400 seconds, else error 5. Reads no keys.
void Pause(double seconds, Where where = Where::current());

}  // namespace services
