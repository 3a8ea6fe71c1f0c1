/*
 * Turns the console's command line into one checked Options value and writes the text of --help,
 * both from a single table of options. Each row carries a setter, which returns nothing once it
 * has stored the value, or else a phrase for what the option needs. ParseOptions runs the setters
 * in the order the options were given, puts that phrase after the option's name in a refusal, and
 * only then checks which options go together. Usage reads the rows' help and defaults, and
 * FindSetting offers rows as keys of lessons.conf, so a changed row changes all of these.
 */
#include "console/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/token_file.h"
#include "console_link/protocol.h"

namespace console {
namespace {

using Setter = std::function<std::optional<std::string>(Options&, const std::string&)>;
using Shown = std::function<std::optional<std::string>(const Options&)>;

// Longer would mean nothing for a run, and far longer would overflow the clock's arithmetic.
constexpr long kLongestTimeout = 365L * 24 * 60 * 60;
// Comes to 525600, a double because ParseMinutes compares it with a parsed fraction and NumberText
// prints it.
constexpr double kLongestMinutes = 365 * 24 * 60;
// Follows the upper limit in the refusals of minutes and of --timeout, so its words hold only
// while both limits stay 365 days.
constexpr const char* kAYear = " (a year)";
// Four decimals of a minute, 6 ms, the finest limit the options take.
constexpr double kShortestMinutes = 0.0001;
// A million MiB, a terabyte, is past any machine a class server runs on.
constexpr long long kLargestRunLimit = 1000000;
// Ticks count from 0 at midnight, so the last one of a day is one less than their number.
constexpr std::uint32_t kLastTick = console_link::kTicksPerDay - 1;

// Ends the refusals of both --form and the environment variable. The --form row in MakeTable
// spells the list out again, so a new form belongs in both.
constexpr const char* kForms = "auto, text, sextants, halfblocks, sixel, kitty";

// The column where the help lines' texts start, after the two blanks before each option.
constexpr std::size_t kHelpColumn = 22;

// Takes the whole text or nothing: blanks, a leading plus, an empty text and a number too large
// for Number are all refused. An unsigned Number refuses a minus sign too.
template <class Number>
bool ParseNumber(const std::string& text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The second test catches a tail: "12x" parses as 12 and stops at the x. `out` may hold 12 by
  // then, so the setters parse into a variable of their own and store it only after success.
  return ec == std::errc() && end == text.data() + text.size();
}

// The shortest decimals that give `number` back: 0.0001, 525600.
std::string NumberText(double number) {
  std::array<char, 32> text{};
  auto [end, ec] =
      std::to_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  // to_chars writes no terminating null, so the string is built from the two ends.
  return std::string(text.data(), end);
}

// Minutes as digits with a decimal point where wanted, such as 10 or 0.05.
bool ParseMinutes(const std::string& text, double& out) {
  // For a double, from_chars would also read a minus sign, an exponent such as 1e3, "inf" and
  // "nan". Letting through only digits and one point keeps those out.
  if (text.empty() || std::count(text.begin(), text.end(), '.') > 1 ||
      !std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
    return false;
  // A lone "." passes the test above and fails here, for want of a digit. The lower bound also
  // refuses 0, so a limit in minutes cannot be switched off that way.
  return ParseNumber(text, out) && out >= kShortestMinutes && out <= kLongestMinutes;
}

// Makes the setter of an option without a value; the text passed to it is empty and ignored. The
// member pointer lets one function serve each bool of Options.
Setter Flag(bool Options::*field) {
  return [field](Options& options, const std::string&) -> std::optional<std::string> {
    options.*field = true;
    return std::nullopt;
  };
}

// Overwrites whatever backend was set before. ParseOptions is what refuses two different display
// options, before the second setter runs.
Setter Backend(BackendKind kind) {
  return [kind](Options& options, const std::string&) -> std::optional<std::string> {
    options.backend = kind;
    return std::nullopt;
  };
}

std::optional<std::string> SetWebReload(Options& options, const std::string& value) {
  int pid = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
  // Zero and negative numbers name no single process, so they are refused along with text that is
  // not wholly a number.
  if (error != std::errc{} || end != value.data() + value.size() || pid <= 0)
    return "a process id, 1 or more";
  options.webReload = pid;
  return std::nullopt;
}

// A name that must not be empty, such as a file or a folder.
Setter Text(std::optional<std::string> Options::*field, const char* needs) {
  // The setter keeps the pointer `needs`, not a copy of its text, so callers must pass something
  // that lives as long as the table, such as a string literal.
  return [field, needs](Options& options, const std::string& value) -> std::optional<std::string> {
    if (value.empty()) return needs;
    options.*field = value;
    return std::nullopt;
  };
}

// A limit of the web server in minutes.
Setter Minutes(std::chrono::milliseconds web::ServerOptions::*field) {
  return [field](Options& options, const std::string& value) -> std::optional<std::string> {
    double count = 0;
    if (!ParseMinutes(value, count))
      return "a number of minutes from " + NumberText(kShortestMinutes) + " to " +
             NumberText(kLongestMinutes) + kAYear;
    // 0.05 minutes becomes 3000 ms. Rounding matters because a decimal fraction is seldom exact in
    // binary, and cutting off a product just below a whole number would lose a millisecond.
    options.server.*field = std::chrono::milliseconds(std::llround(count * 60000));
    return std::nullopt;
  };
}

// A limit of each web run: a whole number, 0 for none.
template <class Number>
Setter RunLimit(Number web::RunLimits::*field, const char* unit) {
  return [field, unit](Options& options, const std::string& value) -> std::optional<std::string> {
    // Parsed as long long, whatever the field's type, so that a negative or oversized number is
    // seen and refused before the cast below could change it.
    long long count = 0;
    if (!ParseNumber(value, count) || count < 0 || count > kLargestRunLimit)
      return std::string("a whole number of ") + unit + " up to " +
             std::to_string(kLargestRunLimit) + ", 0 for no limit";
    // The range check bounds the count to 0 through 1000000, so Number must be able to hold a
    // million.
    options.server.confinement.limits.*field = static_cast<Number>(count);
    return std::nullopt;
  };
}

template <class Number>
Shown RunLimitShown(Number web::RunLimits::*field) {
  // Reads the same member that RunLimit writes; a row of the table must name that member in both
  // calls, or --help shows another limit's default.
  return [field](const Options& defaults) -> std::optional<std::string> {
    return std::to_string(defaults.server.confinement.limits.*field);
  };
}

// The words are compared exactly, so "None" or "Internet" with a capital is refused.
std::optional<std::string> SetRunNetwork(Options& options, const std::string& value) {
  if (value == "none")
    options.server.confinement.network = web::RunNetwork::None;
  else if (value == "internet")
    options.server.confinement.network = web::RunNetwork::Internet;
  else
    return "none or internet";
  return std::nullopt;
}

Shown MinutesShown(std::chrono::milliseconds web::ServerOptions::*field) {
  // Dividing into a double keeps fractions of a minute: a default of 90000 ms is shown as 1.5,
  // where whole minutes would show 1.
  return [field](const Options& defaults) -> std::optional<std::string> {
    return NumberText(
        std::chrono::duration<double, std::ratio<60>>(defaults.server.*field).count());
  };
}

std::optional<std::string> SetTimeout(Options& options, const std::string& value) {
  long count = 0;
  // The limit is 31536000 seconds. Zero is refused, so a run without a time limit is one where the
  // option is left out and `timeout` stays empty.
  if (!ParseNumber(value, count) || count < 1 || count > kLongestTimeout)
    return "a whole number of seconds from 1 to " + std::to_string(kLongestTimeout) + kAYear;
  options.timeout = std::chrono::seconds(count);
  return std::nullopt;
}

std::optional<std::string> SetForm(Options& options, const std::string& value) {
  auto form = terminal::FormNamed(value);
  if (!form) return std::string("one of ") + kForms;
  options.form = *form;
  return std::nullopt;
}

std::optional<std::string> SetDate(Options& options, const std::string& value) {
  // The date is parsed straight into the options. Whatever a refused text leaves there is
  // harmless, since ParseOptions then returns the refusal and not the options.
  if (!console::host::ParseDate(value, options.start.date)) return "a date as YYYY-MM-DD";
  return std::nullopt;
}

std::optional<std::string> SetTicks(Options& options, const std::string& value) {
  std::uint32_t ticks = 0;
  // The unsigned type already refuses a minus sign, so only the upper bound needs a test.
  if (!ParseNumber(value, ticks) || ticks > kLastTick)
    return "a tick count from 0 to " + std::to_string(kLastTick);
  options.start.ticks = ticks;
  return std::nullopt;
}

std::optional<std::string> SetWeb(Options& options, const std::string& value) {
  auto address = web::ParseListenAddress(value);
  if (!address) return "[ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080";
  options.web = *address;
  return std::nullopt;
}

std::optional<std::string> SetToken(Options& options, const std::string& value) {
  // The refusal describes the form of a token and does not repeat the value, which keeps a
  // mistyped secret off the screen.
  if (!IsTokenText(value)) return kTokenForm;
  options.server.token = value;
  return std::nullopt;
}

std::optional<std::string> SetTokenFile(Options& options, const std::string& value) {
  // Only the path is stored. The file is not opened here, so a missing one is not noticed while
  // the command line is read.
  if (value.empty()) return "a file";
  options.server.tokenFile = value;
  return std::nullopt;
}

std::optional<std::string> SetTeacherTokenFile(Options& options, const std::string& value) {
  if (value.empty()) return "a file";
  options.server.teacherTokenFile = value;
  return std::nullopt;
}

std::optional<std::string> SetMaxRuns(Options& options, const std::string& value) {
  int count = 0;
  // There is no upper bound but that of int, past which ParseNumber fails and the same refusal is
  // given.
  if (!ParseNumber(value, count) || count < 1) return "a whole number, 1 or more";
  options.server.maxRuns = count;
  return std::nullopt;
}

std::optional<std::string> SetLoops(Options& options, const std::string& value) {
  int count = 0;
  if (!ParseNumber(value, count) || count < 1 || count > web::kMostLoops)
    return "a whole number from 1 to " + std::to_string(web::kMostLoops);
  options.server.loops = count;
  return std::nullopt;
}

std::optional<std::string> SetRecordsDb(Options& options, const std::string& value) {
  if (!value.starts_with("postgresql://")) return "a postgresql:// URL";
  options.records.place.records = value;
  return std::nullopt;
}

std::optional<std::string> SetRecordsPasswordFile(Options& options, const std::string& value) {
  if (value.empty()) return "a file";
  options.records.place.passwordFile = value;
  return std::nullopt;
}

std::optional<std::string> SetRecordsDays(Options& options, const std::string& value) {
  int count = 0;
  // Zero is refused; to keep records without a limit the option is left out, and `recordsDays`
  // stays empty.
  if (!ParseNumber(value, count) || count < 1) return "a whole number of days, 1 or more";
  options.recordsDays = count;
  return std::nullopt;
}

std::optional<std::string> SetSince(Options& options, const std::string& value) {
  auto day = records::ParseDay(value);
  if (!day) return "a day as YYYY-MM-DD";
  options.records.filter.since = *day;
  return std::nullopt;
}

std::optional<std::string> SetLesson(Options& options, const std::string& value) {
  // The cast to unsigned char is needed because isalpha and toupper are undefined for negative
  // values, which a byte outside ASCII can be where char is signed.
  if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0])))
    return "a lesson's letter";
  // Stored as a capital, so "b" and "B" ask for the same lesson.
  options.records.filter.letter =
      static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  return std::nullopt;
}

