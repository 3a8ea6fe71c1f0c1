#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "console/host/poll_until.h"
#include "console_link/system_error.h"

// Watches descriptors and a deadline on a thread of its own while the window's
// thread sleeps in SDL's event wait, which can do neither itself. When one
// becomes readable or the deadline passes it calls `onReadable` once, from its
// thread; the window passes a function that pushes an SDL event to wake the wait.
namespace console::window {

class DescriptorWatch {
 public:
  // Starts the thread; fails when it or its wake pipe cannot be made.
  static console_link::Result<std::unique_ptr<DescriptorWatch>> Start(
      std::function<void()> onReadable);
  DescriptorWatch(const DescriptorWatch&) = delete;
  DescriptorWatch& operator=(const DescriptorWatch&) = delete;
  ~DescriptorWatch();

  // Starts watching `fds`: the next time one is readable (or fails), or once
  // `deadline` has passed, `onReadable` runs once.
  void Arm(std::span<const int> fds, host::Moment deadline = console::host::kNever);
  // Stops watching. After it returns, `onReadable` is not called for this arming.
  void Disarm();

 private:
  explicit DescriptorWatch(std::function<void()> onReadable) : onReadable_(std::move(onReadable)) {}
  void Run();
  void Wake();

  std::function<void()> onReadable_;
  int wake_[2] = {-1, -1};  // a byte here ends the thread's poll early
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> fds_;
  host::Moment deadline_ = host::kNever;
  bool armed_ = false;
  bool polling_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace console::window
