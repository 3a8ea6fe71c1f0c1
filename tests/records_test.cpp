// The class records: the lesson record's parse, the SQLite store, its
// readings and the CSV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "as_nobody.h"
#include "console/records/command.h"
#include "console/records/export.h"
#include "console/records/lesson_record.h"
#include "console/records/open_store.h"
#include "console/records/sqlite_store.h"
#include "temp_folder.h"

namespace {

using console::records::ClassRecord;
using console::records::Clock;
using console::records::EndReason;
using console::records::Filter;
using console::records::ParseLessonRecord;

// The bytes of a literal that may hold bytes 0.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(LessonRecordParse, TakesTheFourFieldsAsWrittenAndTheLesson) {
  struct Case {
    std::string line;
    std::string name, date, topic, start;
    char letter;
    std::string module;
  };
  const std::vector<Case> cases = {
      {"\"JOHNSMITH\",\"03-14-1988\",\"Osmosis\",45258.60641311453\r\n", "JOHNSMITH", "03-14-1988",
       "Osmosis", "45258.60641311453", 'B', "TELSIR.KVX"},
      {"\"A\"B,C \",\"01-05-2001\",\"MCQ\",5.492549321979919E-002\r\n", "A\"B,C ", "01-05-2001",
       "MCQ", "5.492549321979919E-002", 'F', "PRANDEL.KVX"},
      {"\"\",\"\",\"12-31-1999\",\"Fluids\",0", "\",\"", "12-31-1999", "Fluids", "0", 'A',
       "ORVANDE.KVX"},
      {Bytes("\"N\0\x82\xE1\",\"02-29-2024\",\"Compartments\",.9886588779563854\r\n"),
       Bytes("N\0\x82\xE1"), "02-29-2024", "Compartments", ".9886588779563854", 'E',
       "QUESTRAL.KVX"},
  };
  for (const auto& c : cases) {
    const auto record = ParseLessonRecord(c.line);
    ASSERT_TRUE(record) << c.line;
    EXPECT_EQ(record->name, c.name);
    EXPECT_EQ(record->date, c.date);
    EXPECT_EQ(record->topic, c.topic);
    EXPECT_EQ(record->startTime, c.start);
    EXPECT_EQ(record->letter, c.letter);
    EXPECT_EQ(record->moduleFile, c.module);
  }
}

TEST(LessonRecordParse, FindsTheLessonByItsModuleWhereTheTopicIsUnknown) {
  const auto record =
      ParseLessonRecord("\"JOHNSMITH\",\"03-14-1988\",\"Other\",1\r\n", "MABRUNE.KVX");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->letter, 'C');
  EXPECT_EQ(record->moduleFile, "MABRUNE.KVX");
}

TEST(LessonRecordParse, RefusesWhatIsNoRecord) {
  for (const std::string_view line : {
           "",
           "JOHNSMITH",
           "\"JOHN\",\"03-14-1988\",\"Osmosis\"",
           "\"JOHN\",\"3-14-1988\",\"MCQ\",1",
           "\"JOHN\",\"03-14-1988\",\"MCQ\",1x",
           "JOHN\",\"03-14-1988\",\"MCQ\",1",
           "\"JOHN\",\"03-14-1988\",\"Os mosis\",1",
           "\"\",\"03-14-1988\",\"MCQ\",",
       })
    EXPECT_FALSE(ParseLessonRecord(line)) << line;
}

TEST(LessonRecordParse, ShowsTheNameInUnicode) {
  EXPECT_EQ(console::records::NameText(Bytes("\x80\x82\xE1\x94 \0Z")), "Çéßö  Z");
}

ClassRecord Row(std::string key, std::string_view line, std::int64_t run, std::string server,
                Clock::time_point takenAt) {
  return console::records::MakeClassRecord(std::move(key), *ParseLessonRecord(line), takenAt, run,
                                           std::move(server));
}

