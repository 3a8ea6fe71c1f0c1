#include "console/host/capture.h"

#include <algorithm>

namespace console::host {

void Capture::Add(std::string_view bytes) {
  std::size_t toHead = std::min(bytes.size(), kKeep - head_.size());
  head_.append(bytes.substr(0, toHead));
  bytes.remove_prefix(toHead);
  if (bytes.empty()) return;
  tail_.append(bytes);
  // Cut back only once it is twice as long as kept, so each byte is moved at most once.
  if (tail_.size() > 2 * kKeep) {
    std::size_t cut = tail_.size() - kKeep;
    tail_.erase(0, cut);
    cut_ += cut;
  }
}

std::uint64_t Capture::LeftOut() const {
  return cut_ + (tail_.size() > kKeep ? tail_.size() - kKeep : 0);
}

std::string Capture::Text() const {
  std::string_view tail = tail_;
  if (tail.size() > kKeep) tail.remove_prefix(tail.size() - kKeep);
  std::string text = head_;
  if (std::uint64_t leftOut = LeftOut())
    text += "\n[console: " + std::to_string(leftOut) + " bytes of output left out here]\n";
  text += tail;
  return text;
}

}  // namespace console::host
