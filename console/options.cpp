#include "console/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "console_link/protocol.h"

namespace console {
namespace {

// Longer would mean nothing for a run, and far longer would overflow the clock's arithmetic.
constexpr long kLongestTimeout = 365L * 24 * 60 * 60;
constexpr int kLongestIdleMinutes = 365 * 24 * 60;
// Four decimals of a minute, 6 ms, the finest limit the options take.
constexpr double kShortestMinutes = 0.0001;

template <class Number>
bool ParseNumber(const std::string& text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Minutes as digits with a decimal point where wanted, such as 10 or 0.05.
bool ParseMinutes(const std::string& text, double& out) {
  if (text.empty() || std::count(text.begin(), text.end(), '.') > 1 ||
      !std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
    return false;
  return ParseNumber(text, out) && out >= kShortestMinutes && out <= kLongestIdleMinutes;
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
    "usage: console [--window | --terminal [--form FORM] | --headless\n"
    "               [--script FILE] [--date YYYY-MM-DD] [--ticks N]]\n"
    "               [--timeout SECONDS] PROGRAM [ARGUMENTS...]\n"
    "       console --web [ADDRESS:]PORT [--token-file FILE | --token TOKEN]\n"
    "               [--shared FOLDER] [--max-runs N] [--idle-minutes N]\n"
    "               [--resume-minutes N] PROGRAM [ARGUMENTS...]\n"
    "       console --web-config [web options...] PROGRAM [ARGUMENTS...]\n"
    "       console --web-url [--web [ADDRESS:]PORT] [--token-file FILE]\n"
    "Runs PROGRAM on the lessons' 320 x 200 four-colour screen.\n"
    "\n"
    "  --window              show the screen in a desktop window\n"
    "  --terminal            show the screen in this terminal\n"
    "  --form FORM           auto, text, sextants, halfblocks, sixel or kitty\n"
    "  --headless            show nothing; a script types keys and takes snapshots\n"
    "  --script FILE         the headless script\n"
    "  --date YYYY-MM-DD     the headless clock's start date (default 1988-03-14)\n"
    "  --ticks N             its ticks since midnight at start (default 0)\n"
    "  --timeout SECONDS     end the run after this much wall time\n"
    "  --web [ADDRESS:]PORT  serve to web browsers (default address 127.0.0.1)\n"
    "  --token TOKEN         the secret every browser must show\n"
    "  --token-file FILE     read the token from FILE (default $CREDENTIALS_DIRECTORY/token)\n"
    "  --shared FOLDER       the lesson folder to serve (default the current folder)\n"
    "  --max-runs N          the most web runs at once (default 64)\n"
    "  --idle-minutes N      end a web run after N idle minutes (default 30)\n"
    "  --resume-minutes N    keep a web run whose connection was lost N minutes (default 10)\n"
    "  --web-config          take the web settings from lessons.conf, the options\n"
    "                        overriding it (default address 0.0.0.0:8080)\n"
    "  --web-url             print the URL of the server on --web (default lessons.conf's),\n"
    "                        and its QR code, with the token from FILE\n"
    "                        (default /etc/lessons/web-token)\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n"
    "\n"
    "See 'man console' for details.\n";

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
    } else if (argument == "--web-url") {
      options.webUrl = true;
    } else if (argument == "--web-config") {
      options.webConfig = true;
    } else if (argument == "--shared") {
      auto folder = value();
      if (!folder || folder->empty()) return "--shared needs a folder";
      options.shared = *folder;
      webOnly = true;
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
      double count = 0;
      if (!minutes || !ParseMinutes(*minutes, count))
        return "--idle-minutes needs a number of minutes from 0.0001 to 525600 (a year)";
      options.idleLimit = std::chrono::milliseconds(std::llround(count * 60000));
      webOnly = true;
    } else if (argument == "--resume-minutes") {
      auto minutes = value();
      double count = 0;
      if (!minutes || !ParseMinutes(*minutes, count))
        return "--resume-minutes needs a number of minutes from 0.0001 to 525600 (a year)";
      options.resumeLimit = std::chrono::milliseconds(std::llround(count * 60000));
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
  if ((options.web || options.webConfig) && (!chosen.empty() || options.timeout))
    return "--web goes with no other display, nor --timeout";
  if (webOnly && !options.web && !options.webConfig && !options.webUrl)
    return "--token, --token-file, --shared, --max-runs, --idle-minutes and --resume-minutes go "
           "with --web";
  if (options.token && options.tokenFile) return "--token and --token-file cannot go together";
  if (options.webUrl) {
    if (options.web && options.web->port == 0)
      return "--web-url needs --web with the server's port";
    if (options.token || options.webConfig || options.shared ||
        options.maxRuns != Options{}.maxRuns || options.idleLimit != Options{}.idleLimit ||
        options.resumeLimit != Options{}.resumeLimit || !options.program.empty())
      return "--web-url goes with --web and --token-file only";
    return options;
  }
  if (options.program.empty()) return "no program to run";
  return options;
}

}  // namespace console
