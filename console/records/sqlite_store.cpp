/*
 * Keeps class records in one SQLite file, over a single connection that the store owns. Opening
 * creates the file, connects, sets the busy wait and then brings the schema up to date; only a
 * store that got through all of that is handed out. From then on an operation prepares its own
 * statement, binds its values, steps it and finalizes it on return, so no statement lasts between
 * calls. Refusals quote the connection's last error, so they are built before anything else is
 * called on it.
 */
#include "console/records/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "console_link/retry.h"

namespace console::records {
namespace {

// Serves twice: as SQLite's own wait for a lock, and as the time for which Prepare starts new
// tries.
constexpr std::chrono::milliseconds kBusy{5000};

// Each step takes the schema from the version before it to its own.
constexpr const char* kUpgrades[kSchemaVersion] = {
    "CREATE TABLE class_records ("
    " key TEXT PRIMARY KEY,"
    " name BLOB NOT NULL, name_text TEXT NOT NULL, date TEXT NOT NULL,"
    " topic TEXT NOT NULL, start_time TEXT NOT NULL,"
    " letter TEXT NOT NULL, module_file TEXT NOT NULL,"
    " taken_at INTEGER NOT NULL, run INTEGER NOT NULL, server TEXT NOT NULL,"
    " status INTEGER, end_reason TEXT, duration_ms INTEGER);"
    "CREATE INDEX class_records_taken ON class_records (taken_at);",
};

// Owns one prepared statement. Parameters are numbered from 1 but columns from 0, so the first
// value bound is 1 and the first one read is 0.
class Statement {
 public:
  // The result code is dropped because a failed prepare leaves the pointer null; callers test the
  // object before binding, and the reason is still on the connection for Failure.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }

