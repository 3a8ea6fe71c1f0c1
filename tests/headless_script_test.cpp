/*
 * Feeds script text to the parser and checks the commands it returns, or the line number of the
 * error. Commands are held in a variant, so the tests pick the expected alternative with std::get,
 * which throws if the parser chose another. Typed text and named keys both end up as key records,
 * and one table covers the two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless/script.h"

namespace console::headless {
namespace {

using console_link::KeyRecord;

// Parses a script of one line. A rejected line is recorded as a failure, and it yields no keys, as
// does a script that does not hold exactly one command, so the caller's comparison fails as well.
std::vector<KeyRecord> KeysOf(const std::string& line) {
  auto script = console::headless::ParseScript(line);
  if (!script) {
    ADD_FAILURE() << "rejected: " << script.error().message;
    return {};
  }
  if (script->size() != 1) return {};
  return std::get<console::headless::TypeKeys>(script->front().action).keys;
}

// A record holds a character code, or 0 and a second number for keys without one: Left is {0, 75}.
// In the raw strings the escapes reach the parser as written, while \xC3\xA9 puts two real bytes
// in the line, which give the single code 130, the same as the script's own \x82.
TEST(Script, TypeAndKeyLinesGiveKeyRecords) {
  struct Case {
    std::string line;
    std::vector<KeyRecord> keys;
  } cases[] = {
      {R"(type "aZ 1")", {{'a', 0}, {'Z', 0}, {' ', 0}, {'1', 0}}},
      {R"(type "\r\e\b\t")", {{13, 0}, {27, 0}, {8, 0}, {9, 0}}},
      {R"(type "\"\\")", {{'"', 0}, {'\\', 0}}},
      {R"(type "\x82\xff\x01")", {{130, 0}, {255, 0}, {1, 0}}},
      {"type \"\xC3\xA9\"", {{130, 0}}},  // é in UTF-8
      {R"(type "a#b"  # a comment)", {{'a', 0}, {'#', 0}, {'b', 0}}},
      {"key Enter", {{13, 0}}},
      {"key Space", {{32, 0}}},
      {"key Shift+Space", {{32, 0}}},
      {"key Left", {{0, 75}}},
      {"key PgDn", {{0, 81}}},
      {"key Del", {{0, 83}}},
      {"key F1", {{0, 59}}},
      {"key F10", {{0, 68}}},
      {"key F12", {{0, 134}}},
      {"key Ctrl+C", {{3, 0}}},
      {"key Alt+Q", {{0, 16}}},
      {"key Alt+M", {{0, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(KeysOf(c.line), c.keys);
  }
}

TEST(Script, OtherLines) {
  auto parsed = console::headless::ParseScript(
      "# setup\n"
      "\n"
      "wait input\n"
      "  wait pause   # comment\n"
      "wait start\nwait end\n"
      "clock 2001-01-05 824000\n"
      "snapshot out/menu.text\n"
      "snapshot a.png\nsnapshot a.pixels\n");
  ASSERT_TRUE(parsed);
  const auto& script = *parsed;
  // Ten lines of text, but the comment and the empty line give no command.
  ASSERT_EQ(script.size(), 8u);
  EXPECT_EQ(script[0].number, 3);
  EXPECT_EQ(std::get<Wait>(script[0].action).what, WaitFor::Input);
  EXPECT_EQ(std::get<Wait>(script[1].action).what, WaitFor::Pause);
  EXPECT_EQ(std::get<Wait>(script[2].action).what, WaitFor::Start);
  EXPECT_EQ(std::get<Wait>(script[3].action).what, WaitFor::End);
  const auto& clock = std::get<console::headless::SetClock>(script[4].action).reading;
  EXPECT_EQ(clock.date, (console::host::Date{2001, 1, 5}));
  EXPECT_EQ(clock.ticks, 824000u);
  EXPECT_EQ(std::get<console::headless::Snapshot>(script[5].action).file, "out/menu.text");
  // The format follows from the ending of the file name.
  EXPECT_EQ(std::get<console::headless::Snapshot>(script[5].action).format, SnapshotFormat::Text);
  EXPECT_EQ(std::get<console::headless::Snapshot>(script[6].action).format, SnapshotFormat::Png);
  EXPECT_EQ(std::get<console::headless::Snapshot>(script[7].action).format, SnapshotFormat::Pixels);
}

TEST(Script, BadLinesNameTheirLine) {
  // Several lie just past a limit: F12 is a key but F13 is not, and February 1988 has 29 days, so
  // the 30th is refused.
  const std::string bad[] = {
      "type abc",
      "type \"abc",
      "type \"\\x00\"",
      "type \"\\q\"",
      "type \"a\" b",
      "key Hyper",
      "key Ctrl+1",
      "key F13",
      "wait forever",
      "clock 1988-02-30 0",
      "clock 1988-13-01 0",
      "clock 1988-03-14",
      "clock 1988-03-14 1573040",
      "snapshot a.bmp",
      "jump 3",
      "type \"\xE2\x82\xAC\"",  // no key types the euro sign
      "type \"\xC0\xAF\"",      // an overlong slash
      "type \"\xED\xA0\x80\"",  // a surrogate
  };
  for (const auto& line : bad) {
    SCOPED_TRACE(line);
    // The good first line makes 2 the right answer, so a parser that reported the first line would
    // fail.
    auto parsed = console::headless::ParseScript("wait input\n" + line + "\n");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().line, 2);
  }
}

}  // namespace
}  // namespace console::headless
