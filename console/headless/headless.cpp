#include "console/headless/headless.h"

#include <vector>

namespace console::headless {
namespace {

// No display at all: the picture lives only in video memory, where snapshots read it.
class Headless : public host::Backend {
 public:
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override {}
  void Show(const console_link::Pixels&) override {}
  void Beep() override {}
  void Wait(std::span<const int> watch, host::Moment deadline, host::Input& input) override {
    std::vector<pollfd> fds;
    for (int fd : watch) fds.push_back({fd, POLLIN, 0});
    console::host::PollUntil(fds, deadline);
    input.watchedReady = console::host::EventsAmongFirst(fds, watch.size());
  }
};

}  // namespace

std::unique_ptr<console::host::Backend> MakeHeadlessBackend() {
  return std::make_unique<Headless>();
}

}  // namespace console::headless
