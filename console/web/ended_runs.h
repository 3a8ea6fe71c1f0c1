#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "console/web/end_message.h"

// The runs that have ended, by their secrets, for as long as a page may come
// back: a page whose connection was cut while its run ended is told how it
// ended, rather than given a new run at the title. Used from any thread.
namespace console::web {

struct RunEnd {
  EndReason reason;
  int status;
  std::string failure;  // the program's sentence about its failure, where it gave one
};

class EndedRuns {
 public:
  using Moment = std::chrono::steady_clock::time_point;

  // Enough for many classes' runs, however many a flood has ended, in a few kilobytes.
  static constexpr std::size_t kMostKept = 1024;

  // Each end is kept for `keepFor`; past `most` ends, the oldest goes first.
  explicit EndedRuns(std::chrono::milliseconds keepFor, std::size_t most = kMostKept)
      : keepFor_(keepFor), most_(most) {}

  void Add(std::string secret, RunEnd end, Moment now);
  // The end of the run with `secret`, while it is kept. Every secret kept is
  // compared, in constant time, so the time taken says nothing of which came close.
  std::optional<RunEnd> Find(std::string_view secret, Moment now);

 private:
  struct Entry {
    std::string secret;
    RunEnd end;
    Moment ended;
  };

  void Forget(Moment now);

  std::mutex mutex_;
  std::chrono::milliseconds keepFor_;
  std::size_t most_;
  std::deque<Entry> entries_;  // oldest first
};

}  // namespace console::web
