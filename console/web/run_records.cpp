/*
 * Turns the record files that runs write in their folders into rows for the class records, and
 * keeps each folder until its rows are committed. Inotify events reach ClassRecords::Read, which
 * calls the function given to Watch; RunRecords::Look reads the file, skips a record whose key it
 * has already taken and passes a new one through Add to the writer. RunRecords::End looks one last
 * time, hands over the run's end for each row and queues the folder for removal. What an earlier
 * server left goes through TakeLeftRecord, then to a store directly or to the writer. Runs may
 * call in from several loops, so the watches and the waiting removals share one lock.
 */
#include "console/web/run_records.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/web/run_folder.h"
#include "console_link/record_file.h"
#include "console_link/retry.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// A record is one short line; a file larger than this is none.
constexpr std::size_t kLargestRecord = 512;
constexpr std::size_t kLargestNumber = 512;
// Where the number of the run in each folder is kept: a folder beside them, in
// the server's own folder, out of the runs' reach.
constexpr const char* kRunNumbers = "run-numbers";
// The launcher writes its record into a new file that it renames, or in place
// where the folder keeps it from replacing the file.
constexpr std::uint32_t kRecordWritten = IN_CLOSE_WRITE | IN_MOVED_TO;
// How often folders whose rows are not committed yet are looked at again.
constexpr auto kRemovalsEvery = std::chrono::milliseconds(50);
// How long a stopping server waits for its rows before it leaves their folders.
constexpr auto kLastRows = std::chrono::seconds(5);