std::optional<std::string> SetName(Options& options, const std::string& value) {
  // An empty name in the filter means no filter, so an empty value would silently print the
  // records of all students.
  if (value.empty()) return "a part of a name";
  options.records.filter.name = value;
  return std::nullopt;
}

std::optional<std::string> SetForget(Options& options, const std::string& value) {
  if (value.empty()) return "a student's name";
  options.records.forget = value;
  return std::nullopt;
}

std::optional<std::string> DateShown(const Options& defaults) {
  // A date of the form 1994-03-07 takes 10 characters and a null. The return below copies the text
  // into a string before this array goes away.
  std::array<char, 16> text{};
  const host::Date& date = defaults.start.date;
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", date.year, date.month, date.day);
  return text.data();
}

// For defaults that Options does not hold as a plain value. The text is copied into the function,
// since many callers build it from a temporary.
Shown Fixed(std::string text) {
  return [text](const Options&) -> std::optional<std::string> { return text; };
}

// Adding an option takes a row here and, for the synopsis, a change to the handwritten text in
// Usage. The group decides which checks of ParseOptions apply and whether lessons.conf may set the
// option.
std::vector<OptionSpec> MakeTable() {
  using G = OptionGroup;
  using web::ServerOptions;
  // Names, value words and help texts are views, so they must point at text that outlives the
  // table, as these literals do. An empty value word means the option takes no argument; a row
  // without a `shown` function gets no default in --help.
  return {
      {"--window", "", G::Display, "show the screen in a desktop window",
       Backend(BackendKind::Window)},
      {"--terminal", "", G::Display, "show the screen in this terminal",
       Backend(BackendKind::Terminal)},
      {"--form", "FORM", G::Terminal, "auto, text, sextants, halfblocks, sixel or kitty", SetForm},
      {"--headless", "", G::Display, "show nothing; a script types keys and takes snapshots",
       Backend(BackendKind::Headless)},
      {"--script", "FILE", G::Headless, "the headless script", Text(&Options::script, "a file")},
      {"--date", "YYYY-MM-DD", G::Headless, "the headless clock's start date", SetDate, DateShown},
      {"--ticks", "N", G::Headless, "its ticks since midnight at start", SetTicks,
       [](const Options& defaults) -> std::optional<std::string> {
         return std::to_string(defaults.start.ticks);
       }},
      {"--timeout", "SECONDS", G::General, "end the run after this much wall time", SetTimeout},
      {"--web", "[ADDRESS:]PORT", G::WebMode, "serve to web browsers", SetWeb,
       Fixed("address " + web::ListenAddress{}.host)},
      {"--token", "TOKEN", G::Web, "the secret every browser must show", SetToken},
      {"--token-file", "FILE", G::Web, "read the token from FILE", SetTokenFile,
       Fixed(std::string("$") + kCredentialsVariable + "/" + kCredentialName)},
      {"--teacher-token-file", "FILE", G::Web, "read the teacher's page's own token from FILE",
       SetTeacherTokenFile,
       Fixed(std::string("$") + kCredentialsVariable + "/" + kTeacherCredentialName)},
      {"--shared", "FOLDER", G::Web, "the lesson folder to serve",
       Text(&Options::shared, "a folder"), Fixed("the current folder")},
      {"--max-runs", "N", G::Web, "the most web runs at once", SetMaxRuns,
       [](const Options& defaults) -> std::optional<std::string> {
         return std::to_string(defaults.server.maxRuns);
       }},
      {"--web-loops", "N", G::Web, "serve the web runs on N threads, each run on one", SetLoops,
       Fixed("one per " + std::to_string(web::kRunsPerLoop) +
             " of --max-runs, at most one per processor and " +
             std::to_string(web::kMostDefaultLoops))},
      {"--idle-minutes", "N", G::Web, "end a web run after N idle minutes",
       Minutes(&ServerOptions::idleLimit), MinutesShown(&ServerOptions::idleLimit)},
      {"--resume-minutes", "N", G::Web, "keep a web run whose connection was lost N minutes",
       Minutes(&ServerOptions::resumeLimit), MinutesShown(&ServerOptions::resumeLimit)},
      {"--run-processes", "N", G::Web, "the most processes of each web run",
       RunLimit(&web::RunLimits::processes, "processes"),
       RunLimitShown(&web::RunLimits::processes)},
      {"--run-memory", "MIB", G::Web, "the most memory of each web run, in MiB",
       RunLimit(&web::RunLimits::memoryMiB, "MiB"), RunLimitShown(&web::RunLimits::memoryMiB)},
      {"--run-file-size", "MIB", G::Web, "the largest file a web run writes, in MiB",
       RunLimit(&web::RunLimits::fileMiB, "MiB"), RunLimitShown(&web::RunLimits::fileMiB)},
      {"--run-folder-size", "MIB", G::Web, "the most a web run's folder holds, in MiB",
       RunLimit(&web::RunLimits::folderMiB, "MiB"), RunLimitShown(&web::RunLimits::folderMiB)},
      {"--run-network", "WHAT", G::Web, "none, or internet for lessons that need it", SetRunNetwork,
       Fixed("none")},
      {"--records-db",
       "URL",
       G::Web,
       "keep the class records in this PostgreSQL database",
       SetRecordsDb,
       Fixed("a SQLite file in the state folder"),
       {},
       "records"},
      {"--records-password-file", "FILE", G::Web, "read the database's password from FILE",
       SetRecordsPasswordFile,
       Fixed(std::string("$") + kCredentialsVariable + "/records-password")},
      {"--records-days", "N", G::Web, "remove class records older than N days", SetRecordsDays,
       Fixed("keep them")},
      {"--web-config", "", G::WebMode, "serve as lessons.conf says", Flag(&Options::webConfig),
       Fixed(std::string("address ") + kConfiguredAddress)},
      {"--web-url", "", G::WebMode, "print the URL and QR code of the server that runs on --web",
       Flag(&Options::webUrl)},
      {"--records", "", G::Records, "print the class records: a table, or CSV to a file",
       Flag(&Options::readRecords)},
      {"--since", "YYYY-MM-DD", G::Records, "the records taken on that day or later", SetSince},
      {"--lesson", "LETTER", G::Records, "the records of that lesson", SetLesson},
      {"--name", "TEXT", G::Records, "the records whose name holds TEXT", SetName},
      {"--forget", "NAME", G::Records, "remove that student's records instead", SetForget},
      {"--state-folder", "FOLDER", G::Records, "the folder of the records' SQLite file",
       Text(&Options::stateFolder, "a folder"),
       Fixed(std::string("the server's; as root, ") + kServiceStateFolder)},
      {"--web-reload", "PID", G::WebMode,
       "reload the web server PID: the program now installed takes its place and its runs",
       SetWebReload},
      {"--help", "", G::General, "show this help", Flag(&Options::help), {}, "-h"},
      {"--version", "", G::General, "show the version", Flag(&Options::version)},
  };
}

