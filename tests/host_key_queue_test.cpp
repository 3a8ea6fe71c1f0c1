#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "console/host/key_queue.h"

namespace console::host {
namespace {

class KeyQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
    queue_.emplace(pipe_[1], pipe_[0], held_);
  }
  void TearDown() override {
    for (int fd : pipe_) ::close(fd);
  }
  // The program's side: takes up to `count` keys out of the pipe.
  std::vector<console_link::KeyRecord> Take(std::size_t count) {
    std::vector<console_link::KeyRecord> keys(count);
    ssize_t got = ::read(pipe_[0], keys.data(), count * sizeof(console_link::KeyRecord));
    keys.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(console_link::KeyRecord) : 0);
    return keys;
  }
  static console_link::KeyRecord Key(std::size_t i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
  }

  int pipe_[2] = {-1, -1};
  std::atomic<std::uint32_t> held_{0};
  std::optional<console::host::KeyQueue> queue_;
};

TEST_F(KeyQueueTest, ScriptKeysBeyondThePipeWaitInOrderAndTheProgramIsToldOfThem) {
  constexpr std::size_t kTyped = 100000;
  for (std::size_t i = 0; i < kTyped; ++i) queue_->Add(Key(i));
  queue_->Flush();
  EXPECT_EQ(queue_->Waiting(), kTyped);
  EXPECT_GT(held_.load(), 0u) << "the pipe cannot hold them all";
  std::size_t next = 0;
  while (next < kTyped) {
    auto keys = Take(4096);
    if (keys.empty()) {
      ASSERT_GT(held_.load(), 0u) << "an empty pipe with nothing held ends the keys at " << next;
      queue_->Flush();
      continue;
    }
    for (console_link::KeyRecord key : keys) ASSERT_EQ(key, Key(next++));
  }
  EXPECT_EQ(held_.load(), 0u);
  EXPECT_EQ(queue_->Waiting(), 0u);
}

// An idle program has read the pipe empty since its last idle stop was answered: a key
// that went in after that answer still counts, or the program would wait for the next.
TEST_F(KeyQueueTest, KeysThatWentInSinceTheLastIdleAnswerAreCounted) {
  queue_->Add(Key(1));
  queue_->Flush();
  queue_->ProgramIdles();
  EXPECT_EQ(queue_->Waiting(), 1u) << "before any answer, the pipe is asked";
  queue_->IdleAnswered();
  ASSERT_EQ(Take(1).size(), 1u);
  queue_->ProgramIdles();
  EXPECT_EQ(queue_->Waiting(), 0u);
  queue_->IdleAnswered();
  queue_->Add(Key(2));
  queue_->Flush();
  queue_->ProgramIdles();
  EXPECT_EQ(queue_->Waiting(), 1u);
}

TEST_F(KeyQueueTest, AKeyboardFillsThePipeAndTheQueueThenItsKeysAreDropped) {
  std::size_t accepted = 0;
  while (queue_->AddFromKeyboard(Key(accepted))) {
    ++accepted;
    queue_->Flush();
  }
  EXPECT_EQ(queue_->Room(), 0u);
  EXPECT_EQ(accepted, queue_->Waiting());
  EXPECT_GT(accepted, KeyQueue::kKeyboardQueue);
  // Beyond the full pipe the queue holds exactly its capacity, not a key more or less.
  EXPECT_EQ(held_.load(), KeyQueue::kKeyboardQueue);
  EXPECT_EQ(KeyQueue::kKeyboardQueue, 4096u);
  // Taking keys makes room again, once a page of the pipe is free, and the
  // kept keys come out in order.
  auto first = Take(4096);
  queue_->Flush();
  EXPECT_GT(queue_->Room(), 0u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], Key(i));
}

TEST_F(KeyQueueTest, KeysPutBackComeBeforeThoseInThePipeAndTheQueue) {
  for (std::size_t i = 10; i < 50000; ++i) queue_->Add(Key(i));
  queue_->Flush();
  std::vector<console_link::KeyRecord> unread;
  for (std::size_t i = 0; i < 10; ++i) unread.push_back(Key(i));
  queue_->PutBack(unread);
  std::size_t next = 0;
  while (next < 50000) {
    auto keys = Take(4096);
    if (keys.empty()) queue_->Flush();
    for (console_link::KeyRecord key : keys) ASSERT_EQ(key, Key(next++));
  }
}

}  // namespace
}  // namespace console::host
