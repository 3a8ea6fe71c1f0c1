#include "console/web/waiting_list.h"

#include <algorithm>

namespace console::web {
namespace {

// Descriptors kept for each run (its WebSocket and its channel), the listener, the log and the
// lock.
constexpr std::size_t kReservedDescriptors = 32;
constexpr std::size_t kMostWaiting = 1024;
constexpr std::size_t kFewestWaiting = 8;
// One address may hold a quarter of the waiting room: a class behind one
// router still gets in while one machine floods.
constexpr std::size_t kShareOfOneAddress = 4;

// Runs waiting for their page may hold half the server's places, and those of
// one address a quarter of that.
constexpr int kShareOfWaitingRuns = 2;

}  // namespace

WaitingLimits WaitingRunLimitsFor(int maxRuns) {
  std::size_t total = std::max(maxRuns / kShareOfWaitingRuns, 1);
  return {total, std::max<std::size_t>(total / kShareOfOneAddress, 1)};
}

WaitingLimits WaitingLimitsFor(std::size_t descriptors) {
  std::size_t spare = descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 0;
  // Half of what is spare, so the runs' connections, which are let in, find room too.
  std::size_t total = std::clamp(spare / 2, kFewestWaiting, kMostWaiting);
  return {total, std::max<std::size_t>(total / kShareOfOneAddress, 2)};
}

void WaitingList::SetLimits(WaitingLimits limits) {
  std::lock_guard held(mutex_);
  limits_ = limits;
}

std::size_t WaitingList::size() const {
  std::lock_guard held(mutex_);
  return entries_.size();
}

WaitingList::Id WaitingList::Add(const std::string& address, std::function<void()> drop) {
  std::function<void()> dropped;
  Id id;
  {
    std::lock_guard held(mutex_);
    std::size_t& fromAddress = perAddress_[address];
    if (fromAddress >= limits_.perAddress) {
      auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.address == address; });
      if (oldest != entries_.end()) dropped = Take(oldest);
    } else if (entries_.size() >= limits_.total && !entries_.empty()) {
      dropped = Take(entries_.begin());
    }
    id = next_++;
    entries_.push_back({id, address, std::move(drop)});
    byId_[id] = std::prev(entries_.end());
    ++perAddress_[address];
  }
  if (dropped) dropped();
  return id;
}

void WaitingList::Remove(Id id) {
  std::lock_guard held(mutex_);
  RemoveHeld(id);
}

void WaitingList::RemoveHeld(Id id) {
  auto found = byId_.find(id);
  if (found == byId_.end()) return;
  auto entry = found->second;
  byId_.erase(found);
  auto count = perAddress_.find(entry->address);
  if (--count->second == 0) perAddress_.erase(count);
  entries_.erase(entry);
}

bool WaitingList::DropOldest() {
  std::function<void()> dropped;
  {
    std::lock_guard held(mutex_);
    if (entries_.empty()) return false;
    dropped = Take(entries_.begin());
  }
  if (dropped) dropped();
  return true;
}

// Takes the entry off the list; its drop is for the caller to call once the lock is let go.
std::function<void()> WaitingList::Take(std::list<Entry>::iterator entry) {
  std::function<void()> drop = std::move(entry->drop);
  RemoveHeld(entry->id);
  return drop;
}

}  // namespace console::web
