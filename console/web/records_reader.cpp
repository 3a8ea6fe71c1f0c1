#include "console/web/records_reader.h"

#include <boost/asio/post.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace console::web {

struct RecordsReader::Shared {
  struct Job {
    records::Filter filter;
    boost::asio::any_io_executor executor;
    std::function<void(Csv)> done;
  };

  explicit Shared(RecordsQuery given, std::size_t most) : query(std::move(given)), waiting(most) {}

  const RecordsQuery query;  // the worker's alone
  const std::size_t waiting;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::deque<Job> jobs;              // guarded by mutex
  std::function<void(Csv)> reading;  // guarded by mutex: the answer of the read under way
  bool stopping = false;             // guarded by mutex
  bool finished = false;             // guarded by mutex
};

RecordsReader::RecordsReader(RecordsQuery query, std::size_t waiting,
                             std::chrono::milliseconds stopWait)
    : shared_(std::make_shared<Shared>(std::move(query), waiting)), stopWait_(stopWait) {
  thread_ = std::thread([shared = shared_] { Work(shared); });
}

RecordsReader::~RecordsReader() {
  // The answers not given hold sessions of the loops: they go here, on the
  // owner's thread, while their loops are still there.
  std::deque<Shared::Job> dropped;
  std::function<void(Csv)> reading;
  bool finished;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->jobs);
    reading = std::move(shared_->reading);
    shared_->wake.notify_all();
    finished = shared_->ended.wait_for(lock, stopWait_, [this] { return shared_->finished; });
  }
  if (finished)
    thread_.join();
  else
    thread_.detach();
}

bool RecordsReader::Read(const records::Filter& filter, boost::asio::any_io_executor executor,
                         std::function<void(Csv)> done) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->jobs.size() >= shared_->waiting) return false;
    shared_->jobs.push_back({filter, std::move(executor), std::move(done)});
  }
  shared_->wake.notify_one();
  return true;
}

// Each answer is posted under the lock, so none is posted once a stop has begun.
void RecordsReader::Work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
    if (shared->stopping) break;
    Shared::Job job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->reading = std::move(job.done);
    lock.unlock();
    Csv csv = RecordsCsv(shared->query, job.filter);
    lock.lock();
    if (shared->stopping) break;
    boost::asio::post(job.executor, [done = std::move(shared->reading),
                                     csv = std::move(csv)]() mutable { done(std::move(csv)); });
    shared->reading = nullptr;
  }
  shared->finished = true;
  shared->ended.notify_all();
}

}  // namespace console::web
