#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// One timer for all of a server's open pages: each beat calls every member's
// beat at once, so that a class of idle pages wakes the server once a beat,
// not once a page. It stops at the first beat that finds no member.
namespace console::web {

class Heartbeat {
 public:
  using Id = std::uint64_t;

  explicit Heartbeat(std::chrono::steady_clock::duration every) : every_(every) {}

  Id Join(const boost::asio::any_io_executor& executor, std::function<void()> beat);
  void Leave(Id id);

 private:
  void Wait();

  std::chrono::steady_clock::duration every_;
  std::optional<boost::asio::steady_timer> timer_;
  std::map<Id, std::function<void()>> members_;
  Id next_ = 1;
  bool waiting_ = false;
};

}  // namespace console::web
