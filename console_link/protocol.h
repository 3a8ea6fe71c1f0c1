#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// What passes between a program and the console host: shared video memory,
// key records on a pipe, and requests on a socket, each answered by the host.
namespace console_link {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

using Pixels = std::array<std::array<std::uint8_t, kWidth>, kHeight>;

enum class DisplayMode : std::uint8_t { Text = 0, Graphics = 1 };

// Mapped shared by the host and the program. The program bumps `changes`
// after each drawing operation; the host shows the picture when it moves.
// `keysHeld` counts the keys the host holds beyond what the key pipe holds:
// the host lowers it only after writing them to the pipe, so a program that
// reads it as 0 and then finds the pipe empty has every typed key.
struct VideoMemory {
  std::atomic<std::uint32_t> changes;
  std::atomic<DisplayMode> mode;
  std::atomic<std::uint32_t> keysHeld;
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
  Idle,  // the keyboard is empty; value: kIdleForKey or kIdleForKeyOrTick
  End,   // value: exit status; text: the error report, if any; sentence: what it means
  // Before a hand-over: keys read from the pipe but not taken, to be typed
  // again ahead of all others. value: how many; text: their records.
  UnreadKeys,
};

// What an idle program waits for: only a key, or also the next tick because
// it has read the clock since its last key and may be watching the time.
inline constexpr std::uint32_t kIdleForKey = 0;
inline constexpr std::uint32_t kIdleForKeyOrTick = 1;

inline constexpr std::size_t kTextSize = 200;
inline constexpr std::size_t kSentenceSize = 400;

// A program reads the key pipe this many records at a time at most, so that
// what it has not taken fits one UnreadKeys request.
inline constexpr std::size_t kKeyBlock = 64;
static_assert(kKeyBlock * sizeof(KeyRecord) <= kTextSize);

struct RequestMessage {
  Request kind = Request::Attach;
  std::uint32_t value = 0;
  std::int64_t sentAt = 0;  // nanoseconds on the program's CLOCK_MONOTONIC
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

}  // namespace console_link
