/*
 * Passes bytes on as far as the terminal takes them, and holds back the rest and at most one
 * picture until a later flush.
 */
#include "console/terminal/output_queue.h"

#include <utility>

namespace console::terminal {

void OutputQueue::Send(std::string_view bytes) {
  if (gone_ || bytes.empty()) return;
  waiting_.append(bytes);
  Flush();
}

void OutputQueue::SendWhenDrained(Maker make) {
  if (Backlogged()) {
    picture_ = std::move(make);
    return;
  }
  Send(make());
}

void OutputQueue::Flush() {
  while (Backlogged() && !gone_) {
    auto written = writer_(std::string_view(waiting_).substr(sent_));
    if (!written) gone_ = true;
    if (!written || *written == 0) break;
    sent_ += *written;
  }
  if (Backlogged() && !gone_) return;
  waiting_.clear();
  sent_ = 0;
  // The picture is taken out first, because Send flushes again and would otherwise find it still
  // waiting.
  if (picture_ && !gone_) Send(std::exchange(picture_, nullptr)());
}

void OutputQueue::GiveUp(std::string_view last) {
  waiting_.clear();
  sent_ = 0;
  [[maybe_unused]] auto ignored = writer_(last);
}

}  // namespace console::terminal
