/*
 * Checks where configuration files are looked for and how their text is read into keys, values and
 * line numbers. The environment's values are passed in as optional strings, so the cases do not
 * depend on the machine that runs them. The parser likewise gets its text directly, and each
 * variant of a text is compared with the reading of its plain form.
 */
#include "console_link/config_file.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The files asked, in their order, for each environment.
TEST(ConfigFile, TheFilesAskedFromTheEnvironment) {
  struct Case {
    const char* label;
    // No value stands for an unset variable, which is not the same input as an empty one.
    std::optional<std::string> configHome, home, configDirs;
    std::vector<std::filesystem::path> files;
  };
  // In the last case the list splits at its colons into lab, /etc/lab, an empty entry and /srv/x/.
  // The relative and the empty entry are dropped, and the others keep their order.
  const Case cases[] = {
      {"the defaults",
       std::nullopt,
       "/home/anna",
       std::nullopt,
       {"/home/anna/.config/lessons/lessons.conf", "/etc/xdg/lessons/lessons.conf"}},
      {"XDG_CONFIG_HOME instead of the home's",
       "/cfg",
       "/home/anna",
       std::nullopt,
       {"/cfg/lessons/lessons.conf", "/etc/xdg/lessons/lessons.conf"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       "cfg",
       "/home/anna",
       std::nullopt,
       {"/home/anna/.config/lessons/lessons.conf", "/etc/xdg/lessons/lessons.conf"}},
      {"no absolute home", std::nullopt, "home", std::nullopt, {"/etc/xdg/lessons/lessons.conf"}},
      {"an empty XDG_CONFIG_DIRS is the default",
       std::nullopt,
       std::nullopt,
       "",
       {"/etc/xdg/lessons/lessons.conf"}},
      {"only the absolute XDG_CONFIG_DIRS",
       std::nullopt,
       std::nullopt,
       "lab:/etc/lab::/srv/x/",
       {"/etc/lab/lessons/lessons.conf", "/srv/x/lessons/lessons.conf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(console_link::ConfigFiles(c.configHome, c.home, c.configDirs), c.files);
  }
}

// A file saved on another system reads as it was written: with CR-LF line
// ends, or a byte-order mark before its first line.
TEST(ConfigFile, LineEndsAndAByteOrderMarkReadAsPlainLines) {
  const std::string lf =
      "# the class\n"
      "  \n"
      "web = 0.0.0.0:8081\n"
      "\t\n"
      "shared = /srv/lessons\n";
  // The line of two spaces now ends in a CR as well, and must still count as blank.
  const std::string crlf = std::regex_replace(lf, std::regex("\n"), "\r\n");
  // The three bytes stand before the "#", so unless they are skipped the first line no longer
  // begins as a comment.
  const std::string marked = "\xEF\xBB\xBF" + lf;
  auto plain = console_link::ParseConfig(lf);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 2u);
  for (const std::string& text : {crlf, marked}) {
    auto read = console_link::ParseConfig(text);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->size(), plain->size());
    for (std::size_t i = 0; i < plain->size(); ++i) {
      EXPECT_EQ((*read)[i].key, (*plain)[i].key);
      EXPECT_EQ((*read)[i].value, (*plain)[i].value);
      EXPECT_EQ((*read)[i].line, (*plain)[i].line);
    }
  }
}

}  // namespace
