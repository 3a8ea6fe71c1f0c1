/*
 * Tests a DescriptorWatch on the read end of a pipe: once armed, it calls back when the descriptor
 * is ready or the deadline passes, once for each arming. The callback counts its calls under a
 * mutex, and the tests wait for that count or read it after disarming.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "console/window/watch.h"

namespace console::window {
namespace {

using namespace std::chrono_literals;

class WindowWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
    auto started = DescriptorWatch::Start([this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      called_.notify_all();
    });
    ASSERT_TRUE(started);
    watch_ = std::move(*started);
  }
  void TearDown() override {
    // The watch goes first, so it is no longer there when the descriptors it was given are closed.
    watch_.reset();
    for (int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }

  void MakeReadable() { ASSERT_EQ(::write(pipe_[1], "x", 1), 1); }
  void CloseWriteEnd() {
    ::close(pipe_[1]);
    // Marks the end as closed, so TearDown does not close the number a second time.
    pipe_[1] = -1;
  }
  // Waits, at most a long while, until the callback has run `count` times in all.
  bool CalledTimes(int count) {
    std::unique_lock lock(mutex_);
    // Gives false after ten seconds, so a missing call fails the test and does not hang it.
    return called_.wait_for(lock, 10s, [&] { return calls_ >= count; });
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  int pipe_[2] = {-1, -1};
  std::unique_ptr<DescriptorWatch> watch_;
  std::mutex mutex_;
  std::condition_variable called_;
  int calls_ = 0;
};

TEST_F(WindowWatch, ReadableDescriptorCallsOncePerArming) {
  int watched[] = {pipe_[0]};
  watch_->Arm(watched);
  MakeReadable();
  ASSERT_TRUE(CalledTimes(1));
  // The pipe stays readable: still one call until armed again.
  watch_->Disarm();
  EXPECT_EQ(Calls(), 1);
  watch_->Arm(watched);
  ASSERT_TRUE(CalledTimes(2));
  watch_->Disarm();
  EXPECT_EQ(Calls(), 2);
}

TEST_F(WindowWatch, DisarmedBeforeAnythingHappensNeverCalls) {
  int watched[] = {pipe_[0]};
  for (int round = 0; round < 3; ++round) {
    watch_->Arm(watched);
    watch_->Disarm();
  }
  MakeReadable();
  // The pipe is readable by now but not in the empty list, so still no call may come.
  watch_->Arm(std::span<const int>{});
  watch_->Disarm();
  EXPECT_EQ(Calls(), 0);
}

TEST_F(WindowWatch, APassedDeadlineCallsOnceAndAFarOneNever) {
  int watched[] = {pipe_[0]};
  // Nothing is written to the pipe, which leaves the deadline as the one cause for a call.
  watch_->Arm(watched, std::chrono::steady_clock::now() + 20ms);
  ASSERT_TRUE(CalledTimes(1));
  watch_->Disarm();
  watch_->Arm(watched, std::chrono::steady_clock::now() + 1h);
  watch_->Disarm();
  EXPECT_EQ(Calls(), 1);
}

TEST_F(WindowWatch, ClosedPeerCounts) {
  int watched[] = {pipe_[0]};
  watch_->Arm(watched);
  // No byte was written: the hang-up alone must wake the watch.
  CloseWriteEnd();
  EXPECT_TRUE(CalledTimes(1));
  watch_->Disarm();
}

}  // namespace
}  // namespace console::window
