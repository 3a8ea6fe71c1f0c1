// The class records' writer: the server hands rows over without waiting, and
// rows that meet a database that is away are kept and written when it is back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "console/records/sqlite_store.h"
#include "console/records/writer.h"
#include "temp_folder.h"

namespace {

using console::records::ClassRecord;
using console::records::Refusal;
using console::records::Result;

// A store that fails while `down` is set, as a full disk or a lost server does.
class AwayStore final : public console::records::Store {
 public:
  // Owns the wrapped store but only refers to `down`, so the flag must outlive the writer that is
  // given this store.
  AwayStore(std::unique_ptr<Store> store, std::atomic<bool>& down)
      : store_(std::move(store)), down_(down) {}
  // The flag is read anew on each call, so a change takes effect at the writer's next try. It is
  // atomic because the test sets it while the writer may be calling from another thread.
  Result<void, Refusal> Add(const ClassRecord& row) override {
    if (down_) return Refusal{"disk full"};
    return store_->Add(row);
  }
  Result<void, Refusal> End(const console::records::RunEnd& end) override {
    if (down_) return Refusal{"disk full"};
    return store_->End(end);
  }
  Result<std::vector<ClassRecord>, Refusal> Find(const console::records::Filter& filter) override {
    return store_->Find(filter);
  }
  Result<long, Refusal> Forget(std::string_view name) override { return store_->Forget(name); }
  Result<long, Refusal> RemoveOlderThan(console::records::Clock::time_point before) override {
    return store_->RemoveOlderThan(before);
  }
  Result<int, Refusal> SchemaVersion() override { return store_->SchemaVersion(); }

 private:
  std::unique_ptr<Store> store_;
  std::atomic<bool>& down_;
};

// The key is the run number as text, so two calls with one number give two rows with the same key.
ClassRecord Row(int run) {
  const std::string line = "\"STUDENT " + std::to_string(run) + "\",\"12-24-2026\",\"MCQ\",1";
  return console::records::MakeClassRecord(std::to_string(run),
                                           *console::records::ParseLessonRecord(line),
                                           console::records::Clock::now(), run, "lab");
}

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  // Returns a copy made under the lock, since the writer may log another line while the test walks
  // the result.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Opens a store of its own, so it counts what has reached the database, not what a writer still
// holds. A store that will not open counts as 0.
std::size_t Count(const std::filesystem::path& folder) {
  auto store = console::records::OpenSqliteStore(folder);
  return store ? (*store)->Find({})->size() : 0;
}

TEST(RecordWriter, KeepsRowsWhileTheDatabaseIsAwayAndWritesThemWhenItIsBack) {
  TempFolder folder;
  std::atomic<bool> down{false};
  Log log;
  auto store = console::records::OpenSqliteStore(folder.path());
  ASSERT_TRUE(store);
  console::records::WriterOptions options{.held = 50,
                                          .retryAfter = std::chrono::milliseconds(5),
                                          .keepDays = std::nullopt,
                                          .log = [&](std::string_view line) {
                                            std::lock_guard lock(log.mutex);
                                            log.lines.emplace_back(line);
                                          }};
  console::records::RecordWriter writer(std::make_unique<AwayStore>(std::move(*store), down),
                                        options);
  writer.Add(Row(1));
  ASSERT_TRUE(writer.WaitUntilWritten(std::chrono::seconds(10)));
  EXPECT_EQ(Count(folder.path()), 1u);

  down = true;
  writer.Add(Row(2));
  // This end must be written after the row it belongs to, which is itself still waiting for the
  // database.
  writer.End({"2", 0, console::records::EndReason::ProgramEnded, std::chrono::seconds(3)});
  // Rows 2 to 60 are 59 rows, and the end of run 2 waits with them: 60 entries for 50 places. So
  // 10 rows are lost, and the 49 kept join row 1 to make the 50 found below.
  for (int run = 3; run <= 60; ++run) writer.Add(Row(run));
  EXPECT_FALSE(writer.WaitUntilWritten(std::chrono::milliseconds(50)));
  EXPECT_EQ(Count(folder.path()), 1u);
  down = false;
  ASSERT_TRUE(writer.WaitUntilWritten(std::chrono::seconds(10)));

  auto rows = (*console::records::OpenSqliteStore(folder.path()))->Find({});
  ASSERT_EQ(rows->size(), 50u);
  EXPECT_EQ(rows->at(1).key, "2");
  EXPECT_EQ(rows->at(1).endReason, console::records::EndReason::ProgramEnded);
  // The failure and the return are each said once. The rows lost are told as
  // the writer finds them, so a writer that retried while the hold filled
  // tells them in more than one line; together they are the ten.
  std::vector<std::string> said;
  std::size_t lost = 0;
  // A line about lost rows has a number straight after the prefix, so sscanf converts one value.
  // The other lines convert none and go to `said`.
  for (const auto& line : log.Lines()) {
    std::size_t count = 0;
    if (std::sscanf(line.c_str(), "class records: %zu rows were lost: more than 50 waited",
                    &count) == 1)
      lost += count;
    else
      said.push_back(line);
  }
  EXPECT_EQ(lost, 10u);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "class records: disk full; the rows are kept in memory and written when the "
                      "database is back",
                      "class records: the database is back; the rows held are being written"}));
}

TEST(RecordWriter, RemovesRowsOlderThanTheDaysKept) {
  TempFolder folder;
  auto store = console::records::OpenSqliteStore(folder.path());
  ASSERT_TRUE(store);
  ClassRecord old = Row(1);
  // With two days kept, a row three days old is past the limit and one a day old is within it.
  old.takenAt -= std::chrono::days(3);
  ASSERT_TRUE((*store)->Add(old));
  ClassRecord recent = Row(2);
  recent.takenAt -= std::chrono::days(1);
  ASSERT_TRUE((*store)->Add(recent));
  console::records::RecordWriter writer(
      std::move(*store),
      {.held = 10, .retryAfter = std::chrono::seconds(1), .keepDays = 2, .log = {}});
  // Waiting for this row is the test's only point of step with the writer, so the removal has to
  // be done by the time row 3 counts as written.
  writer.Add(Row(3));
  ASSERT_TRUE(writer.WaitUntilWritten(std::chrono::seconds(10)));
  auto rows = (*console::records::OpenSqliteStore(folder.path()))->Find({});
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(0).key, "2");
  EXPECT_EQ(rows->at(1).key, "3");
}

TEST(RecordWriter, ServerThreadsHandOverAtOnceAndEveryRowLandsOnce) {
  TempFolder folder;
  auto store = console::records::OpenSqliteStore(folder.path());
  ASSERT_TRUE(store);
  {
    // No wait is called in this block. The writer is destroyed before the count, so its destructor
    // has to write whatever is still held.
    console::records::RecordWriter writer(std::move(*store), {});
    std::vector<std::thread> servers;
    for (int server = 0; server < 4; ++server)
      servers.emplace_back([&writer, server] {
        for (int run = 0; run < 25; ++run) {
          // Each key is handed over twice: 4 threads of 25 runs make 200 calls but only 100
          // distinct keys, such as 300 to 324 for the last thread.
          writer.Add(Row(server * 100 + run));
          writer.Add(Row(server * 100 + run));
        }
      });
    for (auto& server : servers) server.join();
  }
  EXPECT_EQ(Count(folder.path()), 100u);
}

}  // namespace
