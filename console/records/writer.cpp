/*
 * Moves records from any number of threads to one thread that alone uses the store once it runs.
 * Callers queue work under the mutex and wake the loop, which writes the front item with the mutex
 * released and removes it only after success. A failed item therefore keeps its place and later
 * ones wait behind it, so a run's end cannot overtake its row.
 */
#include "console/records/writer.h"

#include <cstdio>
#include <utility>

namespace console::records {
namespace {

constexpr auto kCleaningEvery = std::chrono::hours(1);

}  // namespace

RecordWriter::RecordWriter(std::unique_ptr<Store> store, WriterOptions options)
    : store_(std::move(store)), options_(std::move(options)) {
  if (!options_.log)
    options_.log = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  // Started last, because the loop uses the store and the log function at once.
  thread_ = std::thread([this] { Loop(); });
}

RecordWriter::~RecordWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RecordWriter::Add(ClassRecord row) {
  Hand(std::move(row));
}

void RecordWriter::End(RunEnd end) {
  Hand(std::move(end));
}

void RecordWriter::Hand(Work work) {
  {
    std::lock_guard lock(mutex_);
    // The newest item is dropped, not the oldest. The item being written still counts, as it stays
    // in the queue until done.
    if (waiting_.size() >= options_.held) {
      ++lost_;
      return;
    }
    waiting_.push_back(std::move(work));
  }
  wake_.notify_one();
}

bool RecordWriter::WaitUntilWritten(Milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, timeout, [this] { return waiting_.empty() && !writing_; });
}

Result<void, Refusal> RecordWriter::Write(const Work& work) {
  if (const auto* row = std::get_if<ClassRecord>(&work)) return store_->Add(*row);
  return store_->End(std::get<RunEnd>(work));
}

void RecordWriter::RemoveOld() {
  const auto before = Clock::now() - std::chrono::days(*options_.keepDays);
  if (auto removed = store_->RemoveOlderThan(before); !removed)
    options_.log("class records: " + removed.error().text);
}

// One failure is logged once: the rows wait, in order, until the database
// takes them again, and that is logged too.
void RecordWriter::Loop() {
  using Steady = std::chrono::steady_clock;
  Steady::time_point cleaning = Steady::now();
  bool failing = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (lost_ > 0) {
      // Reset before unlocking, so losses during the logging count towards the next line.
      const std::size_t lost = std::exchange(lost_, 0);
      lock.unlock();
      options_.log("class records: " + std::to_string(lost) + " rows were lost: more than " +
                   std::to_string(options_.held) + " waited for the database");
      lock.lock();
    }
    if (options_.keepDays && Steady::now() >= cleaning) {
      lock.unlock();
      RemoveOld();
      lock.lock();
      cleaning = Steady::now() + kCleaningEvery;
    }
    if (waiting_.empty()) {
      written_.notify_all();
      // Checked only once the queue is empty, so stopping first drains what is held.
      if (stopping_) return;
      if (options_.keepDays)
        wake_.wait_until(lock, cleaning, [this] { return !waiting_.empty() || stopping_; });
      else
        wake_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
      continue;
    }
    // A copy, so the original is still there to retry. Others only append, so the front is the
    // same item after relocking.
    const Work work = waiting_.front();
    writing_ = true;
    lock.unlock();
    auto done = Write(work);
    lock.lock();
    writing_ = false;
    if (done) {
      waiting_.pop_front();
      if (failing) {
        failing = false;
        // The log function runs with the mutex held here, so it must not call back into this
        // writer.
        options_.log("class records: the database is back; the rows held are being written");
      }
      continue;
    }
    if (!failing) {
      failing = true;
      options_.log("class records: " + done.error().text +
                   "; the rows are kept in memory and written when the database is back");
    }
    // While stopping, a single failure gives up the rest, so the destructor does not wait for a
    // database that stays away.
    if (stopping_) {
      options_.log("class records: " + std::to_string(waiting_.size()) +
                   " rows could not be written before the server stopped");
      waiting_.clear();
      written_.notify_all();
      return;
    }
    // Only stopping cuts this pause short; new work does not.
    wake_.wait_for(lock, options_.retryAfter, [this] { return stopping_; });
  }
}

}  // namespace console::records
