#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <thread>
#include <vector>

#include "console/web/fork_gate.h"

namespace console::web {
namespace {

// Loops that fork at once, from two of them, while every loop keeps running
// handlers: no other loop's handler runs during a fork, and none waits for ever.
TEST(WebForkGate, EachForkRunsWhileTheOtherLoopsWait) {
  constexpr int kLoops = 4;
  constexpr int kForks = 200;
  std::vector<std::unique_ptr<boost::asio::io_context>> owned;
  std::vector<boost::asio::io_context*> loops;
  for (int made = 0; made < kLoops; ++made) {
    owned.push_back(std::make_unique<boost::asio::io_context>(1));
    loops.push_back(owned.back().get());
  }
  ForkGate gate;
  std::atomic<int> busy = 0;  // handlers other than forks running now
  std::atomic<int> overlaps = 0;
  std::atomic<int> forks = 0;
  std::atomic<bool> done = false;
  std::function<void(boost::asio::io_context*)> work = [&](boost::asio::io_context* loop) {
    if (done) return;
    ++busy;
    std::this_thread::yield();
    --busy;
    boost::asio::post(*loop, [&work, loop] { work(loop); });
  };
  auto forker = [&](int index) {
    for (int made = 0; made < kForks / 2; ++made)
      boost::asio::post(*loops[index], [&, index] {
        gate.Alone(*loops[index], loops, [&] {
          if (busy != 0) ++overlaps;
          ++forks;
        });
      });
  };
  for (auto* loop : loops) boost::asio::post(*loop, [&work, loop] { work(loop); });
  forker(0);
  forker(1);
  std::vector<std::jthread> threads;
  for (auto* loop : loops)
    threads.emplace_back([loop] {
      auto busyGuard = boost::asio::make_work_guard(*loop);
      loop->run();
    });
  while (forks < kForks) std::this_thread::yield();
  done = true;
  for (auto* loop : loops) loop->stop();
  threads.clear();
  EXPECT_EQ(overlaps, 0);
}

}  // namespace
}  // namespace console::web