// "--script, --date and --ticks": the options of a group, as a message lists them.
std::string NamesOf(OptionGroup group) {
  // Collected first, because the joining below must know which name is the last. A group of one
  // name, such as --form, comes out bare, and two are joined by "and" alone.
  std::vector<std::string_view> names;
  for (const OptionSpec& option : OptionTable())
    if (option.group == group) names.push_back(option.name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += std::string(i == 0                  ? ""
                        : i + 1 == names.size() ? " and "
                                                : ", ") +
            std::string(names[i]);
  return text;
}

console_link::Refusal Refused(std::string text) {
  return {std::move(text)};
}

}  // namespace

std::span<const OptionSpec> OptionTable() {
  // Built at the first call and never changed afterwards, so pointers to its rows stay valid and
  // ParseOptions can compare rows by address.
  static const std::vector<OptionSpec> table = MakeTable();
  return table;
}

// Matches whole names only: a shortened name or "--max-runs=3" finds nothing. The alias is tested
// for being empty so that an empty name does not match a row that has none.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : OptionTable())
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  return nullptr;
}

const OptionSpec* FindSetting(std::string_view key) {
  // Explicit keys come first: "records" must find --records-db here, before the lookup by name
  // below would reach the --records flag.
  for (const OptionSpec& option : OptionTable())
    if (option.key == key) return &option;
  // "max-runs" is looked up as "--max-runs". A row with a key of its own answers to that key
  // alone, so "records-db" finds nothing, and rows of other groups, such as "window", are turned
  // away as well.
  const OptionSpec* option = FindOption("--" + std::string(key));
  if (option == nullptr || !option->key.empty() ||
      (option->group != OptionGroup::Web && option->group != OptionGroup::WebMode))
    return nullptr;
  return option;
}

