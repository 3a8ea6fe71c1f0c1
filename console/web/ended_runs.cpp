/*
 * Queues ends in the order they are added; adding and finding both drop the expired ones first,
 * under the same lock.
 */
#include "console/web/ended_runs.h"

#include "console/web/token.h"

namespace console::web {

void EndedRuns::Add(std::string secret, RunEnd end, Moment now) {
  std::lock_guard held(mutex_);
  Forget(now);
  if (most_ == 0) return;
  if (entries_.size() >= most_) entries_.pop_front();
  entries_.push_back({std::move(secret), std::move(end), now});
}

std::optional<RunEnd> EndedRuns::Find(std::string_view secret, Moment now) {
  std::lock_guard held(mutex_);
  Forget(now);
  std::optional<RunEnd> found;
  for (const Entry& entry : entries_)
    if (SameToken(secret, entry.secret)) found = entry.end;
  return found;
}

// Needs mutex_ held. It stops at the first end still kept, so it relies on ends being added in
// time order.
void EndedRuns::Forget(Moment now) {
  while (!entries_.empty() && now - entries_.front().ended >= keepFor_) entries_.pop_front();
}

}  // namespace console::web
