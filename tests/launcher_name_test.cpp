/*
 * Checks how a typed line becomes a student name. Each table row goes through NameField alone, so
 * that the raw field shows, and then through the whole chain of field, length check and kept form,
 * where a field that is too short gives no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launcher/decisions.h"

namespace launcher {
namespace {

// The student name one typed line leads to; no value means the request repeats.
std::optional<std::string> NameFromLine(const std::string& line) {
  // The length is judged on the field and not on the line: "SMITH, JOHN" has eleven characters,
  // but its field "SMITH" has five and gives no name.
  const std::string field = NameField(line);
  if (!IsLongEnoughName(field)) return std::nullopt;
  return KeptName(field);
}

TEST(LauncherNameEntry, TakesTheNameFieldThenCutsAndUpperCasesIt) {
  struct Case {
    const char* label;
    std::string line;
    std::string field;
    std::optional<std::string> studentName;
  };
  // A hex escape takes in each hex digit that follows it, so the character after one must not be
  // 0-9 or a-f unless a new escape starts there. The code 0 row uses std::string(7, '\0') because
  // a plain literal would end at its first zero.
  const Case cases[] = {
      {"empty line", "", "", std::nullopt},
      {"blanks only", " \t\n  ", "", std::nullopt},
      {"surname before a comma", "SMITH, JOHN", "SMITH", std::nullopt},
      {"quoted text keeps its comma", "\"Smith, John\"", "Smith, John", "SMITH, JOHN"},
      {"text after the closing quote", "\"Johnson\" Smith, Ann", "Johnson", "JOHNSON"},
      {"unclosed quote runs to the end", "\"Lee, Ann  ", "Lee, Ann  ", "LEE, ANN  "},
      {"empty quotes", "\"\"Johnson", "", std::nullopt},
      {"quote after the start is ordinary", "O\"Brien", "O\"Brien", "O\"BRIEN"},
      {"leading blanks skipped", "   Amy", "Amy", std::nullopt},
      {"tab and line feed skipped", "\t\nJohnson", "Johnson", "JOHNSON"},
      {"trailing blanks kept", "Amy    ", "Amy    ", "AMY    "},
      {"six letters too few", "Amelia", "Amelia", std::nullopt},
      {"seven digits", "1234567", "1234567", "1234567"},
      {"seven full stops", ".......", ".......", "......."},
      {"thirty characters cut to 25", "abcdefghijklmnopqrstuvwxyz1234",
       "abcdefghijklmnopqrstuvwxyz1234", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"u umlaut capitalised, a grave kept", "M\x81ller \x85 Co", "M\x81ller \x85 Co",
       "M\x9aLLER \x85 CO"},
      {"the seven accented small letters", "\x84\x94\x81\x82\xa4\x86\x87",
       "\x84\x94\x81\x82\xa4\x86\x87", "\x8e\x99\x9a\x90\xa5\x8f\x80"},
      {"e grave and neighbours of a to z kept", "`az{\x8a@Z", "`az{\x8a@Z", "`AZ{\x8a@Z"},
      {"seven Right arrows give code 0", std::string(7, '\0'), std::string(7, '\0'),
       std::string(7, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NameField(c.line), c.field);
    EXPECT_EQ(NameFromLine(c.line), c.studentName);
  }
}

}  // namespace
}  // namespace launcher
