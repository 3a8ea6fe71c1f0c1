#pragma once

#include <string>
#include <string_view>

#include "services/drawing/text_screen.h"

namespace services::drawing {

// Prompted line input: shows the prompt and "? ", then takes keys one at a
// time, echoing and editing the line under a block cursor until Enter.
class LineInput {
 public:
  static constexpr std::size_t kMaxLength = 255;

  explicit LineInput(TextScreen& text) : text_(text) {}

  void Begin(std::string_view prompt);
  // Takes one key string (one character, or code 0 and a scan code).
  // True once Enter has ended the line.
  bool Take(std::string_view key);

  const std::string& line() const { return line_; }

 private:
  void EraseLast();

  TextScreen& text_;
  std::string line_;
};

}  // namespace services::drawing
