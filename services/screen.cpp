/*
 * Carries out drawing, text, key and pause calls on the one shared Runtime. Drawing and printing
 * change the picture in memory first and then call Changed, which raises the counter the host
 * watches; setting the mode and pausing go out as requests whose reply status is checked. A
 * refused request or an argument found out of range ends in Fail, which does not return, so the
 * code after such a check can rely on it.
 */
#include "services/screen.h"

#include <numbers>

#include "services/drawing/line_input.h"
#include "services/errors/error_numbers.h"
#include "services/numbers/pause_ticks.h"
#include "services/runtime.h"

namespace services {
namespace {

Runtime& Run() {
  return Runtime::Get();
}

void ClearAndHome() {
  Run().painter().Clear();
  Run().text().Home();
  Run().Changed();
}

// Ends the program with the host's error number when the request failed.
void Check(const console_link::Reply& reply, Where where,
           services::errors::FailedStep step = services::errors::FailedStep::Operation) {
  if (reply.status != console_link::Status::Done)
    Run().Fail(services::errors::ErrorNumber(static_cast<int>(reply.status)), where, step);
}

}  // namespace

void SetGraphicsMode(Where where) {
  Check(Run().Call(console_link::Request::GraphicsMode), where,
        services::errors::FailedStep::GraphicsMode);
  // Reached only once the host has accepted the mode, since Check ends the program otherwise.
  ClearAndHome();
}

void ClearScreen() {
  ClearAndHome();
}

void Line(drawing::Point from, drawing::Point to, drawing::Colour colour) {
  Run().painter().Line(from, to, colour);
  Run().Changed();
}

void LineFromPen(drawing::Point to, drawing::Colour colour) {
  Run().painter().LineFromPen(to, colour);
  Run().Changed();
}

void FilledBox(drawing::Point corner, drawing::Point opposite, drawing::Colour colour) {
  Run().painter().FilledBox(corner, opposite, colour);
  Run().Changed();
}

void Arc(drawing::Point centre, int radius, drawing::Colour colour, double startAngle,
         double endAngle, Where where) {
  constexpr double kFullTurn = 2 * std::numbers::pi;
  // A NaN angle compares false and so is refused; 0 and a full turn are both accepted.
  auto valid = [](double angle) { return angle >= 0 && angle <= kFullTurn; };
  if (!valid(startAngle) || !valid(endAngle) || radius < 0)
    Run().Fail(services::errors::kBadArgument, where);
  Run().painter().Arc(centre, radius, colour, startAngle, endAngle);
  Run().Changed();
}

void SetTextPosition(int row, int column, Where where) {
  if (!Run().text().SetPosition(row, column)) Run().Fail(services::errors::kBadArgument, where);
}

void Print(std::string_view text) {
  Run().text().Print(text);
  Run().Changed();
}

void PrintLine(std::string_view text) {
  Run().text().Print(text);
  Run().text().EndOfLine();
  Run().Changed();
}

std::string PollKey() {
  return Run().PollKey();
}

std::string InputLine(std::string_view prompt) {
  drawing::LineInput input(Run().text());
  input.Begin(prompt);
  Run().Changed();
  for (;;) {
    std::string key = Run().PollKey();
    // An empty key means none has come yet; the next PollKey then waits in the host, so this loop
    // does not spin.
    if (key.empty()) continue;
    bool ended = input.Take(key);
    // Comes before the test for the end, so what the last key changed is announced too.
    Run().Changed();
    if (ended) return input.line();
  }
}

void Pause(double seconds, Where where) {
  auto ticks = numbers::PauseTicks(seconds);
  if (!ticks) Run().Fail(services::errors::kBadArgument, where);
  // Half a second is about 9.1 ticks, so 9 are sent.
  Check(Run().Call(console_link::Request::Pause, *ticks), where);
}

}  // namespace services
