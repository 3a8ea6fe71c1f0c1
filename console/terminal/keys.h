#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console_link/protocol.h"

// Turns the bytes a terminal sends for key presses into key records as the PC
// keyboard reports them. It is fed bytes and told when time has passed; it never
// waits. Sequences it does not know are dropped whole, however they are cut.
namespace console::terminal {

// How long an Esc may stand alone before it counts as the Esc key itself.
inline constexpr std::chrono::milliseconds kEscapeTimeout{50};

class KeyDecoder {
 public:
  // The keys that `bytes` completes; the start of a longer sequence is held back.
  std::vector<console_link::KeyRecord> Feed(std::string_view bytes);
  // True while bytes are held back, waiting for what follows.
  bool Holding() const { return state_ != State::Ground; }
  // Called once kEscapeTimeout has passed without more bytes: decodes what is
  // held back as it stands, so a lone Esc becomes the Esc key.
  std::vector<console_link::KeyRecord> FlushAfterTimeout();

 private:
  enum class State {
    Ground,
    Escape,         // after Esc
    Csi,            // a control sequence: Esc [ or the 8-bit 0x9B
    LinuxFunction,  // Esc [ [, the Linux console's F1 to F5
    Ss3,            // Esc O or the 8-bit 0x8F: one final byte follows
    Reply,          // a terminal's reply, Esc _ ... Esc \, which is no key
    ReplyEscape,    // an Esc inside a reply
    Utf8,           // inside a multi-byte character
  };
  static constexpr std::size_t kMaxParameters = 4;

  void Step(unsigned char byte, std::vector<console_link::KeyRecord>& keys);
  void Ground(unsigned char byte, std::vector<console_link::KeyRecord>& keys);
  void Escape(unsigned char byte, std::vector<console_link::KeyRecord>& keys);
  void Csi(unsigned char byte, std::vector<console_link::KeyRecord>& keys);
  void Utf8(unsigned char byte, std::vector<console_link::KeyRecord>& keys);
  void StartCsi();

  State state_ = State::Ground;
  bool eightBit_ = false;  // the sequence began with an 8-bit introducer
  // The control sequence so far.
  std::array<std::uint32_t, kMaxParameters> parameters_{};
  std::size_t parameterCount_ = 0;
  bool malformed_ = false;  // private marker, intermediates, sub-parameters or overflow
  bool firstCsiByte_ = false;
  // The character so far.
  char32_t character_ = 0;
  int continuationsLeft_ = 0;
  int continuations_ = 0;
  bool altCharacter_ = false;  // Esc came before it
};

}  // namespace console::terminal
