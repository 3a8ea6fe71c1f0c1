#pragma once

#include <cstdint>

// Tells whether a page answers the heartbeat's pings without the answers
// waking the server. While a ping's pong is owed, the socket's receive low-water
// mark is one byte above a pong's size: the pong alone wakes nothing, and
// anything else the page sends lifts the waiting bytes over the mark. At the
// next beat a pong that waits is taken as the answer, and the mark is lowered
// so that it is read in the beat's own wake-up, beside every other page's.
namespace console::web {

// A pong from a page: two header bytes and the four of its mask, with no payload.
inline constexpr int kPongSize = 6;

class PongWatch {
 public:
  // `socket` is the connection's, which it does not own.
  explicit PongWatch(int socket) : socket_(socket) {}

  // At a beat, before its ping: whether the page has been heard since the last
  // beat, by its answer to that beat's ping, by any byte waiting unread, or by
  // the message it sent that `messageSince` says. Bytes waiting are read soon after.
  bool Heard(bool messageSince);
  // A ping goes out.
  void Pinged();
  // A pong was read: the answer to the last ping, or to one before it.
  void Ponged();

 private:
  void Mark(int bytes);

  int socket_;
  std::uint64_t pings_ = 0;
  std::uint64_t pongs_ = 0;
  int mark_ = 1;
  bool reading_ = false;  // the mark was lowered for what waits, which is not read yet
};

}  // namespace console::web
