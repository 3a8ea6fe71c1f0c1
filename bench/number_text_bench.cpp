// The number text of a tick count: the seconds since midnight a clock reading
// gives, formatted and printed into the picture.
#include <benchmark/benchmark.h>

#include "console_link/protocol.h"
#include "services/drawing/text_screen.h"
#include "services/numbers/number_text.h"

namespace {

// Tick counts: 1 (exponent form), half past nine in the morning, just before midnight.
constexpr long kTicks[] = {1, 622'662, 1'573'039};

double SecondsOf(long ticks) {
  return static_cast<double>(ticks) * console_link::kTickSeconds;
}

void BM_NumberDigits(benchmark::State& state) {
  const double seconds = SecondsOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(services::numbers::NumberDigits(seconds));
}
BENCHMARK(BM_NumberDigits)->ArgName("ticks")->Arg(kTicks[0])->Arg(kTicks[1])->Arg(kTicks[2]);

void BM_PrintNumberText(benchmark::State& state) {
  console_link::Pixels pixels{};
  services::drawing::TextScreen text(pixels, {.beep = [] {}, .clear = [] {}});
  const double seconds = SecondsOf(state.range(0));
  for (auto _ : state) {
    text.SetPosition(12, 1);
    text.Print(services::numbers::NumberText(seconds));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintNumberText)->ArgName("ticks")->Arg(kTicks[0])->Arg(kTicks[1])->Arg(kTicks[2]);

}  // namespace