// Both options are in the Web group, so the group cannot tell that they also suit --records;
// ParseOptions asks by name.
bool IsRecordsPlace(const OptionSpec& option) {
  return option.name == "--records-db" || option.name == "--records-password-file";
}

std::string Usage() {
  std::string text =
      "usage: console [--window | --terminal [--form FORM] | --headless\n"
      "               [--script FILE] [--date YYYY-MM-DD] [--ticks N]]\n"
      "               [--timeout SECONDS] PROGRAM [ARGUMENTS...]\n"
      "       console --web [ADDRESS:]PORT [--token-file FILE | --token TOKEN]\n"
      "               [--shared FOLDER] [--max-runs N] [--web-loops N] [--idle-minutes N]\n"
      "               [--resume-minutes N] [--run-processes N] [--run-memory MIB]\n"
      "               [--run-file-size MIB] [--run-folder-size MIB]\n"
      "               [--run-network WHAT] [--records-db URL [--records-password-file FILE]]\n"
      "               [--records-days N] PROGRAM [ARGUMENTS...]\n"
      "       console --web-config [web options...] PROGRAM [ARGUMENTS...]\n"
      "       console --web-url [--web [ADDRESS:]PORT] [--token-file FILE]\n"
      "       console --records [--since YYYY-MM-DD] [--lesson LETTER] [--name TEXT]\n"
      "               [--forget NAME] [--state-folder FOLDER]\n"
      "       console --web-reload PID\n"
      "Runs PROGRAM on the lessons' 320 x 200 four-colour screen.\n"
      "\n";
  // Freshly made, so the help shows the built-in defaults and not what lessons.conf or the
  // environment has changed.
  const Options defaults;
  for (const OptionSpec& option : OptionTable()) {
    std::string left = option.alias.empty() ? "" : std::string(option.alias) + ", ";
    left += option.name;
    if (!option.value.empty()) left += " " + std::string(option.value);
    // Pads short options to the common column and leaves at least two blanks after long ones:
    // "--window" grows from 8 to 22 characters, "--records-password-file FILE" from 28 to 30.
    left.resize(std::max(left.size() + 2, kHelpColumn), ' ');
    std::string line = "  " + left + std::string(option.help);
    // An empty function must not be called, as that would throw, hence the test before it.
    if (auto shown = option.shown ? option.shown(defaults) : std::nullopt)
      line += " (default " + *shown + ")";
    text += line + "\n";
  }
  return text + "\nSee 'man console' for details.\n";
}

