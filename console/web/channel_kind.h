#pragma once

#include <cstdint>

namespace console::web {

// The first byte of each message between a run's host and the web server. The
// kinds are numbered apart from the page's messages, so one is never taken for
// the other.
enum class ChannelMessage : std::uint8_t {
  Picture = 0x11,  // from the run: the whole picture, packed
  Beep = 0x12,     // from the run
  Keys = 0x13,     // from the server: key records, two bytes each (code, scan)
  Failure = 0x14,  // from the run: the sentence about the program's failure, in UTF-8
  Text = 0x15,     // from the run: the screen's text and cursor, when they changed
};

}  // namespace console::web
