#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "console/records/store.h"

// Writes the class records on a thread of its own, so that no lesson waits on
// the database: the server hands each row over and goes on.
namespace console::records {

struct WriterOptions {
  // How many rows and ends wait in memory at most, while the database is
  // slow or away; what comes over that is lost, and logged.
  std::size_t held = 10000;
  // How long after a failure the writer tries again.
  Milliseconds retryAfter = std::chrono::seconds(2);
  // Rows older than this many days are removed at start and then each hour.
  std::optional<int> keepDays;
  // Where the writer's lines go: the server's log.
  std::function<void(std::string_view line)> log;
};

class RecordWriter {
 public:
  // Takes `store` for its own thread; the thread starts here.
  RecordWriter(std::unique_ptr<Store> store, WriterOptions options);
  // Writes what is still held, where the database takes it, and stops.
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Hand over; never wait on the database. From any thread.
  void Add(ClassRecord row);
  void End(RunEnd end);

  // Waits until everything handed over is committed, or `timeout` passes;
  // whether it was. For tests and for the end of a server.
  bool WaitUntilWritten(Milliseconds timeout);

 private:
  using Work = std::variant<ClassRecord, RunEnd>;

  void Hand(Work work);
  void Loop();
  Result<void, Refusal> Write(const Work& work);
  void RemoveOld();

  std::unique_ptr<Store> store_;
  WriterOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::deque<Work> waiting_;  // guarded by mutex_
  bool writing_ = false;      // guarded by mutex_: the front is being written
  bool stopping_ = false;     // guarded by mutex_
  std::size_t lost_ = 0;      // guarded by mutex_: since the last line about it
  std::thread thread_;
};

}  // namespace console::records
