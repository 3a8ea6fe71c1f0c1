/*
 * Checks how command-line arguments become options: the values, their defaults, the combinations
 * refused, the text of token files, the help and the choice of form. Options are read up to the
 * first argument that is not one; that argument is the program, and what follows belongs to it.
 * ParseOptions gives back either the options or an error, so tests of good input take the value at
 * once, while the table of bad input asks just for a failure. Its second argument carries the form
 * set in the environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "console/options.h"
#include "console/token_file.h"

namespace console {
namespace {

TEST(ConsoleOptions, HeadlessRun) {
  auto parsed = ParseOptions({"--headless", "--script", "s.txt", "--date", "2001-01-05", "--ticks",
                              "19", "--timeout", "30", "./launcher", "--not-ours"});
  const auto& options = *parsed;
  EXPECT_EQ(options.backend, BackendKind::Headless);
  EXPECT_EQ(options.script, "s.txt");
  EXPECT_EQ(options.start.date, (console::host::Date{2001, 1, 5}));
  EXPECT_EQ(options.start.ticks, 19u);
  EXPECT_EQ(options.timeout, std::chrono::seconds(30));
  // An unknown option after the program is passed on to it, whereas --bogus before the program is
  // refused further down.
  EXPECT_EQ(options.program, (std::vector<std::string>{"./launcher", "--not-ours"}));
}

TEST(ConsoleOptions, DefaultsToTheStartOfTheDemoDay) {
  auto parsed = ParseOptions({"--headless", "prog"});
  const auto& options = *parsed;
  EXPECT_EQ(options.start.date, (console::host::Date{1988, 3, 14}));
  EXPECT_EQ(options.start.ticks, 0u);
  EXPECT_EQ((*ParseOptions({"prog"})).backend, BackendKind::Default);
}

TEST(ConsoleOptions, WebServer) {
  auto parsed = ParseOptions({"--web", "0.0.0.0:8080", "--token", "0123456789abcdef", "--max-runs",
                              "5", "--web-loops", "3", "--idle-minutes", "2", "./launcher"});
  const auto& options = *parsed;
  // Stops the test here if there is no address, as the next lines read through the optional.
  ASSERT_TRUE(options.web);
  EXPECT_EQ(options.web->host, "0.0.0.0");
  EXPECT_EQ(options.web->port, 8080);
  EXPECT_EQ(options.server.token, "0123456789abcdef");
  EXPECT_EQ(options.server.maxRuns, 5);
  EXPECT_EQ(options.server.loops, 3);
  EXPECT_EQ(options.server.idleLimit, std::chrono::minutes(2));
  auto defaults = (*ParseOptions({"--web", "8080", "prog"}));
  // A bare port listens on loopback; reaching other machines takes an explicit address such as
  // 0.0.0.0.
  EXPECT_EQ(defaults.web->host, "127.0.0.1");
  EXPECT_FALSE(defaults.server.token);
  EXPECT_EQ(defaults.server.maxRuns, 64);
  // 0 marks a number of loops that was not given: as an argument, 0 is refused.
  EXPECT_EQ(defaults.server.loops, 0);
  // Unless told, a class of the default size is served on one loop, a school's on every core.
  const int cores =
      std::clamp(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)), 1, web::kMostDefaultLoops);
  // The core count above is held between 1 and kMostDefaultLoops, so a failing sysconf, which
  // returns -1, counts as one core.
  EXPECT_EQ(web::LoopsFor(1), 1);
  EXPECT_EQ(web::LoopsFor(web::kRunsPerLoop), 1);
  // One run more than a loop's share calls for a second loop, which a machine with a single core
  // does not get.
  EXPECT_EQ(web::LoopsFor(web::kRunsPerLoop + 1), std::min(2, cores));
  EXPECT_EQ(web::LoopsFor(2000), cores);
  EXPECT_EQ(defaults.server.idleLimit, std::chrono::minutes(30));
  EXPECT_EQ(defaults.server.confinement.network, web::RunNetwork::None);
  // 0 is a valid limit for processes, though --max-runs and --web-loops refuse it.
  auto bounded = *ParseOptions({"--web", "8080", "--run-processes", "0", "--run-memory", "300",
                                "--run-file-size", "2", "--run-folder-size", "9", "--run-network",
                                "internet", "prog"});
  const web::RunLimits& limits = bounded.server.confinement.limits;
  EXPECT_EQ(limits.processes, 0);
  EXPECT_EQ(limits.memoryMiB, 300u);
  EXPECT_EQ(limits.fileMiB, 2u);
  EXPECT_EQ(limits.folderMiB, 9u);
  EXPECT_EQ(bounded.server.confinement.network, web::RunNetwork::Internet);
  // 525600 minutes, or 365 days, is the longest limit accepted; 525601 is among the bad values
  // below.
  EXPECT_EQ((*ParseOptions({"--web", "8080", "--idle-minutes", "525600", "prog"})).server.idleLimit,
            std::chrono::minutes(525600));
  // --web-url takes no program, so these arguments are complete without one; adding one is an
  // error.
  auto url = (*ParseOptions(
      {"--web-url", "--web", "0.0.0.0:8080", "--token-file", "/etc/lessons/web-token"}));
  EXPECT_TRUE(url.webUrl);
  EXPECT_EQ(url.web->port, 8080);
  EXPECT_TRUE(url.program.empty());
  EXPECT_EQ((*ParseOptions({"--web-reload", "4242"})).webReload, 4242);
  auto configured = (*ParseOptions({"--web-url", "--token-file", "token"}));
  EXPECT_FALSE(configured.web) << "the address is left to the configuration file";
}

TEST(ConsoleOptions, ClassRecords) {
  auto server = *ParseOptions({"--web", "8080", "--records-db", "postgresql://db/lessons",
                               "--records-password-file", "/etc/lessons/records-password",
                               "--records-days", "365", "prog"});
  EXPECT_EQ(server.records.place.records, "postgresql://db/lessons");
  EXPECT_EQ(server.records.place.passwordFile, "/etc/lessons/records-password");
  EXPECT_EQ(server.recordsDays, 365);
  // Reading the records is a mode of its own: it needs neither --web nor a program, and refuses
  // both.
  auto reading = *ParseOptions({"--records", "--since", "2026-09-01", "--lesson", "b", "--name",
                                "lind", "--state-folder", "/var/lib/lessons-web"});
  EXPECT_TRUE(reading.readRecords);
  EXPECT_EQ(reading.records.filter.since, records::ParseDay("2026-09-01"));
  // The lesson was given as a small b; the filter holds the capital.
  EXPECT_EQ(reading.records.filter.letter, 'B');
  EXPECT_EQ(reading.records.filter.name, "lind");
  EXPECT_EQ(reading.stateFolder, "/var/lib/lessons-web");
  EXPECT_EQ((*ParseOptions({"--records", "--forget", "ANNA LIND"})).records.forget, "ANNA LIND");
  // lessons.conf's key for the database is "records"; the reading command is no key.
  ASSERT_NE(FindSetting("records"), nullptr);
  EXPECT_EQ(FindSetting("records")->name, "--records-db");
  // A key is not simply the option's name without its dashes: that works for records-days, but the
  // database has a key of its own.
  EXPECT_EQ(FindSetting("records-db"), nullptr);
  // The filters for reading are no settings, so a file with a since line is refused as having an
  // unknown key.
  EXPECT_EQ(FindSetting("since"), nullptr);
  EXPECT_EQ(FindSetting("records-days")->name, "--records-days");
}

TEST(ConsoleOptions, IdleAndResumeMinutesTakeDecimals) {
  using namespace std::chrono_literals;
  // A minute is 60000 ms, so 0.05 gives 3000 ms and 0.0001, the smallest step, gives 6 ms. Four
  // decimals thus come out as whole milliseconds. The last value lies one such step below the
  // upper limit, and leading zeros do no harm.
  const std::pair<const char*, std::chrono::milliseconds> cases[] = {
      {"0.05", 3s}, {"1.5", 90s}, {"0.0001", 6ms}, {"007", 7min}, {"525599.9999", 525600min - 6ms},
  };
  for (const auto& [text, limit] : cases) {
    EXPECT_EQ((*ParseOptions({"--web", "8080", "--idle-minutes", text, "prog"})).server.idleLimit,
              limit)
        << text;
    // Both limits must read the same text alike, so each case goes through both options.
    EXPECT_EQ(
        (*ParseOptions({"--web", "8080", "--resume-minutes", text, "prog"})).server.resumeLimit,
        limit)
        << text;
  }
}

// The rows are of several kinds: a value that is missing, malformed or out of range, options that
// exclude each other, options given without the mode they need, and a program that is missing or
// not wanted.
TEST(ConsoleOptions, BadOptionsAreRejected) {
  // Large values must be refused, not wrapped round: 200000000 minutes are 1.2e19 nanoseconds,
  // more than the 9.2e18 a signed 64-bit count holds. Others lie just past an edge: 31536001
  // seconds is one more than 365 days, and 0.00001 minutes is 0.6 ms, finer than the four decimals
  // that are read.
  const std::vector<std::string> bad[] = {
      {"--headless"},
      {"--bogus", "prog"},
      {"--headless", "--date", "1988-13-01", "prog"},
      {"--headless", "--ticks", "1573040", "prog"},
      {"--headless", "--ticks", "-1", "prog"},
      {"--timeout", "0", "prog"},
      {"--timeout", "31536001", "prog"},
      {"--timeout", "9223372036", "prog"},
      {"--terminal", "--script", "s", "prog"},
      {"--headless", "--script"},
      {"--window", "--terminal", "prog"},
      {"--headless", "--window", "prog"},
      {"--form", "blocks", "prog"},
      {"--form"},
      {"--window", "--form", "text", "prog"},
      {"--headless", "--form", "text", "prog"},
      {"--web", "localhost:80", "prog"},
      {"--web", "8080", "--headless", "prog"},
      {"--web", "8080", "--timeout", "5", "prog"},
      {"--web", "8080", "--token", "short", "prog"},
      {"--web", "8080", "--token", "has space 0123456789", "prog"},
      {"--web", "8080", "--max-runs", "0", "prog"},
      {"--web", "8080", "--web-loops", "0", "prog"},
      {"--web", "8080", "--web-loops", "257", "prog"},
      {"--web", "8080", "--idle-minutes", "0", "prog"},
      {"--web", "8080", "--idle-minutes", "525601", "prog"},
      {"--web", "8080", "--idle-minutes", "200000000", "prog"},
      {"--web", "8080", "--idle-minutes", "0.0", "prog"},
      {"--web", "8080", "--idle-minutes", "0.00001", "prog"},
      {"--web", "8080", "--idle-minutes", "525600.0001", "prog"},
      {"--web", "8080", "--idle-minutes", "1,5", "prog"},
      {"--web", "8080", "--idle-minutes", "-1", "prog"},
      {"--web", "8080", "--idle-minutes", "1e1", "prog"},
      {"--web", "8080", "--idle-minutes", "inf", "prog"},
      {"--web", "8080", "--resume-minutes", "0", "prog"},
      {"--web", "8080", "--run-memory", "-1", "prog"},
      {"--web", "8080", "--run-processes", "1000001", "prog"},
      {"--web", "8080", "--run-file-size", "1.5", "prog"},
      {"--web", "8080", "--run-folder-size", "", "prog"},
      {"--web", "8080", "--run-network", "tcp", "prog"},
      {"--run-network", "internet", "prog"},
      {"--web", "8080", "--resume-minutes", "0.00001", "prog"},
      {"--web", "8080", "--resume-minutes", "525601", "prog"},
      {"--resume-minutes", "5", "prog"},
      {"--max-runs", "3", "prog"},
      {"--token-file", "token", "prog"},
      {"--web", "8080", "--token-file"},
      {"--web", "8080", "--token-file", "token", "--token", "0123456789abcdef", "prog"},
      {"--web", "8080"},
      {"--web-url", "--web-config"},
      {"--web-url", "--shared", "/srv/lessons"},
      {"--shared", "/srv/lessons", "prog"},
      {"--web-config", "--headless", "prog"},
      {"--web-config"},
      {"--web-url", "--web", "0"},
      {"--web-url", "--web", "8080", "prog"},
      {"--web-url", "--web", "8080", "--token", "0123456789abcdef"},
      {"--web", "8080", "--records-db", "/srv/records.sqlite", "prog"},
      {"--web", "8080", "--records-days", "0", "prog"},
      {"--records-days", "30", "prog"},
      {"--since", "2026-09-01"},
      {"--records", "--since", "2026-02-30"},
      {"--records", "--lesson", "BC"},
      {"--records", "--web", "8080"},
      {"--records", "--records-days", "30"},
      {"--records", "prog"},
      {"--web-reload", "0"},
      {"--web-reload", "12x"},
      {"--web-reload", "12", "prog"},
      {"--web-reload", "12", "--web", "8080"},
  };
  // Only the failure is checked, not its reason, so a new row should be valid but for the one
  // thing it tests. That is why a row about a bad value still ends in prog: without it, the
  // missing program alone would make it fail.
  for (const auto& arguments : bad) {
    // A row of one argument, such as --headless alone, has no second one to show.
    SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
    EXPECT_FALSE(ParseOptions(arguments));
  }
}

TEST(ConsoleOptions, TokenFiles) {
  struct Case {
    const char* label;
    std::string text;
    // No value means that the text must be refused.
    std::optional<std::string> token;
  } cases[] = {
      {"with its line's end", "0123456789abcdef\n", "0123456789abcdef"},
      {"with a CR LF end", "0123456789abcdef-x\r\n", "0123456789abcdef-x"},
      {"without an end", "0123456789abcdef", "0123456789abcdef"},
      {"empty", "", std::nullopt},
      {"two lines", "0123456789abcdef\n0123456789abcdef\n", std::nullopt},
      {"too short", "short\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The text is passed in directly; the name serves the error message, which begins with it. One
    // line end, LF or CR LF, is taken off, but a second line is refused even where it repeats the
    // same token.
    auto read = TokenInFile("token", c.text);
    if (c.token) {
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, *c.token);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().Text().rfind("token holds no token", 0), 0u);
    }
  }
}

// --help gives each option of the table one line, with the default the run
// starts with where it has one.
TEST(ConsoleOptions, HelpHasOneLinePerOptionWithItsDefault) {
  const std::string usage = Usage();
  for (const OptionSpec& option : OptionTable()) {
    SCOPED_TRACE(std::string(option.name));
    // The space at the end keeps one name from matching a longer one: "--records " is not found in
    // the line of --records-db.
    const std::string name = "  " + (option.alias.empty() ? "" : std::string(option.alias) + ", ") +
                             std::string(option.name) + " ";
    // The line break in front ties the match to the start of a line, so a name mentioned within
    // another option's help does not count. The position found is that of the break, one before
    // the line.
    const std::size_t start = usage.find("\n" + name);
    ASSERT_NE(start, std::string::npos);
    // Searching on from just behind the first match finds a second line for the same option.
    EXPECT_EQ(usage.find("\n" + name, start + 1), std::string::npos);
    // Cuts out the line without its break: with the break before it at 10 and the next at 50, that
    // is 39 characters, 11 to 49.
    const std::string line = usage.substr(start + 1, usage.find('\n', start + 1) - start - 1);
    EXPECT_NE(line.find(option.help), std::string::npos) << line;
  }
  const web::ServerOptions server;
  // The number comes from the options a server starts with, so the help cannot keep an old default
  // after a change there.
  EXPECT_NE(usage.find("at once (default " + std::to_string(server.maxRuns) + ")\n"),
            std::string::npos);
  EXPECT_NE(usage.find("idle minutes (default 30)\n"), std::string::npos);
  EXPECT_NE(usage.find("lost N minutes (default 10)\n"), std::string::npos);
}

TEST(ConsoleOptions, ShortHelpAndRepeatedBackend) {
  EXPECT_TRUE((*ParseOptions({"-h"})).help);
  // Naming the same backend twice is harmless; two different ones are refused.
  EXPECT_EQ((*ParseOptions({"--terminal", "--terminal", "prog"})).backend, BackendKind::Terminal);
}

TEST(ConsoleOptions, TheFormFromTheOptionOrTheEnvironment) {
  using terminal::FormChoice;
  EXPECT_EQ((*ParseOptions({"prog"})).form, FormChoice::Auto);
  EXPECT_EQ((*ParseOptions({"--form", "sixel", "prog"})).form, FormChoice::Sixel);
  EXPECT_EQ((*ParseOptions({"prog"}, "halfblocks")).form, FormChoice::HalfBlocks);
  // The option wins over the environment's kitty.
  EXPECT_EQ((*ParseOptions({"--terminal", "--form", "text", "prog"}, "kitty")).form,
            FormChoice::Text);
  // A form from the environment does not disturb a window, though --window together with --form is
  // an error.
  EXPECT_EQ((*ParseOptions({"--window", "prog"}, "text")).backend, BackendKind::Window);
  // A bad value from the environment fails as well, and the message names the variable, since no
  // option was typed that it could name.
  EXPECT_EQ(ParseOptions({"prog"}, "blocks").error().Text(),
            "CONSOLE_FORM=blocks is not a form: auto, text, sextants, halfblocks, sixel, kitty");
}

}  // namespace
}  // namespace console
