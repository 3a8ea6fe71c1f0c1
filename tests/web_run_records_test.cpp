#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <fstream>

#include "console/records/open_store.h"
#include "console/web/run_records.h"
#include "temp_folder.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRecord = "\"ANNA LIND\",\"12-24-2026\",\"Osmosis\",45258.5\r\n";

void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// What a run's program leaves in its folder is read only as its own record:
// a link to another run's record, a pipe or a file too large for one is none,
// and a pipe holds nothing up.
TEST(WebRunRecords, TheRecordFileIsReadOnlyAsTheRunsOwn) {
  TempFolder temp;
  fs::create_directories("other");
  Write("other/HAVRISK.DAT", kRecord);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::optional<std::string> read;
  } cases[] = {
      {"one line", [](const fs::path& at) { Write(at, kRecord); }, kRecord},
      {"a second line", [](const fs::path& at) { Write(at, std::string(kRecord) + "more\r\n"); },
       kRecord},
      {"none", [](const fs::path&) {}, std::nullopt},
      {"empty", [](const fs::path& at) { Write(at, ""); }, std::nullopt},
      {"too large", [](const fs::path& at) { Write(at, std::string(4096, 'x')); }, std::nullopt},
      {"a link to another run's",
       [&](const fs::path& at) { fs::create_symlink(temp.path() / "other/HAVRISK.DAT", at); },
       std::nullopt},
      {"a pipe with no writer", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); },
       std::nullopt},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = temp.CaseFolder(fs::perms::owner_all);
    c.make(folder / "HAVRISK.DAT");
    EXPECT_EQ(ReadRecordFile(folder), c.read);
  }
}

// A dead server's run folder gives its record under the identity, number and
// server its server gave it, so that the row it may have committed is not
// added again, and the one it had not is the same.
TEST(WebRunRecords, ARecordLeftBehindKeepsItsRunsIdentityAndNumber) {
  TempFolder temp;
  fs::create_directories("server/lessons-run-abc123");
  fs::create_directories("server/run-numbers");
  Write("server/lessons-run-abc123/HAVRISK.DAT", kRecord);
  Write("server/run-numbers/lessons-run-abc123", "4242 lab-1:8080");
  auto left = TakeLeftRecord(temp.path() / "server/lessons-run-abc123");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->bytes, kRecord);
  EXPECT_EQ(left->run, 4242);
  EXPECT_EQ(left->server, "lab-1:8080");
  EXPECT_EQ(left->identity, RunIdentity(temp.path() / "elsewhere/lessons-run-abc123"));
  EXPECT_FALSE(fs::exists("server/run-numbers/lessons-run-abc123"));

  fs::create_directories("server/lessons-run-none");
  EXPECT_FALSE(TakeLeftRecord(temp.path() / "server/lessons-run-none")) << "no record, no row";
}

// Each record a run wrote gets one row with the run's end, whether the server
// saw it as it was written, only at the run's end (its watch's event still
// queued, as for a record written just before the program ended), or again
// with the same bytes just before the end; an event taken after the end adds
// nothing.
TEST(WebRunRecords, EveryRecordGetsOneRowWithItsRunsEnd) {
  TempFolder temp;
  enum class Seen { AsWritten, OnlyAtTheEnd, AgainJustBeforeTheEnd };
  const struct {
    const char* name;
    Seen seen;
  } cases[] = {
      {"seen as written", Seen::AsWritten},
      {"seen only at the end", Seen::OnlyAtTheEnd},
      {"written again just before the end", Seen::AgainJustBeforeTheEnd},
  };
  records::StorePlace place;
  place.folder = temp.path() / "state";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path runs = temp.CaseFolder(fs::perms::owner_all);
    const fs::path folder = runs / "lessons-run-1";
    fs::create_directory(folder);
    {
      boost::asio::io_context io;
      auto store = records::OpenStore(place);
      ASSERT_TRUE(store) << store.error().text;
      auto classRecords = ClassRecords::Start(io.get_executor(), {std::move(*store), {}, nullptr},
                                              "lab-1:8080", runs);
      ASSERT_TRUE(classRecords) << classRecords.error().text;
      RunRecords run;
      run.Start(classRecords->get(), folder, 4242, [&run] { run.Look(); });
      Write(folder / "HAVRISK.DAT", kRecord);
      if (c.seen != Seen::OnlyAtTheEnd) {
        for (int polls = 0; !run.Latest() && polls < 500; ++polls) io.run_one_for(10ms);
        ASSERT_TRUE(run.Latest()) << "the record was not seen as it was written";
      }
      if (c.seen == Seen::AgainJustBeforeTheEnd) Write(folder / "HAVRISK.DAT", kRecord);
      run.End(0, EndReason::ProgramEnded);
      ASSERT_TRUE(run.Latest()) << "the end did not take the record";
      EXPECT_EQ(run.Latest()->run, 4242);
      io.run_for(50ms);
    }
    auto reader = records::OpenStore(place);
    ASSERT_TRUE(reader);
    auto rows = (*reader)->Find({});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().endReason, records::EndReason::ProgramEnded);
    EXPECT_EQ(rows->front().status, 0);
    EXPECT_FALSE(fs::exists(folder)) << "the run's folder stayed after its rows were committed";
    ASSERT_TRUE((*reader)->Forget("ANNA LIND"));
  }
}

}  // namespace
}  // namespace console::web
