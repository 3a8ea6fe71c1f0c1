#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The forks of a server with several loops. A host forked while another loop's
// thread holds a lock, such as an allocator's, inherits the lock held and no
// thread to let it go: each fork is made while every other loop's thread waits
// in a handler of its own, between its handlers, where it holds none.
namespace console::web {

class ForkGate {
 public:
  // How long a fork waits for the other loops, as at a stop, before it goes ahead.
  static constexpr std::chrono::seconds kMostWait{2};

  // Calls `fork` on the calling thread, of `mine` among `loops`, while the
  // other loops' threads wait; a call made meanwhile from another loop waits
  // its turn.
  void Alone(boost::asio::io_context& mine, const std::vector<boost::asio::io_context*>& loops,
             const std::function<void()>& fork);

 private:
  void Wait(std::uint64_t round);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool forking_ = false;
  std::uint64_t round_ = 0;  // changes as each fork starts and ends
  std::size_t waiting_ = 0;  // the other threads waiting in this round
};

}  // namespace console::web