// The regular file at `path`, never through a link, where it is no larger than `largest`.
std::optional<std::string> ReadOwnFile(const fs::path& path, std::size_t largest) {
  // O_NONBLOCK keeps the open from hanging if a run has put a FIFO at this path; the type is
  // checked on the open descriptor, so the file checked is the file read.
  int fd = console_link::RetryOnInterrupt([&] {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return std::nullopt;
  struct stat status {};
  // One byte more than allowed, so that a file too large shows itself: with a limit of 512, a read
  // of 513 bytes is refused and one of 512 is kept.
  std::string text(largest + 1, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    got = console_link::RetryOnInterrupt([&] { return ::read(fd, text.data(), text.size()); });
  ::close(fd);
  if (got < 0 || static_cast<std::size_t>(got) > largest) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// For a folder /r/run-a this gives /r/run-numbers/run-a.
fs::path RunNumberFile(const fs::path& folder) {
  return folder.parent_path() / kRunNumbers / folder.filename();
}

// The folder goes first: a stop between the two steps leaves a spare number, not a record that has
// lost its number. A number file that is already missing is no error.
void RemoveRunAndNumber(const fs::path& folder) {
  RemoveRunFolder(folder);
  std::error_code ignored;
  fs::remove(RunNumberFile(folder), ignored);
}

// The writer's lines, in one write and without stdio's lock, which a run's
// host forked at that moment would find held.
void LogLine(std::string_view line) {
  const std::string text = "console: " + std::string(line) + "\n";
  [[maybe_unused]] ssize_t wrote = console_link::RetryOnInterrupt(
      [&] { return ::write(STDERR_FILENO, text.data(), text.size()); });
}

std::string HostName() {
  // The last byte is never offered to gethostname, so the name ends in a zero even where it was
  // cut short.
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "localhost";
  return name.data();
}

// The row of the record `bytes`, taken now; none where they are no record.
std::optional<records::ClassRecord> RowOf(const std::string& identity, const std::string& bytes,
                                          std::int64_t run, const std::string& server) {
  auto record = records::ParseLessonRecord(bytes);
  if (!record) return std::nullopt;
  return records::MakeClassRecord(records::RecordKey(identity, bytes), std::move(*record),
                                  records::Clock::now(), run, server);
}

// A run that wrote a record has started, so it never ends as full, unable to
// start or gone: those are the ends of pages with no run.
records::EndReason RecordEndOf(EndReason reason) {
  switch (reason) {
    case EndReason::Idle:
      return records::EndReason::Idle;
    case EndReason::ServerStopping:
      return records::EndReason::ServerStopped;
    case EndReason::TabClosed:
      return records::EndReason::TabClosed;
    case EndReason::NotResumed:
      return records::EndReason::NotResumed;
    case EndReason::ProgramEnded:
    case EndReason::ServerFull:
    case EndReason::CannotStart:
    case EndReason::Gone:
      break;
  }
  return records::EndReason::ProgramEnded;
}

}  // namespace

std::optional<std::string> ReadRecordFile(const fs::path& folder) {
  auto text = ReadOwnFile(folder / console_link::kLessonRecordFile, kLargestRecord);
  if (!text || text->empty()) return std::nullopt;
  // Keeps the newline and drops what follows, so later lines change neither the bytes nor the key
  // made from them. A line without a newline is taken as it is.
  if (auto end = text->find('\n'); end != std::string::npos) text->resize(end + 1);
  return text;
}

// Leaves the port out, so that the next server, whatever its port, makes the same key from the
// same folder and bytes.
std::string RunIdentity(const fs::path& folder) {
  return HostName() + "/" + folder.filename().string();
}

std::string ServerName(unsigned short port) {
  return HostName() + ":" + std::to_string(port);
}

std::optional<LeftRecord> TakeLeftRecord(const fs::path& folder) {
  // The number is read before its file is removed, and the file goes even where the run left no
  // record.
  auto number = ReadOwnFile(RunNumberFile(folder), kLargestNumber);
  std::error_code ignored;
  fs::remove(RunNumberFile(folder), ignored);
  auto bytes = ReadRecordFile(folder);
  if (!bytes) return std::nullopt;
  // Starts with run 0 and the bare host name, which stay where the number file is missing or does
  // not parse.
  LeftRecord left{RunIdentity(folder), std::move(*bytes), 0, HostName()};
  if (number) {
    const char* end = number->data() + number->size();
    // Reads what RunRecords::Start wrote: from "4321 lab:8080" the run becomes 4321, `at` stops at
    // the space, and the server becomes "lab:8080". Without a name after the space, the host name
    // stays.
    auto [at, error] = std::from_chars(number->data(), end, left.run);
    if (error != std::errc()) left.run = 0;
    std::string_view server(at, static_cast<std::size_t>(end - at));
    server = server.substr(0, server.find_first_of("\r\n"));
    if (error == std::errc() && server.size() > 1 && server.front() == ' ')
      left.server = server.substr(1);
  }
  return left;
}

void AddLeftRecord(records::Store& store, const LeftRecord& left) {
  auto row = RowOf(left.identity, left.bytes, left.run, left.server);
  if (!row) return;
  if (auto added = store.Add(*row); !added)
    LogLine("class records: a record a stopped server left is lost: " + added.error().text);
}

console_link::Result<std::unique_ptr<ClassRecords>, console_link::Refusal> ClassRecords::Start(
    asio::any_io_executor executor, RecordsSetUp setUp, std::string server,
    const fs::path& runsParent) {
  const fs::path numbers = runsParent / kRunNumbers;
  // A folder that an earlier server made is expected, so EEXIST is no failure.
  if (::mkdir(numbers.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    return console_link::Refusal{"cannot make " + numbers.string() + ": " + std::strerror(errno)};
  // Must not block: Read empties the queue until a read fails for want of events, and would
  // otherwise hang its loop there.
  int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0)
    return console_link::Refusal{std::string("cannot watch the runs' records: ") +
                                 std::strerror(errno)};
  std::unique_ptr<ClassRecords> records(new ClassRecords(
      std::move(executor), inotify, std::move(setUp.store), setUp.keepDays, std::move(server)));
  records->Read();
  return records;
}

ClassRecords::ClassRecords(asio::any_io_executor executor, int inotify,
                           std::unique_ptr<records::Store> store, std::optional<int> keepDays,
                           std::string server)
    : inotify_(executor, inotify),
      removing_(executor),
      writer_(std::move(store), {.keepDays = keepDays, .log = LogLine}),
      server_(std::move(server)) {}

ClassRecords::~ClassRecords() {
  // If the rows are not committed in time, the folders and their numbers stay on disk for a later
  // server to take.
  if (!removals_.empty() && writer_.WaitUntilWritten(kLastRows))
    for (const fs::path& folder : removals_) RemoveRunAndNumber(folder);
}

void ClassRecords::TakeLeft(const fs::path& folder) {
  if (auto left = TakeLeftRecord(folder))
    if (auto row = RowOf(left->identity, left->bytes, left->run, left->server)) writer_.Add(*row);
  // Also for a folder with no usable record, which would otherwise never be removed.
  RemoveWhenWritten(folder);
}

void ClassRecords::RemoveWhenWritten(const fs::path& folder) {
  {
    std::lock_guard held(lock_);
    removals_.push_back(folder);
  }
  // The caller may be on another loop, so the timer is left to its own executor.
  asio::post(removing_.get_executor(), [this] { RemoveWritten(); });
}

// On the records' own loop.
void ClassRecords::RemoveWritten() {
  std::vector<fs::path> removals;
  {
    std::lock_guard held(lock_);
    if (removals_.empty()) return;
    // The check, which does not wait, and the swap happen under one lock. A folder joins the list
    // after its rows were handed over, so each folder swapped out has its rows covered by this
    // check; one queued later waits for the next.
    if (writer_.WaitUntilWritten(records::Milliseconds(0))) removals.swap(removals_);
  }
  if (!removals.empty()) {
    for (const fs::path& folder : removals) RemoveRunAndNumber(folder);
    return;
  }
  // Setting the time anew cancels a wait already pending, whose handler then gets an error and
  // does nothing, so several posted calls still leave one timer running.
  removing_.expires_after(kRemovalsEvery);
  removing_.async_wait([this](boost::system::error_code error) {
    if (!error) RemoveWritten();
  });
}

int ClassRecords::Watch(const fs::path& folder, std::function<void()> written) {
  // The flags refuse a path that is a link or no directory, so a run's folder replaced by a link
  // is not followed.
  int watch = ::inotify_add_watch(inotify_.native_handle(), folder.c_str(),
                                  kRecordWritten | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (watch < 0) {
    std::fprintf(stderr, "console: cannot watch %s for its record: %s\n", folder.c_str(),
                 std::strerror(errno));
    return -1;
  }
  std::lock_guard held(lock_);
  watches_[watch] = std::move(written);
  return watch;
}

void ClassRecords::Unwatch(int watch) {
  std::lock_guard held(lock_);
  // A number not in the map, such as the -1 of a failed Watch, is ignored. A call that Read has
  // already copied out can still run after this returns.
  if (watches_.erase(watch) > 0) ::inotify_rm_watch(inotify_.native_handle(), watch);
}

std::optional<records::ClassRecord> ClassRecords::Add(const std::string& identity,
                                                      const std::string& bytes, std::int64_t run) {
  auto row = RowOf(identity, bytes, run, server_);
  if (row) writer_.Add(*row);
  return row;
}

void ClassRecords::Read() {
  inotify_.async_wait(asio::posix::descriptor::wait_read, [this](boost::system::error_code error) {
    if (error) return;
    // Events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) std::array<char, 4096> events{};
    ssize_t got;
    std::vector<int> written;
    std::vector<std::function<void()>> calls;
    // Held while the events are gathered, since other loops may add or erase watches meanwhile.
    std::unique_lock held(lock_);
    while ((got = console_link::RetryOnInterrupt([&] {
              return ::read(inotify_.native_handle(), events.data(), events.size());
            })) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
        // Events vary in length: the name follows the fixed part and `len` counts its padding too.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The kernel has dropped this watch, through Unwatch or because the folder is gone, so its
        // function goes too.
        if (event->mask & IN_IGNORED) watches_.erase(event->wd);
        // Events were dropped: every run's record is looked at.
        if (event->mask & IN_Q_OVERFLOW)
          for (const auto& [watch, call] : watches_) written.push_back(watch);
        // The watch is on the whole folder, so other files' events are passed over; several writes
        // in one batch lead to a single call.
        if ((event->mask & kRecordWritten) != 0 && event->len > 0 &&
            IsRecordFileName(event->name) &&
            std::find(written.begin(), written.end(), event->wd) == written.end())
          written.push_back(event->wd);
      }
    }
    // An event may still be queued for a watch that Unwatch has since erased; it finds nothing
    // here.
    for (int watch : written)
      if (auto found = watches_.find(watch); found != watches_.end())
        calls.push_back(found->second);
    // The calls run on copies and without the lock: one that came back into Watch or Unwatch would
    // otherwise deadlock on it.
    held.unlock();
    for (const auto& call : calls) call();
    // A wait serves once, so it is renewed after each batch; on an error the chain ends.
    Read();
  });
}

void RunRecords::Start(ClassRecords* records, const fs::path& folder, pid_t run,
                       std::function<void()> written) {
  // Set even where no records are kept, because End still needs the folder to remove it.
  records_ = records;
  folder_ = folder;
  if (records_ == nullptr) return;
  identity_ = RunIdentity(folder);
  run_ = run;
  // Kept for a later server, in the form TakeLeftRecord parses. If it cannot be written the run
  // goes on, and a record left behind would get run 0.
  if (FILE* file = std::fopen(RunNumberFile(folder).c_str(), "we")) {
    std::fprintf(file, "%lld %s", static_cast<long long>(run), records_->Server().c_str());
    std::fclose(file);
  }
  watch_ = records_->Watch(folder, std::move(written));
}

bool RunRecords::Look() {
  if (records_ == nullptr) return false;
  auto bytes = ReadRecordFile(folder_);
  if (!bytes) return false;
  // The same bytes from the same run give the same key, so a file rewritten unchanged, or events
  // that repeat, add no second row.
  std::string key = records::RecordKey(identity_, *bytes);
  if (std::any_of(taken_.begin(), taken_.end(),
                  [&](const auto& taken) { return taken.first == key; }))
    return false;
  auto row = records_->Add(identity_, *bytes, run_);
  if (!row) return false;
  // Noted only once the row was made, so bytes that do not parse yet are tried again at the next
  // look. The time is what End measures from.
  taken_.emplace_back(std::move(key), Steady::now());
  latest_ = std::move(*row);
  return true;
}

void RunRecords::End(int status, EndReason reason) {
  if (records_ == nullptr) return RemoveRunFolder(folder_);
  // Before the watch goes, to catch a record written just before the end whose event has not been
  // handled.
  Look();
  records_->Unwatch(watch_);
  watch_ = -1;
  // One moment for all rows: a record taken 90 seconds before it gets 90000 ms.
  const auto now = Steady::now();
  for (const auto& [key, taken] : taken_)
    records_->End({key, status, RecordEndOf(reason),
                   std::chrono::duration_cast<records::Milliseconds>(now - taken)});
  // After the ends are handed over, so the folder outlasts them as well as the rows.
  records_->RemoveWhenWritten(folder_);
  records_ = nullptr;
}

}  // namespace console::web
