#pragma once

#include <cstdint>

namespace console::web {

// The first byte of each message between a run's host and the web server. The
// kinds are numbered apart from the page's messages, so one is never taken for
// the other.
enum class ChannelMessage : std::uint8_t {
  Picture = 0x11,  // from the run: the whole picture, packed
  Beep = 0x12,     // from the run
  // From the server: the page's key message number, four bytes, most
  // significant first, then key records, two bytes each (code, scan).
  Keys = 0x13,
  Failure = 0x14,  // from the run: the sentence about the program's failure, in UTF-8
  Text = 0x15,     // from the run: the screen's text and cursor, when they changed
  // From the server: the run's secret and the last key number taken, which the
  // host keeps for a server that takes the run back; from the host, to that server.
  Kept = 0x16,
  End = 0x17,  // from the server: the run is to end, as the channel closes
};

}  // namespace console::web
