#include "console/host/key_queue.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console_link/retry.h"

namespace console::host {
namespace {

constexpr std::size_t kRecordSize = sizeof(console_link::KeyRecord);
// Enough for the whole of a pipe of the usual size in one write.
constexpr std::size_t kWriteKeys = 65536 / kRecordSize;

}  // namespace

void KeyQueue::Add(console_link::KeyRecord key) {
  queue_.push_back(key);
  Publish();
}

bool KeyQueue::AddFromKeyboard(console_link::KeyRecord key) {
  if (Room() == 0) return false;
  Add(key);
  return true;
}

std::size_t KeyQueue::Room() const {
  return queue_.size() < kKeyboardQueue ? kKeyboardQueue - queue_.size() : 0;
}

void KeyQueue::PutBack(std::span<const console_link::KeyRecord> keys) {
  // What the pipe holds comes after `keys`: take it out and queue it again.
  std::vector<console_link::KeyRecord> inPipe;
  console_link::KeyRecord buffer[256];
  ssize_t got;
  while ((got = console_link::RetryOnInterrupt(
              [&] { return ::read(pipeOut_, buffer, sizeof buffer); })) > 0)
    inPipe.insert(inPipe.end(), buffer, buffer + got / kRecordSize);
  queue_.insert(queue_.begin(), inPipe.begin(), inPipe.end());
  queue_.insert(queue_.begin(), keys.begin(), keys.end());
  Publish();
  Flush();
}

void KeyQueue::Flush() {
  if (queue_.empty()) return;
  std::vector<console_link::KeyRecord> records(
      queue_.begin(),
      queue_.begin() + static_cast<std::ptrdiff_t>(std::min(queue_.size(), kWriteKeys)));
  ssize_t wrote = console_link::RetryOnInterrupt(
      [&] { return ::write(pipeIn_, records.data(), records.size() * kRecordSize); });
  if (wrote <= 0) return;
  ++writes_;
  pipeEmpty_ = false;
  // A pipe takes whole records from writes of whole records.
  queue_.erase(queue_.begin(), queue_.begin() + wrote / static_cast<ssize_t>(kRecordSize));
  Publish();
}

std::size_t KeyQueue::Waiting() const {
  int bytes = 0;
  if (!pipeEmpty_ && ::ioctl(pipeOut_, FIONREAD, &bytes) != 0) bytes = 0;
  return static_cast<std::size_t>(bytes) / kRecordSize + queue_.size();
}

void KeyQueue::Publish() {
  held_.store(static_cast<std::uint32_t>(queue_.size()), std::memory_order_release);
}

}  // namespace console::host