// Later sources overwrite earlier ones: first the base passed in, then the environment's form,
// then the arguments from left to right. The first bad option ends the reading, and the caller
// gets a refusal in place of half-filled options.
console_link::Result<Options, console_link::Refusal> ParseOptions(
    const std::vector<std::string>& arguments, const char* formVariable, Options options) {
  // An empty variable counts as unset. A bad one is refused even where --form would have replaced
  // it, because it is read first.
  if (formVariable != nullptr && *formVariable != '\0') {
    auto form = terminal::FormNamed(formVariable);
    if (!form)
      return Refused(std::string(kFormVariable) + "=" + formVariable + " is not a form: " + kForms);
    options.form = *form;
  }
  // Holds only what the command line gave. Settings that came with the base or the environment are
  // not in it, so they cannot trip the checks below that ask for a given option.
  std::vector<const OptionSpec*> given;
  const OptionSpec* backend = nullptr;  // the backend option given
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The first argument without a dash is the program, and everything after it belongs to the
    // program, even words that look like options of the console.
    if (argument.empty() || argument[0] != '-') break;
    if (argument == "--") {
      // Steps over the "--" itself, so that a program whose name starts with a dash can follow it.
      ++i;
      break;
    }
    const OptionSpec* option = FindOption(argument);
    if (option == nullptr) return Refused("unknown option " + argument);
    if (option->group == OptionGroup::Display) {
      // Compares rows, so --window given twice passes while --window with --terminal is refused.
      if (backend != nullptr && backend != option)
        return Refused(std::string(backend->name) + " and " + argument + " cannot go together");
      backend = option;
    }
    const bool takesValue = !option->value.empty();
    // The next argument is taken as the value whatever it looks like, a leading dash included. At
    // the end of the line the value is empty, which is how the setters of files and numbers come
    // to say what they need.
    const std::string value = takesValue && i + 1 < arguments.size() ? arguments[++i] : "";
    if (auto needs = option->set(options, value))
      return Refused(std::string(option->name) + " needs " + *needs);
    given.push_back(option);
  }
  // `i` stands at the program, or at the end if there is none, which leaves the list empty.
  options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  // Comes before the checks of combinations and of the program, so help is given for an otherwise
  // incomplete line. An unknown option or a bad value has already been refused above.
  if (options.help || options.version) return options;
  auto gave = [&](OptionGroup group) {
    return std::any_of(given.begin(), given.end(),
                       [group](const OptionSpec* option) { return option->group == group; });
  };
  // These checks wait until all options are read, so --script may stand before --headless.
  if (gave(OptionGroup::Headless) && options.backend != BackendKind::Headless)
    return Refused(NamesOf(OptionGroup::Headless) + " go with --headless");
  // The default backend is let through. A form from the environment does not count as given, so it
  // does not get in the way of --window.
  if (gave(OptionGroup::Terminal) &&
      (options.backend == BackendKind::Headless || options.backend == BackendKind::Window))
    return Refused(NamesOf(OptionGroup::Terminal) + " goes with the terminal");
  // Tests the options rather than what was given, so a web address or timeout that came with the
  // base counts too.
  if ((options.web || options.webConfig) && (backend != nullptr || options.timeout))
    return Refused("--web goes with no other display, nor --timeout");
  if (gave(OptionGroup::Records) && !options.readRecords)
    return Refused(NamesOf(OptionGroup::Records) + " go with --records");
  // Must come before the check of the Web group, which would refuse --records-db for lack of
  // --web. It returns without asking for a program, since reading records runs none.
  if (options.readRecords) {
    const bool others = std::any_of(given.begin(), given.end(), [](const OptionSpec* option) {
      return option->group != OptionGroup::Records && !IsRecordsPlace(*option);
    });
    if (others || !options.program.empty())
      return Refused(
          "--records goes with its own options, --records-db and "
          "--records-password-file only");
    return options;
  }
  // --web-url is let through here and has a narrower check of its own further down.
  if (gave(OptionGroup::Web) && !options.web && !options.webConfig && !options.webUrl)
    return Refused(NamesOf(OptionGroup::Web) + " go with --web");
  if (options.server.token && options.server.tokenFile)
    return Refused("--token and --token-file cannot go together");
  if (options.webReload) {
    // Counts the options given, so even a second --web-reload is refused.
    if (given.size() != 1 || !options.program.empty()) return Refused("--web-reload goes alone");
    return options;
  }
  if (options.webUrl) {
    // Port 0 asks the system to pick a free port, so it cannot say where a running server listens.
    // Leaving out --web is allowed.
    if (options.web && options.web->port == 0)
      return Refused("--web-url needs --web with the server's port");
    // --token is refused here as well; of the Web group only the token file may be named.
    const bool others = std::any_of(given.begin(), given.end(), [](const OptionSpec* option) {
      return option->group == OptionGroup::Web && option->name != "--token-file";
    });
    if (others || options.webConfig || !options.program.empty())
      return Refused("--web-url goes with --web and --token-file only");
    return options;
  }
  // Comes last because help, version, records, reload and URL have returned by now; what is left
  // runs a program, on a display or for the web.
  if (options.program.empty()) return Refused("no program to run");
  return options;
}

}  // namespace console