const Clock::time_point kMorning =
    std::chrono::sys_days(std::chrono::year(2026) / 12 / 24) + std::chrono::hours(9);

class SqliteRecords : public ::testing::Test {
 protected:
  std::unique_ptr<console::records::Store> Open() {
    auto store = console::records::OpenSqliteStore(folder.path() / "state");
    EXPECT_TRUE(store) << (store ? "" : store.error().text);
    return store ? std::move(*store) : nullptr;
  }
  TempFolder folder;
};

TEST_F(SqliteRecords, KeepsEachRecordOnceWithItsExactFieldsAndItsEnd) {
  const std::string line =
      Bytes("\"O'NEIL, \"JO\"\0\x82\",\"03-14-1988\",\"Osmosis\",45258.60641311453\r\n");
  {
    auto store = Open();
    const ClassRecord row = Row("run-7/a", line, 7, "lab-1", kMorning);
    ASSERT_TRUE(store->Add(row));
    ASSERT_TRUE(store->Add(row));
    ASSERT_TRUE(store->End({"run-7/a", 0, EndReason::TabClosed, std::chrono::seconds(95)}));
    ASSERT_TRUE(store->End({"run-7/a", 1, EndReason::Idle, std::chrono::seconds(99)}));
  }
  auto store = Open();
  auto rows = store->Find({});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const ClassRecord& row = rows->front();
  EXPECT_EQ(row.record.name, Bytes("O'NEIL, \"JO\"\0\x82"));
  EXPECT_EQ(row.nameText, "O'NEIL, \"JO\" é");
  EXPECT_EQ(row.record.date, "03-14-1988");
  EXPECT_EQ(row.record.topic, "Osmosis");
  EXPECT_EQ(row.record.startTime, "45258.60641311453");
  EXPECT_EQ(row.record.letter, 'B');
  EXPECT_EQ(row.record.moduleFile, "TELSIR.KVX");
  EXPECT_EQ(row.takenAt, kMorning);
  EXPECT_EQ(row.run, 7);
  EXPECT_EQ(row.server, "lab-1");
  EXPECT_EQ(row.status, 0);
  EXPECT_EQ(row.endReason, EndReason::TabClosed);
  EXPECT_EQ(row.duration, std::chrono::seconds(95));
  EXPECT_EQ(*store->SchemaVersion(), console::records::kSchemaVersion);

  struct stat file {};
  ASSERT_EQ(::stat((folder.path() / "state" / console::records::kSqliteFile).c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(SqliteRecords, FindsForgetsAndRemovesOldRows) {
  auto store = Open();
  const auto day = std::chrono::days(1);
  ASSERT_TRUE(store->Add(
      Row("1", "\"ANNA LIND\",\"12-20-2026\",\"Fluids\",1", 1, "a", kMorning - 4 * day)));
  ASSERT_TRUE(
      store->Add(Row("2", "\"BORIS KEEN\",\"12-23-2026\",\"MCQ\",2", 2, "a", kMorning - day)));
  ASSERT_TRUE(store->Add(Row("3", "\"ANNA LIND\",\"12-24-2026\",\"MCQ\",3", 3, "b", kMorning)));
  ASSERT_TRUE(store->Add(Row("4", "\"ANNALISE BO\",\"12-24-2026\",\"MCQ\",4", 4, "b", kMorning)));

  const auto keys = [&](const Filter& filter) {
    std::string found;
    auto rows = store->Find(filter);
    for (const auto& row : *rows) found += row.key;
    return found;
  };
  EXPECT_EQ(keys({}), "1234");
  EXPECT_EQ(keys({std::chrono::sys_days(std::chrono::year(2026) / 12 / 23), {}, {}}), "234");
  EXPECT_EQ(keys({{}, 'F', {}}), "234");
  EXPECT_EQ(keys({{}, {}, "anna"}), "134");
  EXPECT_EQ(keys({{}, 'F', "ANNA LIND"}), "3");

  EXPECT_EQ(*store->Forget("anna lind"), 2);
  EXPECT_EQ(keys({}), "24");
  EXPECT_EQ(*store->RemoveOlderThan(kMorning - std::chrono::hours(1)), 1);
  EXPECT_EQ(keys({}), "4");
}

TEST_F(SqliteRecords, ACallerReadsWhileTheServerWrites) {
  auto writer = Open();
  ASSERT_TRUE(writer->Add(Row("1", "\"ANNA LIND\",\"12-20-2026\",\"Fluids\",1", 1, "a", kMorning)));
  console::records::RecordsCommand command;
  command.place.folder = folder.path() / "state";
  command.table = true;
  std::ostringstream out, errors;
  EXPECT_EQ(console::records::RunRecordsCommand(command, out, errors), 0);
  EXPECT_NE(out.str().find("2026-12-24 09:00:00  a       1    ANNA LIND  2026-12-20  Fluids  A"),
            std::string::npos)
      << out.str();
  ASSERT_TRUE(writer->Add(Row("2", "\"ANNA LIND\",\"12-20-2026\",\"Fluids\",2", 2, "a", kMorning)));

  command.forget = "Anna Lind";
  out.str("");
  EXPECT_EQ(console::records::RunRecordsCommand(command, out, errors), 0);
  EXPECT_EQ(out.str(), "Removed 2 rows of \"Anna Lind\".\n");
  EXPECT_EQ(errors.str(), "");
}

// Whether another process finds a lock of this one on `file`: the server's
// connections hold one for as long as they are open.
bool LockedByThisProcess(const std::filesystem::path& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    std::_Exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The server holds two connections, the writer's and the teacher's page's.
// Opening the second must not cost the first its lock on the file: without
// it, a reader in another process that closes takes itself for the last,
// removes the write-ahead log, and every commit after lands where no other
// process sees it, nor survives a kill.
TEST_F(SqliteRecords, ASecondConnectionLeavesTheFirstItsLock) {
  auto writer = Open();
  ASSERT_TRUE(writer->Add(Row("1", "\"ANNA LIND\",\"12-20-2026\",\"Fluids\",1", 1, "a", kMorning)));
  const auto file = folder.path() / "state" / console::records::kSqliteFile;
  ASSERT_TRUE(LockedByThisProcess(file));
  auto reader = Open();
  ASSERT_TRUE(reader);
  EXPECT_TRUE(LockedByThisProcess(file));
  reader.reset();
  EXPECT_TRUE(LockedByThisProcess(file)) << "the writer's lock went with the reader";
}

TEST_F(SqliteRecords, RefusesWhatItCannotOpenInOneLine) {
  std::filesystem::create_directories(folder.path() / "state");
  std::ofstream(folder.path() / "state" / console::records::kSqliteFile) << "not a database\n";
  const std::string newer = (folder.path() / "newer").string();
  {
    std::filesystem::create_directories(newer);
    auto store = console::records::OpenSqliteStore(newer);
    ASSERT_TRUE(store);
  }
  // A database of a later schema: SQLite keeps the version at byte 60 of the
  // file's header, big-endian.
  const std::filesystem::path future = folder.path() / "future";
  {
    std::filesystem::create_directories(future);
    ASSERT_TRUE(console::records::OpenSqliteStore(future));
    std::fstream file(future / console::records::kSqliteFile,
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(60);
    file.write("\0\0\0\x02", 4);
  }
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(newer.c_str(), 0777);
  const std::string unwritable = AsNobody([&] {
    auto store = console::records::OpenSqliteStore(newer);
    return store ? std::string() : store.error().text;
  });
  const struct {
    console::records::StorePlace place;
    std::string starts;
  } cases[] = {
      {{"", folder.path() / "state", ""}, (folder.path() / "state").string()},
      {{"", future, ""},
       (future / console::records::kSqliteFile).string() +
           ": the class records' schema is version 2, newer than this program's 1"},
      {{"mysql://server/db", "", ""}, "records: \"mysql://server/db\" is no postgresql:// URL"},
      {{"postgresql://lessons:secret@server/db", "", ""},
       "records: the URL may not hold the password"},
      {{"postgresql://server/db", "", folder.path() / "missing"},
       "cannot read the class records' password file " + (folder.path() / "missing").string()},
  };
  for (const auto& c : cases) {
    auto store = console::records::OpenStore(c.place);
    ASSERT_FALSE(store) << c.starts;
    EXPECT_TRUE(store.error().text.starts_with(c.starts)) << store.error().text;
    EXPECT_EQ(store.error().text.find('\n'), std::string::npos) << store.error().text;
  }
  EXPECT_NE(unwritable.find("class-records.sqlite: "), std::string::npos) << unwritable;
}

TEST(RecordsFolder, IsTheServicesStateElseTheUsers) {
  const struct {
    const char *service, *state, *home, *folder;
  } cases[] = {
      {"/var/lib/lessons-web:/var/lib/other", "/s", "/h", "/var/lib/lessons-web"},
      {nullptr, "/s", "/h", "/s/lessons"},
      {nullptr, "relative", "/h", "/h/.local/state/lessons"},
      {nullptr, nullptr, nullptr, ""},
  };
  const auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  std::vector<std::optional<std::string>> before;
  for (const char* name : {"STATE_DIRECTORY", "XDG_STATE_HOME", "HOME"})
    before.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                       : std::nullopt);
  for (const auto& c : cases) {
    set("STATE_DIRECTORY", c.service);
    set("XDG_STATE_HOME", c.state);
    set("HOME", c.home);
    EXPECT_EQ(console::records::DefaultStateFolder(), c.folder) << c.folder;
  }
  int index = 0;
  for (const char* name : {"STATE_DIRECTORY", "XDG_STATE_HOME", "HOME"}) {
    set(name, before[index] ? before[index]->c_str() : nullptr);
    ++index;
  }
}

TEST(RecordsDay, TakesRealDaysOnly) {
  EXPECT_EQ(console::records::ParseDay("2024-02-29"),
            std::chrono::sys_days(std::chrono::year(2024) / 2 / 29));
  for (const std::string_view text : {"2023-02-29", "2024-2-29", "24-02-29", "2024-02-29x", ""})
    EXPECT_FALSE(console::records::ParseDay(text)) << text;
}

TEST(RecordsCsv, QuotesEveryCellAndDisarmsFormulas) {
  std::vector<ClassRecord> rows{
      Row("1", "\"=CMD|' /C CALC'!A0\",\"12-20-2026\",\"Fluids\",1", 1, "a", kMorning),
      Row("2", "\"SMITH, \"J\"\",\"12-20-2026\",\"MCQ\",2", 2, "-b", kMorning),
  };
  rows[1].endReason = EndReason::NotResumed;
  rows[1].status = 143;
  rows[1].duration = std::chrono::milliseconds(61400);
  std::ostringstream out;
  console::records::WriteCsv(out, rows);
  EXPECT_EQ(out.str(),
            "\xEF\xBB\xBF\"taken (UTC)\",\"server\",\"run\",\"name\",\"date\",\"topic\",\"lesson\","
            "\"module\",\"start time\",\"end reason\",\"status\",\"duration (s)\"\r\n"
            "\"2026-12-24 09:00:00\",\"a\",\"1\",\"'=CMD|' /C CALC'!A0\",\"2026-12-20\",\"Fluids\","
            "\"A\",\"ORVANDE.KVX\",\"1\",\"\",\"\",\"\"\r\n"
            "\"2026-12-24 09:00:00\",\"'-b\",\"2\",\"SMITH, \"\"J\"\"\",\"2026-12-20\",\"MCQ\","
            "\"F\",\"PRANDEL.KVX\",\"2\",\"not resumed\",\"143\",\"61.4\"\r\n");
}

}  // namespace
