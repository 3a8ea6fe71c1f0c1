#include "console/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "console_link/protocol.h"

namespace console {
namespace {

// Longer would mean nothing for a run, and far longer would overflow the clock's arithmetic.
constexpr long kLongestTimeout = 365L * 24 * 60 * 60;
constexpr int kLongestIdleMinutes = 365 * 24 * 60;

template <class Number>
bool ParseNumber(const std::string& text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<BackendKind> BackendNamed(const std::string& option) {
  if (option == "--headless") return BackendKind::Headless;
  if (option == "--terminal") return BackendKind::Terminal;
  if (option == "--window") return BackendKind::Window;
  return std::nullopt;
}

constexpr const char* kForms = "auto, text, sextants, halfblocks, sixel, kitty";

constexpr std::size_t kShortestToken = 16;

bool IsTokenText(const std::string& token) {
  return token.size() >= kShortestToken && std::all_of(token.begin(), token.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                  c == '~';
         });
}

}  // namespace

const char* const kUsage =
    "usage: console [--window | --terminal [--form FORM] | --headless [--script FILE]\n"
    "               [--date YYYY-MM-DD] [--ticks N]] [--timeout SECONDS]\n"
    "               PROGRAM [ARGUMENTS...]\n"
    "       console --web [ADDRESS:]PORT [--token-file FILE | --token TOKEN] [--max-runs N]\n"
    "               [--idle-minutes N]\n"
    "               PROGRAM [ARGUMENTS...]\n"
    "\n"
    "Runs PROGRAM on the lesson console: a 320 x 200 four-colour screen and a PC keyboard.\n"
    "\n"
    "  --window          show the screen in a desktop window\n"
    "  --terminal        show the screen in this terminal\n"
    "  --form FORM       the terminal's form: auto (the default), text, sextants, halfblocks,\n"
    "                    sixel or kitty; the variable CONSOLE_FORM does the same\n"
    "  --headless        show nothing; a script types keys and takes snapshots\n"
    "  --script FILE     the headless script (see the README)\n"
    "  --date DATE       the headless clock's date at start (default 1988-03-14)\n"
    "  --ticks N         the headless clock's ticks since midnight at start (default 0)\n"
    "  --timeout SECONDS end the run after this much wall time, with status 124\n"
    "  --web [ADDRESS:]PORT  serve the lessons to web browsers, each tab a run of its own\n"
    "                    in a fresh copy of this folder (default address 127.0.0.1)\n"
    "  --token TOKEN     the secret every browser must show; made up at start where the\n"
    "                    address is not loopback, and printed in the URL to open\n"
    "  --token-file FILE read the token from FILE, which other users cannot read as they\n"
    "                    can a command line; without either, $CREDENTIALS_DIRECTORY/token\n"
    "                    where the service manager gives one\n"
    "  --max-runs N      the most runs at once (default 64)\n"
    "  --idle-minutes N  end a run after N minutes without a key (default 30, at most\n"
    "                    525600: a year)\n"
    "  -h, --help, --version\n"
    "\n"
    "Without a choice the console opens a window where a graphical display can be reached,\n"
    "else it uses the terminal where standard output is one.\n"
    "\n"
    "Keys of the console itself: Alt+Enter toggles full screen in the window; closing the\n"
    "window or Alt+F4 ends the run. In the terminal, Ctrl+C pressed twice within a second\n"
    "ends the run with status 130; pressed once, it reaches the program as code 3.\n";

std::variant<std::string, std::string> TokenInFile(const std::string& file, std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  std::string token(text);
  if (!IsTokenText(token))
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        file + " holds no token: 16 or more letters, digits, '-', '.', '_' or '~' on one line");
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(token));
}

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& arguments,
                                                const char* formVariable) {
  Options options;
  bool formGiven = false;
  if (formVariable != nullptr && *formVariable != '\0') {
    auto form = terminal::FormNamed(formVariable);
    if (!form) return std::string(kFormVariable) + "=" + formVariable + " is not a form: " + kForms;
    options.form = *form;
  }
  bool headlessOnly = false;
  std::string chosen;  // the backend option given
  bool webOnly = false;
  std::size_t i = 0;
  auto value = [&]() -> std::optional<std::string> {
    if (i + 1 >= arguments.size()) return std::nullopt;
    return arguments[++i];
  };
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] != '-') break;
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (auto kind = BackendNamed(argument)) {
      if (options.backend != BackendKind::Default && options.backend != *kind)
        return chosen + " and " + argument + " cannot go together";
      options.backend = *kind;
      chosen = argument;
    } else if (argument == "--web") {
      auto address = value();
      if (!address || !(options.web = web::ParseListenAddress(*address)))
        return "--web needs [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080";
    } else if (argument == "--token") {
      auto token = value();
      if (!token || !IsTokenText(*token))
        return "--token needs 16 or more letters, digits, '-', '.', '_' or '~'";
      options.token = *token;
      webOnly = true;
    } else if (argument == "--token-file") {
      auto file = value();
      if (!file || file->empty()) return "--token-file needs a file";
      options.tokenFile = *file;
      webOnly = true;
    } else if (argument == "--max-runs") {
      auto count = value();
      if (!count || !ParseNumber(*count, options.maxRuns) || options.maxRuns < 1)
        return "--max-runs needs a whole number, 1 or more";
      webOnly = true;
    } else if (argument == "--idle-minutes") {
      auto minutes = value();
      int count = 0;
      if (!minutes || !ParseNumber(*minutes, count) || count < 1 || count > kLongestIdleMinutes)
        return "--idle-minutes needs a whole number of minutes from 1 to 525600 (a year)";
      options.idleLimit = std::chrono::minutes(count);
      webOnly = true;
    } else if (argument == "--script") {
      auto file = value();
      if (!file) return "--script needs a file";
      options.script = *file;
      headlessOnly = true;
    } else if (argument == "--date") {
      auto date = value();
      if (!date || !console::host::ParseDate(*date, options.start.date))
        return "--date needs a date as YYYY-MM-DD";
      headlessOnly = true;
    } else if (argument == "--ticks") {
      auto ticks = value();
      if (!ticks || !ParseNumber(*ticks, options.start.ticks) ||
          options.start.ticks >= console_link::kTicksPerDay)
        return "--ticks needs a tick count from 0 to 1573039";
      headlessOnly = true;
    } else if (argument == "--form") {
      auto name = value();
      auto form = name ? terminal::FormNamed(*name) : std::nullopt;
      if (!form) return std::string("--form needs one of ") + kForms;
      options.form = *form;
      formGiven = true;
    } else if (argument == "--timeout") {
      auto seconds = value();
      long count = 0;
      if (!seconds || !ParseNumber(*seconds, count) || count < 1 || count > kLongestTimeout)
        return "--timeout needs a whole number of seconds from 1 to 31536000 (a year)";
      options.timeout = std::chrono::seconds(count);
    } else {
      return "unknown option " + argument;
    }
  }
  options.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (options.help || options.version) return options;
  if (headlessOnly && options.backend != BackendKind::Headless)
    return "--script, --date and --ticks go with --headless";
  if (formGiven &&
      (options.backend == BackendKind::Headless || options.backend == BackendKind::Window))
    return "--form goes with the terminal";
  if (options.web && (!chosen.empty() || options.timeout))
    return "--web goes with no other display, nor --timeout";
  if (webOnly && !options.web)
    return "--token, --token-file, --max-runs and --idle-minutes go with --web";
  if (options.token && options.tokenFile) return "--token and --token-file cannot go together";
  if (options.program.empty()) return "no program to run";
  return options;
}

}  // namespace console
