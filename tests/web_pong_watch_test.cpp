#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "console/web/pong_watch.h"

namespace console::web {
namespace {

// A connection on loopback, its server end watched as the server's loop watches it.
class Connection {
 public:
  Connection() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    page_ = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(page_, reinterpret_cast<sockaddr*>(&address), size), 0);
    server_ = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    poll_ = ::epoll_create1(0);
    epoll_event watched{};
    watched.events = EPOLLIN | EPOLLET;
    EXPECT_EQ(::epoll_ctl(poll_, EPOLL_CTL_ADD, server_, &watched), 0);
  }
  ~Connection() {
    ::close(poll_);
    ::close(page_);
    ::close(server_);
  }

  int Server() const { return server_; }
  void Send(int bytes) {
    std::array<char, 16> some{};
    EXPECT_EQ(::send(page_, some.data(), bytes, 0), bytes);
  }
  // Whether the server's end was woken within `ms`.
  bool Woke(int ms) {
    epoll_event event{};
    return ::epoll_wait(poll_, &event, 1, ms) == 1;
  }
  int Read() {
    std::array<char, 64> some{};
    return static_cast<int>(::recv(server_, some.data(), some.size(), MSG_DONTWAIT));
  }

 private:
  int page_ = -1;
  int server_ = -1;
  int poll_ = -1;
};

constexpr int kQuiet = 200;   // ms in which nothing is to wake the server
constexpr int kWakes = 5000;  // ms within which something must

// An owed pong wakes nothing, anything more does, and the next beat takes the
// waiting pong as the answer and has it read at once.
TEST(WebPongWatch, APongWakesNothingAndIsTakenAtTheNextBeat) {
  Connection connection;
  PongWatch pongs(connection.Server());
  EXPECT_TRUE(pongs.Heard(false));
  pongs.Pinged();
  connection.Send(kPongSize);
  EXPECT_FALSE(connection.Woke(kQuiet));

  EXPECT_TRUE(pongs.Heard(false));
  EXPECT_TRUE(connection.Woke(kWakes));
  pongs.Pinged();
  EXPECT_EQ(connection.Read(), kPongSize);
  // That was the answer to the ping before: this one's is owed again.
  pongs.Ponged();
  connection.Send(kPongSize);
  EXPECT_FALSE(connection.Woke(kQuiet));
  connection.Send(1);
  EXPECT_TRUE(connection.Woke(kWakes));
  EXPECT_EQ(connection.Read(), kPongSize + 1);
  pongs.Ponged();

  // With no pong owed, a byte wakes the server as it comes.
  connection.Send(1);
  EXPECT_TRUE(connection.Woke(kWakes));
  EXPECT_EQ(connection.Read(), 1);
}

TEST(WebPongWatch, APageThatAnswersNothingIsNotHeard) {
  Connection connection;
  PongWatch pongs(connection.Server());
  pongs.Pinged();
  pongs.Ponged();
  EXPECT_TRUE(pongs.Heard(false)) << "it answered the last ping";
  pongs.Pinged();
  EXPECT_FALSE(pongs.Heard(false));
  EXPECT_TRUE(pongs.Heard(true)) << "a message of its own is heard";

  // Bytes that start a message, not yet whole, are heard too, and are read at once.
  connection.Send(3);
  EXPECT_FALSE(connection.Woke(kQuiet));
  EXPECT_TRUE(pongs.Heard(false));
  EXPECT_TRUE(connection.Woke(kWakes));
}

}  // namespace
}  // namespace console::web
