#include "console/headless/headless.h"

#include <vector>

namespace console {
namespace {

// No display at all: the picture lives only in video memory, where snapshots read it.
class Headless : public Backend {
 public:
  bool EnterGraphicsMode() override { return true; }
  void RestoreDisplay() override {}
  void Show(const link::Pixels&) override {}
  void Beep() override {}
  void Wait(std::span<const int> watch, Deadline deadline, Input&) override {
    std::vector<pollfd> fds;
    for (int fd : watch) fds.push_back({fd, POLLIN, 0});
    PollUntil(fds, deadline);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
  return std::make_unique<Headless>();
}

}  // namespace console
