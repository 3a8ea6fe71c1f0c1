#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "services/screen/geometry.h"

// The display, keyboard and pause operations a program calls. A failing
// operation shows the error report and ends the program; none returns an error.
namespace services::screen {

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
void Print(std::string_view text);
// Print, then end the line.
void PrintLine(std::string_view text);

// A key string: empty, one character code, or code 0 and a scan code. Never waits.
std::string PollKey();
// Shows the prompt, "? " and reads one typed line, ended by Enter.
std::string InputLine(std::string_view prompt);

// 0 to 86400 seconds, else error 5. Reads no keys.
void Pause(double seconds, Where where = Where::current());

}  // namespace services::screen
