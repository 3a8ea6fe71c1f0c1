/*
 * Runs a thread that sleeps until armed, polls the given descriptors together with the read end of
 * a wake pipe, and calls back once when one is ready or the deadline passes. The mutex guards the
 * armed, polling and stop flags and the descriptor list, but is released while the thread polls.
 * Disarm and the destructor therefore write to the pipe to end a poll early.
 */
#include "console/window/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "console_link/retry.h"

namespace console::window {
namespace {

// Polls until something in `fds` is ready or `deadline` passes; the wake pipe
// is the last entry. True when a watched descriptor, not the wake pipe, is
// ready, or the deadline has passed.
bool PollWatched(std::vector<pollfd>& fds, host::Moment deadline) {
  int ready = console_link::RetryOnInterrupt([&] { return host::PollUntil(fds, deadline); });
  if (ready <= 0) return true;
  pollfd& wake = fds.back();
  if (wake.revents & POLLIN) {
    char bytes[16];
    // Empties the pipe so that old bytes don't end the next poll; the loop ends only because the
    // pipe is non-blocking.
    while (::read(wake.fd, bytes, sizeof bytes) > 0) {
    }
  }
  for (std::size_t i = 0; i + 1 < fds.size(); ++i)
    if (fds[i].revents != 0) return true;
  return false;
}

}  // namespace

console_link::Result<std::unique_ptr<DescriptorWatch>> DescriptorWatch::Start(
    std::function<void()> onReadable) {
  std::unique_ptr<DescriptorWatch> watch(new DescriptorWatch(std::move(onReadable)));
  if (::pipe2(watch->wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    return console_link::SystemError::Last("pipe2");
  try {
    watch->thread_ = std::thread([raw = watch.get()] { raw->Run(); });
  } catch (const std::system_error& error) {
    return console_link::SystemError{"pthread_create", error.code().value()};
  }
  return watch;
}

DescriptorWatch::~DescriptorWatch() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    Wake();
    // Joining comes before the closes below, so the thread never polls a closed pipe.
    thread_.join();
  }
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

// A poll already running keeps its own copies of the old descriptors and deadline, so disarm
// before arming again.
void DescriptorWatch::Arm(std::span<const int> fds, host::Moment deadline) {
  {
    std::lock_guard lock(mutex_);
    fds_.assign(fds.begin(), fds.end());
    deadline_ = deadline;
    armed_ = true;
  }
  changed_.notify_all();
}

void DescriptorWatch::Disarm() {
  std::unique_lock lock(mutex_);
  armed_ = false;
  if (!polling_) return;
  Wake();
  changed_.wait(lock, [this] { return !polling_; });
}

void DescriptorWatch::Wake() {
  char byte = 0;
  // A full pipe may refuse the byte, which does no harm: it is already readable.
  [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
}

void DescriptorWatch::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return armed_ || stop_; });
    if (stop_) return;
    std::vector<pollfd> fds;
    for (int fd : fds_) fds.push_back({fd, POLLIN, 0});
    fds.push_back({wake_[0], POLLIN, 0});
    host::Moment deadline = deadline_;
    polling_ = true;
    lock.unlock();
    bool ready = PollWatched(fds, deadline);
    lock.lock();
    polling_ = false;
    // A wake byte left from an earlier arming only sends it round again.
    if (ready && armed_) {
      armed_ = false;
      // Runs with the mutex held, so Disarm cannot return midway through it; the callback must not
      // call Arm or Disarm.
      onReadable_();
    }
    changed_.notify_all();
  }
}

}  // namespace console::window
