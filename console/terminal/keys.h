#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"

struct TermKey;

// Turns the bytes a terminal sends for key presses into key records as the PC
// keyboard reports them. It is fed bytes and told when time has passed; it never waits.
namespace console::terminal {

// How long an Esc may stand alone before it counts as the Esc key itself.
inline constexpr std::chrono::milliseconds kEscapeTimeout{50};

class KeyDecoder {
 public:
  // `term` names the terminal type, whose own key sequences are known besides the common ones.
  explicit KeyDecoder(const std::string& term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // The keys that `bytes` completes; the start of a longer sequence is held back.
  std::vector<link::KeyRecord> Feed(std::string_view bytes);
  // True while bytes are held back, waiting for what follows.
  bool Holding() const;
  // Called once kEscapeTimeout has passed without more bytes: decodes what is
  // held back as it stands, so a lone Esc becomes the Esc key.
  std::vector<link::KeyRecord> FlushAfterTimeout();

 private:
  // Terminal replies to graphics queries (Esc _ ... Esc \) are not keys.
  enum class Reply { None, Inside, InsideAfterEsc };

  void PushAndCollect(std::string_view bytes, std::vector<link::KeyRecord>& keys);
  void Collect(std::vector<link::KeyRecord>& keys);

  TermKey* termkey_;
  Reply reply_ = Reply::None;
  bool escapeHeld_ = false;  // an Esc ended the last bytes: a reply may be starting
  bool partial_ = false;     // the decoder holds the start of a sequence
};

}  // namespace console::terminal
