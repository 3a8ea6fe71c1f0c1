#include "console/web/heartbeat.h"

#include <vector>

namespace console::web {

Heartbeat::Id Heartbeat::Join(const boost::asio::any_io_executor& executor,
                              std::function<void()> beat) {
  if (!timer_) timer_.emplace(executor);
  Id id = next_++;
  members_.emplace(id, std::move(beat));
  if (!waiting_) Wait();
  return id;
}

// The timer, left running, stops at its next beat if no member is left by then.
void Heartbeat::Leave(Id id) {
  members_.erase(id);
}

void Heartbeat::Wait() {
  waiting_ = true;
  timer_->expires_after(every_);
  // Only a destroyed timer is cancelled: then `this` is gone too.
  timer_->async_wait([this](boost::system::error_code error) {
    if (error) return;
    waiting_ = false;
    if (members_.empty()) return;
    // A beat may end its own member or another: each is looked up as it comes, and
    // called from a copy, which outlives the member leaving.
    std::vector<Id> ids;
    ids.reserve(members_.size());
    for (const auto& [id, beat] : members_) ids.push_back(id);
    for (Id id : ids) {
      auto member = members_.find(id);
      if (member == members_.end()) continue;
      auto beat = member->second;
      beat();
    }
    if (!members_.empty()) Wait();
  });
}

}  // namespace console::web
