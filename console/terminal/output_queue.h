#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console_link/system_error.h"

// The output to a terminal that may stop reading. Nothing here waits for the
// terminal: what it does not take at once waits in the queue, and a picture
// shown meanwhile is made only once all before it is gone, so that of the
// pictures shown while the terminal lags only the last is drawn.
namespace console::terminal {

class OutputQueue {
 public:
  // What the terminal takes of the bytes now, without waiting; an error once it is gone.
  using Writer = std::function<console_link::Result<std::size_t>(std::string_view)>;
  // Makes a picture's bytes when it is its turn.
  using Maker = std::function<std::string()>;

  explicit OutputQueue(Writer writer) : writer_(std::move(writer)) {}

  // Bytes that must all reach the terminal, in order.
  void Send(std::string_view bytes);
  // A picture: made and sent at once where nothing waits, else once all that
  // waits has gone, and in place of any picture given meanwhile.
  void SendWhenDrained(Maker make);
  // The picture given to SendWhenDrained is not wanted any more.
  void CancelPicture() { picture_ = nullptr; }
  // Passes on what waits, as far as the terminal takes it now.
  void Flush();
  // For a terminal that stopped reading: drops what waits, and offers `last`
  // once, keeping none of it.
  void GiveUp(std::string_view last);

  bool Backlogged() const { return sent_ < waiting_.size(); }
  // The terminal hung up or failed: nothing more is sent.
  void MarkGone() { gone_ = true; }
  bool Gone() const { return gone_; }

 private:
  Writer writer_;
  std::string waiting_;
  std::size_t sent_ = 0;  // of waiting_, taken by the terminal
  Maker picture_;
  bool gone_ = false;
};

}  // namespace console::terminal
