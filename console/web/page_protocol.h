#pragma once

#include <cstddef>
#include <cstdint>

// The binary WebSocket messages between the page and the server, each
// starting with a byte that says what it is.
namespace console::web {

// From the server.
enum class PageMessage : std::uint8_t {
  Picture = 1,  // runs of changed rows: first row, row count, then the packed rows
  Beep = 2,
  End = 3,   // the run's exit status (one byte), then the sentence in UTF-8
  Text = 4,  // the screen's changed text rows, its cursor, and what to announce
};

// From the page.
enum class KeyMessage : std::uint8_t {
  Records = 1,  // key records, two bytes each: character code, scan code
  Text = 2,     // typed text in UTF-8, taken as the characters code page 437 has
};

// Larger messages from the page end its connection.
inline constexpr std::size_t kMaxKeyMessage = 1024;

}  // namespace console::web
