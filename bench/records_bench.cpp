// The class records: reading 100 000 rows as `console --records` does, and
// the server's CPU for each record its writer commits, with SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/records/command.h"
#include "console/records/sqlite_store.h"
#include "console/records/writer.h"

namespace {

// A folder of its own, removed at the end.
struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "records-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Counts what it is given and keeps nothing.
class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int overflow(int c) override { return c; }
};

const std::string kLine =
    "\"MARIA DEL CARMEN RUIZ\",\"12-24-2026\",\"Osmosis\",45258.60641311453\r\n";

console::records::ClassRecord Row(std::int64_t run) {
  return console::records::MakeClassRecord(
      console::records::RecordKey("lab-1/" + std::to_string(run), kLine),
      *console::records::ParseLessonRecord(kLine), console::records::Clock::now(), run, "lab-1");
}

std::unique_ptr<console::records::Store> Open(const std::filesystem::path& folder) {
  auto store = console::records::OpenSqliteStore(folder);
  return store ? std::move(*store) : nullptr;
}

// 100 000 rows, laid in one transaction: the store itself commits each row alone.
void Fill(const std::filesystem::path& folder, int rows) {
  Open(folder);
  sqlite3* db = nullptr;
  sqlite3_open((folder / console::records::kSqliteFile).c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* add = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO class_records VALUES (?, ?, ?, '12-24-2026', 'Osmosis',"
                     " '45258.60641311453', 'B', 'TELSIR.KVX', ?, ?, 'lab-1', 0, 'program ended',"
                     " 1800000)",
                     -1, &add, nullptr);
  for (int run = 0; run < rows; ++run) {
    const std::string key = std::to_string(run);
    const std::string name = "STUDENT NUMBER " + key;
    sqlite3_bind_text(add, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(add, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(add, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(add, 4, 1'798'000'000'000 + run * 1000LL);
    sqlite3_bind_int64(add, 5, run);
    sqlite3_step(add);
    sqlite3_reset(add);
  }
  sqlite3_finalize(add);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Opening, reading and writing the CSV or the table: all of `console --records`.
void RecordsCommand(benchmark::State& state, bool table) {
  Folder folder;
  Fill(folder.path, 100'000);
  console::records::RecordsCommand command;
  command.place.folder = folder.path;
  command.table = table;
  Discard discard;
  std::ostream out(&discard);
  for (auto _ : state)
    if (console::records::RunRecordsCommand(command, out, out) != 0)
      state.SkipWithError("the records could not be read");
}

void BM_Records100000RowsCsv(benchmark::State& state) {
  RecordsCommand(state, false);
}
BENCHMARK(BM_Records100000RowsCsv)->Unit(benchmark::kMillisecond);

void BM_Records100000RowsTable(benchmark::State& state) {
  RecordsCommand(state, true);
}
BENCHMARK(BM_Records100000RowsTable)->Unit(benchmark::kMillisecond);

// One record handed over and committed: the CPU of every thread of the
// process, the server's and the writer's, for each record.
void BM_ServerCpuPerRecord(benchmark::State& state) {
  Folder folder;
  console::records::RecordWriter writer(Open(folder.path), {});
  std::int64_t run = 0;
  for (auto _ : state) {
    writer.Add(Row(++run));
    if (!writer.WaitUntilWritten(std::chrono::seconds(10))) state.SkipWithError("not written");
  }
}
BENCHMARK(BM_ServerCpuPerRecord)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

constexpr std::int64_t kHandOvers = 1000;

// What a lesson's server thread spends handing a record over: it never waits
// for the commit.
void BM_HandOver(benchmark::State& state) {
  Folder folder;
  console::records::RecordWriter writer(Open(folder.path), {.held = 1'000'000,
                                                            .retryAfter = std::chrono::seconds(2),
                                                            .keepDays = std::nullopt,
                                                            .log = {}});
  std::vector<console::records::ClassRecord> rows;
  for (std::int64_t run = 0; run < kHandOvers; ++run) rows.push_back(Row(run));
  auto next = rows.begin();
  for (auto _ : state) writer.Add(std::move(*next++));
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond)->Iterations(kHandOvers);

}  // namespace

BENCHMARK_MAIN();
