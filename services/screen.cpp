#include "services/screen.h"

#include <numbers>

#include "services/runtime.h"
#include "services/screen/line_input.h"
#include "services/screen/pause_ticks.h"
#include "services/system/error_numbers.h"

namespace services::screen {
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
void Check(const link::Reply& reply, Where where,
           system::FailedStep step = system::FailedStep::Operation) {
  if (reply.status != link::Status::Done)
    Run().Fail(system::ErrorNumber(static_cast<int>(reply.status)), where, step);
}

}  // namespace

void SetGraphicsMode(Where where) {
  Check(Run().Call(link::Request::GraphicsMode), where, system::FailedStep::GraphicsMode);
  ClearAndHome();
}

void ClearScreen() {
  ClearAndHome();
}

void Line(Point from, Point to, Colour colour) {
  Run().painter().Line(from, to, colour);
  Run().Changed();
}

void LineFromPen(Point to, Colour colour) {
  Run().painter().LineFromPen(to, colour);
  Run().Changed();
}

void FilledBox(Point corner, Point opposite, Colour colour) {
  Run().painter().FilledBox(corner, opposite, colour);
  Run().Changed();
}

void Arc(Point centre, int radius, Colour colour, double startAngle, double endAngle, Where where) {
  constexpr double kFullTurn = 2 * std::numbers::pi;
  auto valid = [](double angle) { return angle >= 0 && angle <= kFullTurn; };
  if (!valid(startAngle) || !valid(endAngle) || radius < 0) Run().Fail(system::kBadArgument, where);
  Run().painter().Arc(centre, radius, colour, startAngle, endAngle);
  Run().Changed();
}

void SetTextPosition(int row, int column, Where where) {
  if (!Run().text().SetPosition(row, column)) Run().Fail(system::kBadArgument, where);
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
  LineInput input(Run().text());
  input.Begin(prompt);
  Run().Changed();
  for (;;) {
    std::string key = Run().PollKey();
    if (key.empty()) continue;
    bool ended = input.Take(key);
    Run().Changed();
    if (ended) return input.line();
  }
}

void Pause(double seconds, Where where) {
  auto ticks = PauseTicks(seconds);
  if (!ticks) Run().Fail(system::kBadArgument, where);
  Check(Run().Call(link::Request::Pause, *ticks), where);
}

}  // namespace services::screen
