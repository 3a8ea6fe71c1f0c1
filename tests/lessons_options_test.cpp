/*
 * Checks that an argument list becomes an Options value, or an error whose text names the argument
 * at fault. Console options are gathered unread after a "--", so they are not checked here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lessons/options.h"

namespace lessons {
namespace {

// Words after "--" are passed on even when they look like this command's own: "--shared" there
// leaves shared without a value, and "--bogus" is no error. The "--" itself is dropped.
TEST(LessonsOptions, ReadsEachOption) {
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<std::string> shared;
    std::vector<std::string> consoleOptions;
    bool onScreen, help, version;
  } cases[] = {
      {"none", {}, std::nullopt, {}, false, false, false},
      {"shared folder", {"--shared", "/srv/lessons"}, "/srv/lessons", {}, false, false, false},
      {"on screen", {"--on-screen"}, std::nullopt, {}, true, false, false},
      {"help", {"--help"}, std::nullopt, {}, false, true, false},
      {"short help", {"-h"}, std::nullopt, {}, false, true, false},
      {"version", {"--version"}, std::nullopt, {}, false, false, true},
      {"all after -- is the console's",
       {"--on-screen", "--", "--terminal", "--shared", "--bogus"},
       std::nullopt,
       {"--terminal", "--shared", "--bogus"},
       true,
       false,
       false},
      {"nothing after --", {"--shared", "s", "--"}, "s", {}, false, false, false},
  };
  for (const auto& c : cases) {
    auto parsed = ParseOptions(c.arguments);
    ASSERT_TRUE(parsed) << c.label;
    const Options& options = *parsed;
    EXPECT_EQ(options.shared, c.shared) << c.label;
    EXPECT_EQ(options.consoleOptions, c.consoleOptions) << c.label;
    EXPECT_EQ(options.onScreen, c.onScreen) << c.label;
    EXPECT_EQ(options.help, c.help) << c.label;
    EXPECT_EQ(options.version, c.version) << c.label;
  }
}

// The first bad argument decides: "-x" is reported although "--help" comes after it. An empty
// folder name counts as a missing one, and a bare word is refused like an unknown option.
TEST(LessonsOptions, BadOptionsAreNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--shared"}, "--shared needs a folder"},
      {{"--shared", ""}, "--shared needs a folder"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--on-screen", "-x", "--help"}, "unknown option -x"},
      {{"--shared", "s", "extra"}, "unknown option extra"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseOptions(c.arguments);
    ASSERT_FALSE(parsed) << c.message;
    EXPECT_EQ(parsed.error().Text(), c.message);
  }
}

}  // namespace
}  // namespace lessons
