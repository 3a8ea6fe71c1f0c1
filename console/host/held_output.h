#pragma once

#include <array>

#include "console/host/capture.h"

// What programs write to their standard output and error while the backend
// owns the terminal: held back in a pipe for each stream, and shown once the
// display is restored.
namespace console::host {

class HeldOutput {
 public:
  HeldOutput() = default;
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Makes the pipes. A stream whose pipe cannot be made is not held back.
  void Open();
  // In the program's process: its standard streams into the pipes, and no other end kept.
  void ConnectProgram();
  // In the host, once the program runs: only the ends the host reads stay open.
  void CloseProgramEnds();
  // The ends the host reads, -1 for a stream not held back or closed.
  std::array<int, 2> ReadEnds() const { return {output_.readEnd, errors_.readEnd}; }
  // Takes what came through the pipes since the last time.
  void Take();

  const Capture& Output() const { return output_.captured; }
  const Capture& Errors() const { return errors_.captured; }

 private:
  struct HeldStream {
    int readEnd = -1;
    int writeEnd = -1;
    Capture captured;
  };

  HeldStream output_;
  HeldStream errors_;
};

}  // namespace console::host
