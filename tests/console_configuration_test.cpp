/*
 * Checks how configuration files and the command line combine into one set of options. The files
 * are turned into options first, and the command line is parsed on top of them, so what it names
 * wins and the rest stays. Among the files the first to give a setting wins, and within a file the
 * last line does. The use passed in decides which settings are taken over, but not which lines are
 * checked.
 */
#include <gtest/gtest.h>

#include "console/configuration.h"
#include "console/options.h"

namespace console {
namespace {

const char* const kSystem = "/etc/xdg/lessons/lessons.conf";
const char* const kUser = "/home/anna/.config/lessons/lessons.conf";

// The options the files stand for, with the given command line after them.
Options Configured(const std::vector<ConfigText>& files, std::vector<std::string> given,
                   ConfigUse use = ConfigUse::Server) {
  // Both steps must succeed here, as their values are taken without a check; the test of bad lines
  // calls ConfiguredOptions itself.
  auto configured = ConfiguredOptions(files, use);
  // The files' options are the starting values that parsing overwrites. The null stands for no
  // form given by the environment.
  auto parsed = ParseOptions(given, nullptr, std::move(*configured));
  return std::move(*parsed);
}

TEST(ConsoleConfiguration, TheFileSetsWhatTheCommandLineDoesNot) {
  const std::vector<ConfigText> files = {
      {kSystem,
       "# the class of 2026\n"
       "web = 192.168.1.20:8081\n"
       "shared = /srv/lessons\n"
       "max-runs = 40\n"
       "web-loops = 6\n"
       "idle-minutes = 20\n"
       "resume-minutes = 2.5\n"
       "records = postgresql://db.school.example/lessons\n"
       "records-days = 365\n"},
  };
  const Options options = Configured(files, {"--web-config", "/usr/libexec/lessons/launcher"});
  ASSERT_TRUE(options.web);
  EXPECT_EQ(options.web->host, "192.168.1.20");
  EXPECT_EQ(options.web->port, 8081);
  EXPECT_EQ(options.shared, "/srv/lessons");
  EXPECT_EQ(options.server.maxRuns, 40);
  EXPECT_EQ(options.server.loops, 6);
  EXPECT_EQ(options.server.idleLimit, std::chrono::minutes(20));
  // 2.5 minutes are 150 seconds, so the fraction must survive the conversion.
  EXPECT_EQ(options.server.resumeLimit, std::chrono::seconds(150));
  EXPECT_EQ(options.program, std::vector<std::string>{"/usr/libexec/lessons/launcher"});

  const Options overridden = Configured(
      files, {"--web-config", "--web", "9090", "--max-runs", "3", "--shared", "here", "prog"});
  // A port alone replaces the whole address: the host goes back to loopback and does not stay at
  // the file's 192.168.1.20.
  EXPECT_EQ(overridden.web->host, "127.0.0.1");
  EXPECT_EQ(overridden.web->port, 9090);
  EXPECT_EQ(overridden.server.maxRuns, 3);
  // A relative folder is accepted on the command line, while a file must give an absolute one.
  EXPECT_EQ(overridden.shared, "here");
  EXPECT_EQ(overridden.server.idleLimit, std::chrono::minutes(20));

  const Options url = Configured(files, {"--web-url"}, ConfigUse::Address);
  EXPECT_EQ(url.web->port, 8081);
  EXPECT_FALSE(url.shared) << "--web-url takes the address alone";
  EXPECT_EQ(options.records.place.records, "postgresql://db.school.example/lessons");
  EXPECT_EQ(options.recordsDays, 365);

  const Options records = Configured(files, {"--records"}, ConfigUse::Records);
  EXPECT_EQ(records.records.place.records, "postgresql://db.school.example/lessons");
  // Comparing with fresh options shows that the file's 40 was not taken, without repeating the
  // default here.
  EXPECT_EQ(records.server.maxRuns, Options{}.server.maxRuns)
      << "--records takes the records alone";
}

TEST(ConsoleConfiguration, TheUsersFileFirstAndInAFileItsLastLine) {
  const Options options = Configured(
      {{kUser, "web = 8082\nweb = 8083\n"}, {kSystem, "web = 0.0.0.0:8084\nmax-runs = 7\n"}},
      {"--web-config", "prog"});
  EXPECT_EQ(options.web->host, "127.0.0.1");
  EXPECT_EQ(options.web->port, 8083);
  EXPECT_EQ(options.server.maxRuns, 7);

  const Options defaults = Configured({}, {"--web-config", "prog"});
  // With no address set anywhere, --web-config listens on all interfaces, unlike a setting that
  // gives just a port.
  EXPECT_EQ(defaults.web->host, "0.0.0.0");
  EXPECT_EQ(defaults.web->port, 8080);
  EXPECT_FALSE(defaults.shared);
  EXPECT_EQ(defaults.server.maxRuns, Options{}.server.maxRuns);
}

TEST(ConsoleConfiguration, ABadLineIsOneLineNamingTheFileAndLine) {
  struct Case {
    const char* text;
    // The beginning of the message after the file's path; line numbers count comments and blank
    // lines.
    const char* error;
  } cases[] = {
      {"max-runs = 0\n", "line 1: max-runs needs a whole number, 1 or more"},
      {"web-loops = many\n", "line 1: web-loops needs a whole number from 1 to 256"},
      {"# x\nweb = localhost:80\n", "line 2: web needs [ADDRESS:]PORT"},
      {"\n\nidle-minutes = soon\n", "line 3: idle-minutes needs a number of minutes"},
      {"resume-minutes = 0\n", "line 1: resume-minutes needs a number of minutes from 0.0001"},
      {"run-memory = lots\n", "line 1: run-memory needs a whole number of MiB up to 1000000"},
      {"run-network = all\n", "line 1: run-network needs none or internet"},
      {"shared = lessons\n", "line 1: the shared folder must be an absolute path"},
      {"port = 8080\n", "line 1: unknown setting 'port'"},
      {"since = 2026-09-01\n", "line 1: unknown setting 'since'"},
      {"records = /srv/records\n", "line 1: records needs a postgresql:// URL"},
      {"web 8080\n", "line 1: expected 'KEY = VALUE'"},
      {"web =\n", "line 1: web has no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A bad line fails for the address alone too, even where the setting is one that this use
    // would not take.
    for (ConfigUse use : {ConfigUse::Server, ConfigUse::Address}) {
      auto configured = ConfiguredOptions({{kSystem, c.text}}, use);
      ASSERT_FALSE(configured);
      // rfind from position 0 matches at the very start or not at all, so the message may go on
      // after the expected words.
      EXPECT_EQ(configured.error().Text().rfind(std::string(kSystem) + " " + c.error, 0), 0u)
          << configured.error().Text();
      EXPECT_EQ(configured.error().Text().find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace console
