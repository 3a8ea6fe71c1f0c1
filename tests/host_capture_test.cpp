/*
 * Writes output of known length into a capture, in pieces of various sizes, and checks that the
 * text comes back whole up to twice kKeep. Beyond that, a note with the number of missing bytes
 * must stand between the two ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/host/capture.h"

namespace console::host {
namespace {

constexpr std::size_t kKeep = Capture::kKeep;

TEST(ConsoleCapture, KeepsTheFirstAndTheLastBytesAndSaysHowManyWereLeftOut) {
  struct Case {
    const char* label;
    std::size_t total;
    std::size_t chunk;  // written in pieces of this size
  };
  const Case cases[] = {
      {"little", 10, 3},
      {"exactly the first part", kKeep, kKeep},
      {"both parts, nothing left out", 2 * kKeep, 1000},
      {"one byte too many", 2 * kKeep + 1, 7},
      {"far too much, in small pieces", 10 * kKeep + 12345, 4096},
      {"far too much, at once", 10 * kKeep + 12345, 10 * kKeep + 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each byte says where it stands, so a byte out of place shows.
    std::string written;
    // The letters repeat after 23 bytes, so a shift by any other distance than a multiple of 23
    // changes the text.
    for (std::size_t i = 0; i < c.total; ++i) written.push_back(static_cast<char>('a' + i % 23));
    console::host::Capture capture;
    // substr clips the last piece: 10 bytes in threes go in as 3, 3, 3 and 1.
    for (std::size_t at = 0; at < c.total; at += c.chunk)
      capture.Add(std::string_view(written).substr(at, c.chunk));
    std::size_t leftOut = c.total > 2 * kKeep ? c.total - 2 * kKeep : 0;
    EXPECT_EQ(capture.LeftOut(), leftOut);
    if (leftOut == 0) {
      EXPECT_EQ(capture.Text(), written);
      continue;
    }
    std::string note =
        "\n[console: " + std::to_string(leftOut) + " bytes of output left out here]\n";
    EXPECT_EQ(capture.Text(), written.substr(0, kKeep) + note + written.substr(c.total - kKeep));
  }
}

}  // namespace
}  // namespace console::host
