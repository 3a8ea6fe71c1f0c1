/*
 * Checks the launcher's pure decisions, with no screen or keyboard: how two strings are ordered,
 * and which polled keys the menu takes as a choice. A key is first normalised and then tested.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launcher/decisions.h"

namespace launcher {
namespace {

// Builds a string of one byte from its number, for codes above 127 as well.
std::string Byte(int code) {
  return std::string(1, static_cast<char>(code));
}

// Bytes must compare as unsigned: as signed chars, code 130 would be negative and sort before Z.
// The extended key is built with its length, since its first byte is 0 and would end a C string at
// once.
TEST(LauncherStringOrder, ComparesUnsignedBytesShorterFirst) {
  struct Case {
    const char* label;
    std::string left;
    std::string right;
    bool before;
  };
  const Case cases[] = {
      {"empty before any text", "", "\x01", true},
      {"nothing before empty", "A", "", false},
      {"common beginning, shorter first", "AB", "ABC", true},
      {"code 130 above Z", "Z", Byte(130), true},
      {"code 255 above code 127", Byte(127), Byte(255), true},
      {"extended key below @", std::string("\0H", 2), "@", true},
      {"first differing byte decides", "B", "AZ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ComesBefore(c.left, c.right), c.before);
  }
}

// One polled key through the menu's mapping and acceptance test; no value means
// the menu keeps polling.
std::optional<std::string> MenuResult(const std::string& key) {
  // The test sees only the normalised key, so small letters and the backquote pass by way of their
  // mapped forms.
  std::string normalised = NormaliseMenuKey(key);
  if (!IsMenuChoice(normalised)) return std::nullopt;
  return normalised;
}

TEST(LauncherMenuKey, AcceptsLettersAToGInEitherCaseAndTheHiddenKey) {
  struct Case {
    const char* label;
    std::string key;
    std::optional<std::string> choice;
  };
  // The mapping lowers a code by 32: a, 97, becomes A, 65, and the backquote, 96, becomes @, 64.
  // It must be applied only once. Code 128 becomes 96 and is refused; a second pass would make it
  // 64 and so open the hidden choice. The keys next to the accepted range, such as h, _ and [,
  // show that nothing beyond @ and A to G gets through.
  const Case cases[] = {
      {"small a", "a", "A"},
      {"capital F", "F", "F"},
      {"capital A", "A", "A"},
      {"small f", "f", "F"},
      {"capital G", "G", "G"},
      {"small g", "g", "G"},
      {"at sign", "@", "@"},
      {"backquote", "`", "@"},
      {"small h", "h", std::nullopt},
      {"capital H", "H", std::nullopt},
      {"small z", "z", std::nullopt},
      {"capital Z", "Z", std::nullopt},
      {"digit", "1", std::nullopt},
      {"space", " ", std::nullopt},
      {"Enter", "\r", std::nullopt},
      {"Esc", "\x1b", std::nullopt},
      {"question mark", "?", std::nullopt},
      {"open bracket maps below @", "[", std::nullopt},
      {"underscore maps below @", "_", std::nullopt},
      {"brace maps to [", "{", std::nullopt},
      {"code 127 maps to _", Byte(127), std::nullopt},
      {"code 128 maps to ` and is not mapped again", Byte(128), std::nullopt},
      {"code 130 maps to b and is not mapped again", Byte(130), std::nullopt},
      {"code 135 maps to g and is not mapped again", Byte(135), std::nullopt},
      {"code 255", Byte(255), std::nullopt},
      {"Up arrow", std::string("\0H", 2), std::nullopt},
      {"Down arrow", std::string("\0P", 2), std::nullopt},
      {"Left arrow", std::string("\0K", 2), std::nullopt},
      {"Right arrow", std::string("\0M", 2), std::nullopt},
      {"extended key with scan code 32", std::string("\0 ", 2), std::nullopt},
      {"no key waiting", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(MenuResult(c.key), c.choice);
  }
}

}  // namespace
}  // namespace launcher
