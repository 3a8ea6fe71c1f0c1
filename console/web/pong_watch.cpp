#include "console/web/pong_watch.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace console::web {
namespace {

int WaitingBytes(int socket) {
  int bytes = 0;
  return ::ioctl(socket, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace

bool PongWatch::Heard(bool messageSince) {
  bool answered = pongs_ == pings_;
  // Bytes below the mark now came after the last beat: the beat before read
  // what waited then, or found nothing.
  bool waiting = WaitingBytes(socket_) > 0;
  if (waiting) {
    reading_ = true;
    Mark(1);
  }
  return messageSince || answered || waiting;
}

void PongWatch::Pinged() {
  ++pings_;
  if (!reading_) Mark(kPongSize + 1);
}

void PongWatch::Ponged() {
  pongs_ = std::min(pongs_ + 1, pings_);
  reading_ = false;
  Mark(pongs_ == pings_ ? 1 : kPongSize + 1);
}

// Where the kernel cannot set the mark, each pong wakes the server as any message does.
void PongWatch::Mark(int bytes) {
  if (bytes == mark_) return;
  if (::setsockopt(socket_, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) mark_ = bytes;
}

}  // namespace console::web
