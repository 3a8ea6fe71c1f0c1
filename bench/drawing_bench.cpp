// Drawing straight into a picture: lines, arcs and a row of text, with no
// console in between.
#include <benchmark/benchmark.h>

#include <numbers>
#include <string>

#include "console_link/protocol.h"
#include "services/drawing/painter.h"
#include "services/drawing/text_screen.h"

namespace {

using services::drawing::Colour;
using services::drawing::Painter;
using services::drawing::Point;
using services::drawing::TextScreen;

constexpr double kPi = std::numbers::pi;

struct LineCase {
  Point from;
  Point to;
};

// case 0: a short stroke; 1: corner to corner; 2: both ends far off screen, crossing it.
constexpr LineCase kLines[] = {
    {{20, 30}, {52, 72}},
    {{0, 0}, {319, 199}},
    {{-100000, -60000}, {100000, 60000}},
};

void BM_Line(benchmark::State& state) {
  console_link::Pixels pixels{};
  Painter painter(pixels);
  const LineCase& line = kLines[state.range(0)];
  for (auto _ : state) {
    painter.Line(line.from, line.to, Colour::White);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Line)->ArgName("case")->DenseRange(0, 2);

// whole 0: the lower half of the ellipse, from 9 to 3 o'clock; whole 1: all of it.
void BM_Arc(benchmark::State& state) {
  console_link::Pixels pixels{};
  Painter painter(pixels);
  const int radius = static_cast<int>(state.range(0));
  const bool whole = state.range(1) != 0;
  const double start = whole ? 0 : kPi;
  const double end = 2 * kPi;
  for (auto _ : state) {
    painter.Arc({160, 100}, radius, Colour::White, start, end);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Arc)->ArgNames({"radius", "whole"})->ArgsProduct({{20, 100}, {0, 1}});

// Forty characters from column 1: the row fills exactly.
void BM_PrintRow(benchmark::State& state) {
  console_link::Pixels pixels{};
  TextScreen text(pixels, {.beep = [] {}, .clear = [] {}});
  std::string row;
  for (char c = 'A'; row.size() < 40; c = c == 'Z' ? 'a' : static_cast<char>(c + 1)) row += c;
  for (auto _ : state) {
    text.SetPosition(10, 1);
    text.Print(row);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintRow);

}  // namespace
