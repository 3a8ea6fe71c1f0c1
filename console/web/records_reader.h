#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/web/teacher_records.h"
#include "console_link/system_error.h"

// The teacher's page's reads of the class records, on a thread of their own:
// a slow or unreachable database holds that thread, never a loop. One read at
// a time, so the reader connection is used by one thread only, and a few more
// wait their turn.
namespace console::web {

class RecordsReader {
 public:
  using Csv = console_link::Result<std::string, console_link::Refusal>;

  // Reads that may wait behind the one being read: one teacher's page cannot pile up work.
  static constexpr std::size_t kWaiting = 4;
  // How long the reader connection's database may take for a statement, or
  // a reply from a server gone, before the read fails.
  static constexpr std::chrono::seconds kAnswerWithin{15};
  // How long a stop waits for a read still in the database.
  static constexpr std::chrono::milliseconds kStopWait{2000};

  // The thread starts here and reads through `query`.
  explicit RecordsReader(RecordsQuery query, std::size_t waiting = kWaiting,
                         std::chrono::milliseconds stopWait = kStopWait);
  // Drops the reads still waiting, unanswered. A read that does not end
  // within stopWait is left to end on its own thread, answered to no one.
  ~RecordsReader();
  RecordsReader(const RecordsReader&) = delete;
  RecordsReader& operator=(const RecordsReader&) = delete;

  // Reads the rows of `filter` as CSV and posts `done` with them to
  // `executor`, which must outlive this reader; false, and `done` dropped,
  // where `waiting` reads already wait.
  bool Read(const records::Filter& filter, boost::asio::any_io_executor executor,
            std::function<void(Csv)> done);

 private:
  struct Shared;
  static void Work(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;  // also the thread's, where it is left to end on its own
  std::chrono::milliseconds stopWait_;
  std::thread thread_;
};

}  // namespace console::web
