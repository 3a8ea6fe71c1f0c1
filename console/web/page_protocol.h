#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The binary WebSocket messages between the page and the server, each
// starting with a byte that says what it is.
namespace console::web {

// From the server.
enum class PageMessage : std::uint8_t {
  Picture = 1,  // runs of changed rows: first row, row count, the first byte and the byte
                // count of the span of the rows that changed, then that span of each row
  Beep = 2,
  End = 3,          // the run's exit status (one byte), then the sentence in UTF-8
  Text = 4,         // the screen's changed text rows, its cursor, and what to announce
  Watched = 5,      // one byte: 1 while a teacher's page is open, 0 once none is
  Frame = 6,        // several of these messages at once, each after its length: one byte
                    // below 128, else two, big-endian, the first's top bit set
  TextChanges = 7,  // Text, each changed row as the characters it keeps of the row before
                    // at its start and at its end and what is new between them; sent in
                    // place of Text to a page whose WebSocket's query has kAskTextChanges
  // The run's messages for coming back to it, numbered apart from the others.
  Welcome = 16,    // the last key number taken (4 bytes, big-endian), then the run's secret;
                   // the whole picture follows, to be drawn over black
  Taken = 17,      // the last key number taken (4 bytes, big-endian)
  Elsewhere = 18,  // another tab has taken the run over
  Heartbeat = 19,  // sent while nothing else is, so the page can tell a silent server
  // The teacher's page's, each after the run's number (4 bytes, big-endian).
  ClassRun = 32,      // where the run is: a ClassRunState byte, then its place and name in
                      // UTF-8 between a new line; an empty name is not yet known
  ClassPicture = 33,  // the run's picture changes: runs of changed rows, each as its first
                      // row, its row count, then the packed rows
  ClassText = 34,     // the watched run's screen text: its 25 rows in UTF-8 between new lines
};

// The ClassRun message's state byte.
enum class ClassRunState : std::uint8_t { Live = 0, Lost = 1, Ended = 2 };

// From the page.
enum class KeyMessage : std::uint8_t {
  Records = 1,    // key records, two bytes each: character code, scan code
  Text = 2,       // typed text in UTF-8, taken as the characters code page 437 has
  Hello = 16,     // the first message: the secret of the run to come back to, or nothing
  Numbered = 17,  // a key number (4 bytes, big-endian), then a Records or Text message
  Goodbye = 18,   // the tab is going away: end the run unless it comes back at once
  // From the teacher's page, which sends nothing else: the number of the run to
  // show larger (4 bytes, big-endian), 0 for none.
  Watch = 32,
};

// The parameter of the run's WebSocket URL by which a page asks for TextChanges.
// A server that does not know it sends Text, which such a page reads as well.
inline constexpr std::string_view kAskTextChanges = "text=changes";

// Each run's secret, as the page gives it back: 32 hexadecimal digits.
inline constexpr std::size_t kSecretSize = 32;

// Larger messages from the page end its connection.
inline constexpr std::size_t kMaxKeyMessage = 1024;

}  // namespace console::web