  void Text(int index, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so a temporary string, such as
    // the letter in Add, may be gone before the statement is stepped.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void Blob(int index, std::string_view bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
  }
  void Integer(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  std::string TextAt(int column) const {
    // The pointer is null for NULL and for an empty blob, and both become an empty string; callers
    // that must tell NULL apart ask NullAt first. The length comes from SQLite, so zero bytes
    // inside a name survive.
    const auto* text = sqlite3_column_blob(statement_, column);
    return text ? std::string(static_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  bool NullAt(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::int64_t IntegerAt(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteStore final : public Store {
 public:
  SqliteStore(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}
  ~SqliteStore() override { sqlite3_close_v2(db_); }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // The version is read and moved on in one write transaction, so two
  // processes opening a new file at once make its table once. Turning a new
  // file to WAL may find the other process at it and be refused at once,
  // without the busy handler's wait, so that is tried again for as long.
  Result<void, Refusal> Prepare() {
    const auto deadline = std::chrono::steady_clock::now() + kBusy;
    for (;;) {
      auto prepared = TryPrepare();
      // The mask cuts an extended code down to its primary one: 517, a busy snapshot, gives 5,
      // SQLITE_BUSY. A schema that is too new is not tried again, since the ROLLBACK after it
      // leaves no busy code. The deadline is checked only between tries, so a try that itself
      // waits for a lock can end after it.
      if (prepared || (sqlite3_errcode(db_) & 0xFF) != SQLITE_BUSY ||
          std::chrono::steady_clock::now() >= deadline)
        return prepared;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  Result<void, Refusal> Add(const ClassRecord& row) override {
    // The three end columns are left out and so stay NULL until End fills them. A key already
    // present counts as success and leaves the old row as it was, so adding the same row again is
    // harmless.
    Statement add(db_,
                  "INSERT INTO class_records (key, name, name_text, date, topic, start_time,"
                  " letter, module_file, taken_at, run, server) VALUES (?,?,?,?,?,?,?,?,?,?,?)"
                  " ON CONFLICT (key) DO NOTHING");
    if (!add) return Failure("cannot add a row");
    add.Text(1, row.key);
    // The name's bytes are bound as a blob to come back unchanged; name_text is the form that Find
    // and Forget compare.
    add.Blob(2, row.record.name);
    add.Text(3, row.nameText);
    add.Text(4, row.record.date);
    add.Text(5, row.record.topic);
    add.Text(6, row.record.startTime);
    // The column is NOT NULL, so a letter of 0 is stored as empty text, which Find turns back into
    // 0.
    add.Text(7, row.record.letter ? std::string(1, row.record.letter) : std::string());
    add.Text(8, row.record.moduleFile);
    add.Integer(9, MillisecondsOf(row.takenAt));
    add.Integer(10, row.run);
    add.Text(11, row.server);
    return Step(add, "cannot add a row");
  }

  Result<void, Refusal> End(const RunEnd& end) override {
    // A NULL end_reason marks a run still open, so the first end stands. A second end, or one for
    // an unknown key, changes no row and still succeeds.
    Statement update(db_,
                     "UPDATE class_records SET status = ?, end_reason = ?, duration_ms = ?"
                     " WHERE key = ? AND end_reason IS NULL");
    if (!update) return Failure("cannot note a run's end");
    update.Integer(1, end.status);
    update.Text(2, EndReasonText(end.reason));
    update.Integer(3, end.duration.count());
    update.Text(4, end.key);
    return Step(update, "cannot note a run's end");
  }

  Result<std::vector<ClassRecord>, Refusal> Find(const Filter& filter) override {
    // An empty letter or name switches its condition off, which is why each is bound twice: once
    // for that test and once for the comparison. A name matches anywhere in the text, so "ann"
    // finds "Joanna". The columns after taken_at in the ordering settle ties between rows taken in
    // the same millisecond.
    Statement find(db_,
                   "SELECT key, name, name_text, date, topic, start_time, letter, module_file,"
                   " taken_at, run, server, status, end_reason, duration_ms FROM class_records"
                   " WHERE taken_at >= ? AND (? = '' OR letter = ?)"
                   " AND (? = '' OR instr(lower(name_text), lower(?)) > 0)"
                   " ORDER BY taken_at, server, run, key");
    if (!find) return Failure("cannot read the rows");
    const std::string letter = filter.letter ? std::string(1, *filter.letter) : std::string();
    // Without a start, the smallest integer lets through every time, those before 1970 included.
    find.Integer(1, filter.since ? MillisecondsOf(Clock::time_point(*filter.since)) : INT64_MIN);
    find.Text(2, letter);
    find.Text(3, letter);
    find.Text(4, filter.name);
    find.Text(5, filter.name);
    std::vector<ClassRecord> rows;
    int step;
    while ((step = sqlite3_step(find.get())) == SQLITE_ROW) {
      ClassRecord& row = rows.emplace_back();
      row.key = find.TextAt(0);
      row.record.name = find.TextAt(1);
      row.nameText = find.TextAt(2);
      row.record.date = find.TextAt(3);
      row.record.topic = find.TextAt(4);
      row.record.startTime = find.TextAt(5);
      const std::string letterText = find.TextAt(6);
      row.record.letter = letterText.empty() ? 0 : letterText[0];
      row.record.moduleFile = find.TextAt(7);
      row.takenAt = Clock::time_point(Milliseconds(find.IntegerAt(8)));
      row.run = find.IntegerAt(9);
      row.server = find.TextAt(10);
      // Columns still NULL leave the row's fields unset, which is how a run without a noted end
      // shows.
      if (!find.NullAt(11)) row.status = static_cast<int>(find.IntegerAt(11));
      if (!find.NullAt(12)) row.endReason = EndReasonFromText(find.TextAt(12));
      if (!find.NullAt(13)) row.duration = Milliseconds(find.IntegerAt(13));
    }
    // The loop also stops on an error, so this check keeps a partly read list from passing as the
    // whole.
    if (step != SQLITE_DONE) return Failure("cannot read the rows");
    return rows;
  }

  Result<long, Refusal> Forget(std::string_view name) override {
    // Compares the whole text, unlike Find: "ann" removes "Ann" but leaves "Joanna".
    Statement forget(db_, "DELETE FROM class_records WHERE upper(name_text) = upper(?)");
    if (!forget) return Failure("cannot remove rows");
    forget.Text(1, name);
    if (auto done = Step(forget, "cannot remove rows"); !done) return done.error();
    // The count belongs to the connection's latest change, so it is read before another statement
    // can replace it.
    return static_cast<long>(sqlite3_changes(db_));
  }

  Result<long, Refusal> RemoveOlderThan(Clock::time_point before) override {
    // A row taken exactly at the limit stays.
    Statement remove(db_, "DELETE FROM class_records WHERE taken_at < ?");
    if (!remove) return Failure("cannot remove rows");
    remove.Integer(1, MillisecondsOf(before));
    if (auto done = Step(remove, "cannot remove rows"); !done) return done.error();
    return static_cast<long>(sqlite3_changes(db_));
  }

  Result<int, Refusal> SchemaVersion() override {
    // SQLite reports 0 for a file whose version was never set, so a new file starts at the first
    // upgrade step.
    Statement version(db_, "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
      return Failure("cannot read the schema's version");
    return static_cast<int>(version.IntegerAt(0));
  }

 private:
  Result<void, Refusal> TryPrepare() {
    // The journal mode cannot be switched to WAL inside a transaction, so this comes before BEGIN.
    if (auto done = Run("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !done) return done;
    // IMMEDIATE takes the write lock before the version is read. A second process waits here, then
    // reads the version the first one left and finds nothing to do.
    if (auto begun = Run("BEGIN IMMEDIATE;"); !begun) return begun;
    auto upgraded = Upgrade();
    sqlite3_exec(db_, upgraded ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    return upgraded;
  }

  Result<void, Refusal> Upgrade() {
    auto version = SchemaVersion();
    if (!version) return version.error();
    if (*version > kSchemaVersion)
      return Refusal{file_ + ": the class records' schema is version " + std::to_string(*version) +
                     ", newer than this program's " + std::to_string(kSchemaVersion)};
    // The version held is also the index of the next step: at 0, step 0 runs and sets the version
    // to 1; at 1 the loop does not run.
    for (int step = *version; step < kSchemaVersion; ++step) {
      const std::string upgrade =
          std::string(kUpgrades[step]) + "PRAGMA user_version=" + std::to_string(step + 1) + ";";
      if (auto done = Run(upgrade.c_str()); !done) return done;
    }
    return {};
  }

  static std::int64_t MillisecondsOf(Clock::time_point moment) {
    return std::chrono::duration_cast<Milliseconds>(moment.time_since_epoch()).count();
  }

  Refusal Failure(const std::string& what) const {
    return Refusal{file_ + ": " + what + ": " + sqlite3_errmsg(db_)};
  }

  Result<void, Refusal> Step(Statement& statement, const std::string& what) {
    // Meant for statements that return no rows: a row here would count as a failure.
    if (sqlite3_step(statement.get()) != SQLITE_DONE) return Failure(what);
    return {};
  }

  Result<void, Refusal> Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      return Failure("cannot prepare the class records");
    return {};
  }

  sqlite3* db_;
  std::string file_;
};

// Makes the file readable by this user only before SQLite opens it, so that no
// moment passes in which another user could open it. A file already there is
// left unopened: closing a descriptor of it would drop the locks this
// process's open connections hold on it.
Result<void, Refusal> CreatePrivately(const std::filesystem::path& folder,
                                      const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    // A failed existence check also leads here, so its cause surfaces when making the folder fails
    // too.
    if (error) return Refusal{folder.string() + ": cannot make the folder: " + error.message()};
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // O_EXCL makes creation and the test for an existing file one step; a symbolic link in the
  // file's place also counts as existing.
  const int fd = console_link::RetryOnInterrupt([&] {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
  });
  if (fd < 0 && errno == EEXIST) return {};
  if (fd < 0) return Refusal{file.string() + ": " + std::strerror(errno)};
  ::close(fd);
  return {};
}

}  // namespace

Result<std::unique_ptr<Store>, Refusal> OpenSqliteStore(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kSqliteFile;
  if (auto made = CreatePrivately(folder, file); !made) return made.error();
  sqlite3* db = nullptr;
  // SQLite may not create the file itself, as the flags lack SQLITE_OPEN_CREATE, so
  // CreatePrivately must run first. NOMUTEX drops the connection's own lock, which leaves it to
  // callers to use the store from one thread at a time.
  const int opened =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed
    // after it is read; without a handle, the code alone gives the text.
    Refusal refusal{file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(opened))};
    sqlite3_close_v2(db);
    return refusal;
  }
  sqlite3_busy_timeout(db, static_cast<int>(kBusy.count()));
  // The store owns the connection from here, so a failed Prepare closes it on return.
  auto store = std::make_unique<SqliteStore>(db, file.string());
  if (auto prepared = store->Prepare(); !prepared) return prepared.error();
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace console::records
