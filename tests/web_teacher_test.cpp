/*
 * Checks the teacher's side of the web server in three ways. One test feeds screens, each with the
 * step held before it, to WhereOf and compares the step that comes out. Another turns a download's
 * query string into a filter or a refusal. The last fills a store on disk, then compares the CSV
 * made through a query callback with what the records command prints from the same folder.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "console/records/command.h"
#include "console/records/lesson_record.h"
#include "console/records/sqlite_store.h"
#include "console/web/teacher_records.h"
#include "console/web/teacher_where.h"
#include "temp_folder.h"

namespace console::web {
namespace {

// Rows are counted from 0, and a row not named keeps what a fresh ScreenLines holds, so a test
// lists just the rows that matter.
common::ScreenLines Screen(std::initializer_list<std::pair<int, std::string>> rows) {
  common::ScreenLines lines;
  for (const auto& [row, text] : rows) lines.rows[static_cast<std::size_t>(row)] = text;
  return lines;
}

// The launcher's screens as the run's text gives them, and what comes after each.
TEST(TeacherWhere, FollowsTheLauncherIntoTheLesson) {
  const auto title = Screen({{17, " Tessavon"}, {18, " For Universities & Schools."}});
  const auto intro = Screen({{1, "         Korvalindemaxion"}, {2, "         ================"}});
  const auto menu = Screen({{0, "Please select by letter from:"}, {10, "Your choice? (A-G)"}});
  const auto name = Screen({{0, "Please enter at least 7 letters:"}, {2, "What is your name A"}});
  const auto lesson = Screen({{3, "Osmosis is the movement of water"}});
  const common::ScreenLines blank;
  struct Case {
    const char* label;
    // A reference, so the screens must be named variables that outlive the table.
    const common::ScreenLines& text;
    // The text alone does not settle the step: the same lesson screen leaves Menu at Menu but
    // moves Name on to Lesson.
    Where before;
    Where want;
  } cases[] = {
      {"a blank screen at the start", blank, Where::Starting, Where::Starting},
      {"the title", title, Where::Starting, Where::Title},
      {"an introduction page", intro, Where::Title, Where::Introduction},
      {"the menu", menu, Where::Introduction, Where::Menu},
      {"the name", name, Where::Menu, Where::Name},
      {"a screen of no step before the name", lesson, Where::Menu, Where::Menu},
      {"the blank screen of the hand-over", blank, Where::Name, Where::Name},
      {"the lesson's first screen", lesson, Where::Name, Where::Lesson},
      {"the lesson, on", lesson, Where::Lesson, Where::Lesson},
      {"the menu again after the lesson", menu, Where::Lesson, Where::Menu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WhereOf(c.text, c.before), c.want);
  }
}

TEST(TeacherRecords, FiltersOfTheDownloadsQuery) {
  // The token in the query does not disturb the filter, and the small letter b comes back as 'B'.
  auto both = RecordsFilter("token=x&since=2026-12-24&lesson=b");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->since, records::ParseDay("2026-12-24"));
  EXPECT_EQ(both->letter, 'B');
  // Empty values, as a form with blank fields sends them, mean no limit and are not an error.
  auto none = RecordsFilter("token=x&since=&lesson=");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->since || none->letter);
  // A day the calendar lacks, a word, two letters and a digit must each refuse the whole query,
  // not be passed over.
  for (const char* bad : {"since=2026-02-30", "since=yesterday", "lesson=AB", "lesson=1"})
    EXPECT_FALSE(RecordsFilter(bad)) << bad;
}

// The download is the CSV `console --records` prints for the same filter, and a
// store that cannot be read gives its one line.
TEST(TeacherRecords, DownloadIsTheRecordsCommandsCsv) {
  TempFolder folder;
  // The same "state" folder is given to the command below, so both sides read the same records.
  auto store = records::OpenSqliteStore(folder.path() / "state");
  ASSERT_TRUE(store);
  const auto morning =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 24) + std::chrono::hours(9);
  // Text that puts CSV writing to the test: a name beginning with an equals sign and one holding
  // doubled quotes.
  const char* lines[] = {"\"ANNA LIND\",\"12-20-2026\",\"Fluids\",1",
                         "\"=HYPERLINK(1)\",\"12-20-2026\",\"Osmosis\",2",
                         "\"BO \"\"B\"\" KARLSSON\",\"12-21-2026\",\"Fluids\",3"};
  // Raised before use, so the runs are 1, 2 and 3, and their times fall at 09:00 on 24, 25 and 26
  // December, apart from the dates inside the lines.
  std::int64_t run = 0;
  for (const char* line : lines) {
    ++run;
    ASSERT_TRUE((*store)->Add(
        records::MakeClassRecord(std::to_string(run), *records::ParseLessonRecord(line),
                                 morning + std::chrono::hours(24 * (run - 1)), run, "school")));
  }
  // Holds the store by reference, so the store must outlive the query.
  RecordsQuery query = [&store](const records::Filter& filter) { return (*store)->Find(filter); };
  for (const char* wanted : {"", "since=2026-12-25", "lesson=A", "since=2026-12-25&lesson=A"}) {
    SCOPED_TRACE(wanted);
    records::RecordsCommand command;
    command.place.folder = folder.path() / "state";
    command.filter = *RecordsFilter(wanted);
    std::ostringstream out, errors;
    // Asserted, since after a failed command the comparison of the two outputs would say nothing.
    ASSERT_EQ(records::RunRecordsCommand(command, out, errors), 0) << errors.str();
    auto csv = RecordsCsv(query, command.filter);
    ASSERT_TRUE(csv);
    EXPECT_EQ(*csv, out.str());
  }
  // Stands in for a store that fails on every search, so the refusal's text can be followed
  // through RecordsCsv unchanged.
  RecordsQuery broken = [](const records::Filter&) {
    return console_link::Result<std::vector<records::ClassRecord>, console_link::Refusal>(
        console_link::Refusal{"the records' database is locked"});
  };
  auto refused = RecordsCsv(broken, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "the records' database is locked");
}

}  // namespace
}  // namespace console::web
