#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

// The connections not yet let in (no token shown, no first message on their
// WebSocket yet), in the order they came. They are capped in all and per
// address, so that idle or slow connections cannot take every descriptor: the
// oldest makes room. The runs waiting for their page to come back are held in
// a list of their own, by the same rules. Each list may be used from any
// thread; a `drop` is called outside its lock, on the thread that made room.
namespace console::web {

struct WaitingLimits {
  std::size_t total;
  std::size_t perAddress;
};

// Limits that leave room, within `descriptors`, for the runs and the server's own files.
WaitingLimits WaitingLimitsFor(std::size_t descriptors);
// Limits on the runs waiting for their page, for a server of at most `maxRuns` runs.
WaitingLimits WaitingRunLimitsFor(int maxRuns);

class WaitingList {
 public:
  using Id = std::uint64_t;

  explicit WaitingList(WaitingLimits limits) : limits_(limits) {}

  void SetLimits(WaitingLimits limits);

  // Adds a connection from `address`. Where that goes past a limit, the
  // oldest connection from the same address, else the oldest of all, is
  // taken off the list first and its `drop` called.
  Id Add(const std::string& address, std::function<void()> drop);
  // Takes a connection off the list, once it is let in or has closed; an id
  // no longer listed, or 0, is ignored.
  void Remove(Id id);
  // Drops the oldest connection, as when the descriptors run out; false when none waits.
  bool DropOldest();
  std::size_t size() const;

 private:
  struct Entry {
    Id id;
    std::string address;
    std::function<void()> drop;
  };

  std::function<void()> Take(std::list<Entry>::iterator entry);
  void RemoveHeld(Id id);

  mutable std::mutex mutex_;
  WaitingLimits limits_;
  std::list<Entry> entries_;  // oldest first
  std::map<Id, std::list<Entry>::iterator> byId_;
  std::map<std::string, std::size_t> perAddress_;
  Id next_ = 1;  // no connection is 0, the id of one never listed
};

}  // namespace console::web
