#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// What passes between a program and the console host: shared video memory,
// key records on a pipe, and requests on a socket, each answered by the host.
namespace console::link {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

using Pixels = std::array<std::array<std::uint8_t, kWidth>, kHeight>;

enum class DisplayMode : std::uint8_t { Text = 0, Graphics = 1 };

// Mapped shared by the host and the program. The program bumps `changes`
// after each drawing operation; the host shows the picture when it moves.
struct VideoMemory {
  std::atomic<std::uint32_t> changes;
  std::atomic<DisplayMode> mode;
  Pixels pixels;
};

// One key as the keyboard reports it: a character code, or code 0 and the
// scan code for a key without a character.
struct KeyRecord {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(KeyRecord, KeyRecord) = default;
};

enum class Request : std::uint8_t {
  Attach,        // a program starts; text: its file name
  GraphicsMode,  // switch to the 320 x 200 four-colour mode
  ReadClock,     // date and tick count in one reading
  Pause,         // value: ticks to wait
  Beep,
  Idle,  // the keyboard is empty; wait for the next key or tick
  End,   // value: exit status; text: the error report, if any; sentence: what it means
};

inline constexpr std::size_t kTextSize = 200;
inline constexpr std::size_t kSentenceSize = 400;

struct RequestMessage {
  Request kind = Request::Attach;
  std::uint32_t value = 0;
  std::array<char, kTextSize> text{};
  std::array<char, kSentenceSize> sentence{};  // the plain words that go with an error report
};

// A reply's status: done, or the error number the program reports for the failed request.
enum class Status : std::int32_t {
  Done = 0,
  IllegalFunctionCall = 5,  // a request the host cannot carry out here, or a malformed one
};

struct Reply {
  Status status = Status::Done;
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t ticks = 0;
};

// The PC timer: 1193180 / 65536 ticks a second, counted from local midnight.
inline constexpr double kTickSeconds = 65536.0 / 1193180.0;
inline constexpr std::uint32_t kTicksPerDay = 1573040;

// Names the inherited descriptors: "VIDEO,KEYS,CONTROL".
inline constexpr const char* kEnvironmentVariable = "CONSOLE_LINK";

}  // namespace console::link
