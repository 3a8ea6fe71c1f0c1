// The pieces benchmarks run as a program on the run-time, under a headless
// console in the parent process. Its director lets the program go on at every
// stop at once, and types a space whenever the program waits for a key.
#include <benchmark/benchmark.h>

#include "console/headless/headless.h"
#include "console/host/clock.h"
#include "console/host/director.h"
#include "console/host/host.h"
#include "services/screen.h"
#include "services/system.h"

namespace {

constexpr console_link::KeyRecord kSpaceBar{' ', 57};

class AnsweringDirector : public console::host::Director {
 public:
  console::host::Decision OnStop(const console::host::Stop& stop,
                                 console::host::StoppedProgram& console) override {
    if (stop.kind == console::host::StopKind::Idle && console.KeysWaiting() == 0)
      console.Type(kSpaceBar);
    return {console::host::Next::AnswerNow};
  }
};

}  // namespace

int main(int argc, char** argv) {
  console::host::VirtualClock clock({});
  AnsweringDirector director;
  auto backend = console::headless::MakeHeadlessBackend();
  console::host::Host host(*backend, clock, director, {});
  host.HostThisProcess();

  services::StartProgram();
  services::SetGraphicsMode();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  services::EndProgram();
}
