// The whole title screen as the launcher draws it, on the run-time. The
// console answers its two pauses at once and presses the space bar as soon as
// the prompt waits. The time reported leaves out the three requests to the
// console (the counter console_time shows them), so it is the drawing of the
// title and its prompt into video memory; one round trip is measured beside it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "launcher/steps.h"
#include "request_time.h"
#include "services/screen.h"

namespace {

using Seconds = std::chrono::duration<double>;

void BM_TitleScreen(benchmark::State& state) {
  Seconds inConsole{0};
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    auto requestsBefore = bench::TimeInRequests();
    launcher::ShowTitleScreen();
    Seconds wall = std::chrono::steady_clock::now() - started;
    Seconds requests = bench::TimeInRequests() - requestsBefore;
    inConsole += requests;
    state.SetIterationTime((wall - requests).count());
  }
  state.counters["console_time"] =
      benchmark::Counter(inConsole.count(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TitleScreen)->UseManualTime();

// A pause of no ticks: one request to the console and its answer.
void BM_ConsoleRoundTrip(benchmark::State& state) {
  for (auto _ : state) services::Pause(0);
}
BENCHMARK(BM_ConsoleRoundTrip);

}  // namespace
