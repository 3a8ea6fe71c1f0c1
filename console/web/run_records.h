#pragma once

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/records/class_record.h"
#include "console/records/store.h"
#include "console/records/writer.h"
#include "console/web/end_message.h"
#include "console_link/system_error.h"

// The class records of a server: each run's folder is watched for the lesson
// record its launcher writes, and each record new to the run is handed to the
// writer, which commits it on its own thread.
namespace console::web {

// A record that a run of a server no longer running left in its folder, with
// what that server would have given its row.
struct LeftRecord {
  std::string identity;
  std::string bytes;
  std::int64_t run = 0;
  std::string server;
};

// What the server keeps its class records with, opened before it starts.
struct RecordsSetUp {
  std::unique_ptr<records::Store> store;
  std::optional<int> keepDays;
  // A connection of its own for the teacher's page, which reads on the server's thread.
  std::unique_ptr<records::Store> reader;
};

// The first line of the record file in `folder`, where a regular file (not a
// link) of a record's size is there.
std::optional<std::string> ReadRecordFile(const std::filesystem::path& folder);

// What stays the same for one run folder whichever server takes its records:
// this machine's name and the folder's.
std::string RunIdentity(const std::filesystem::path& folder);

// How the rows name a server listening on `port`: this machine's name and the port.
std::string ServerName(unsigned short port);

// The record, run number and server a run left in `folder`, which a server no
// longer running held; none where it wrote no record. The number is removed.
std::optional<LeftRecord> TakeLeftRecord(const std::filesystem::path& folder);

// Commits the row of `left` to `store` at once, where its server had not,
// before its folder goes: the server is starting and no lesson waits on it.
void AddLeftRecord(records::Store& store, const LeftRecord& left);

class ClassRecords {
 public:
  // `server` names this server in the rows it adds. The runs' folders are
  // made in `runsParent`.
  static console_link::Result<std::unique_ptr<ClassRecords>, console_link::Refusal> Start(
      boost::asio::any_io_executor executor, RecordsSetUp setUp, std::string server,
      const std::filesystem::path& runsParent);
  ClassRecords(const ClassRecords&) = delete;
  ClassRecords& operator=(const ClassRecords&) = delete;

  // Calls `written` on the loop the records were started on whenever the
  // record file in `folder` is written; the watch's number, or -1 where it
  // cannot be watched. This and the calls below may be made from any loop.
  int Watch(const std::filesystem::path& folder, std::function<void()> written);
  void Unwatch(int watch);

  // The row for `bytes`, a record of the run `identity`, number `run`, handed to the writer.
  std::optional<records::ClassRecord> Add(const std::string& identity, const std::string& bytes,
                                          std::int64_t run);
  void End(records::RunEnd end) { writer_.End(std::move(end)); }
  // Hands the writer the record that an ended run of a server no longer
  // running left in `folder`, and removes the folder once it is committed.
  void TakeLeft(const std::filesystem::path& folder);
  const std::string& Server() const { return server_; }
  // Removes a run's folder, and its number, once every row handed over is
  // committed: until then, a killed server leaves the record for the next.
  void RemoveWhenWritten(const std::filesystem::path& folder);
  // Waits a moment for the rows still held, and removes the folders that waited for them.
  ~ClassRecords();

 private:
  ClassRecords(boost::asio::any_io_executor executor, int inotify,
               std::unique_ptr<records::Store> store, std::optional<int> keepDays,
               std::string server);
  void Read();
  void RemoveWritten();

  boost::asio::posix::stream_descriptor inotify_;
  boost::asio::steady_timer removing_;
  std::mutex lock_;                              // for the removals and the watches
  std::vector<std::filesystem::path> removals_;  // run folders whose rows are not all committed
  std::map<int, std::function<void()>> watches_;
  records::RecordWriter writer_;
  std::string server_;
};

// The records of one run: those it wrote, each once, and its end on each.
class RunRecords {
 public:
  using Steady = std::chrono::steady_clock;

  // Watches the run's folder; keeps nothing where `records` is null.
  void Start(ClassRecords* records, const std::filesystem::path& folder, pid_t run,
             std::function<void()> written);
  // Reads the record file; a record the run has not written before is
  // added, and true returned.
  bool Look();
  // Takes a record still unseen, stops watching and notes the run's end on
  // each of its rows; the folder is removed once they are committed, or at
  // once where no records are kept.
  void End(int status, EndReason reason);
  // The run's last record, with its name as Unicode text.
  const std::optional<records::ClassRecord>& Latest() const { return latest_; }

 private:
  ClassRecords* records_ = nullptr;
  std::filesystem::path folder_;
  std::string identity_;
  std::int64_t run_ = 0;
  int watch_ = -1;
  std::vector<std::pair<std::string, Steady::time_point>> taken_;  // each row's key, and when
  std::optional<records::ClassRecord> latest_;
};

}  // namespace console::web
