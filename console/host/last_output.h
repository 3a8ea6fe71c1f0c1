#pragma once

#include <chrono>
#include <string_view>

namespace console::host {

// Writes to a standard stream that may be a terminal that stopped reading: it
// waits at most `stall` for the stream to take more, and once one has stalled,
// writes nothing more, so the end of a run never hangs on its last output.
class LastOutput {
 public:
  explicit LastOutput(std::chrono::milliseconds stall) : stall_(stall) {}
  void Write(int fd, std::string_view bytes);

 private:
  std::chrono::milliseconds stall_;
  bool stalled_ = false;
};

}  // namespace console::host
