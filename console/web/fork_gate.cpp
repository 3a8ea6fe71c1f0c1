#include "console/web/fork_gate.h"

#include <boost/asio/post.hpp>

namespace console::web {

void ForkGate::Alone(boost::asio::io_context& mine,
                     const std::vector<boost::asio::io_context*>& loops,
                     const std::function<void()>& fork) {
  if (loops.size() < 2) return fork();
  std::unique_lock held(mutex_);
  // Another loop's fork goes first: this thread waits for it as the others do.
  while (forking_) {
    ++waiting_;
    changed_.notify_all();
    auto round = round_;
    changed_.wait(held, [&] { return round_ != round; });
  }
  forking_ = true;
  auto round = ++round_;
  waiting_ = 0;
  for (boost::asio::io_context* loop : loops)
    if (loop != &mine) boost::asio::post(*loop, [this, round] { Wait(round); });
  changed_.wait_for(held, kMostWait, [&] { return waiting_ + 1 >= loops.size(); });
  fork();
  forking_ = false;
  ++round_;
  changed_.notify_all();
}

// A round already over is not waited for.
void ForkGate::Wait(std::uint64_t round) {
  std::unique_lock held(mutex_);
  if (round_ != round) return;
  ++waiting_;
  changed_.notify_all();
  changed_.wait(held, [&] { return round_ != round; });
}

}  // namespace console::web
