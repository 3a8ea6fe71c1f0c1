#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a program writes to one of its standard streams while the backend owns
// the terminal, shown once the display is restored. However much it writes,
// only the first and the last kKeep bytes are kept.
namespace console::host {

class Capture {
 public:
  static constexpr std::size_t kKeep = 64 * 1024;

  void Add(std::string_view bytes);
  // The bytes kept, with a line between the first and the last saying how many were left out.
  std::string Text() const;
  std::uint64_t LeftOut() const;

 private:
  std::string head_;
  std::string tail_;  // the last bytes, up to twice kKeep before it is cut back
  std::uint64_t cut_ = 0;
};

}  // namespace console::host
