#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend_kind.h"
#include "console/host/clock.h"
#include "console/records/command.h"
#include "console/terminal/probe.h"
#include "console/web/address.h"
#include "console/web/server_options.h"
#include "console_link/system_error.h"

namespace console {

struct Options {
  BackendKind backend = BackendKind::Default;
  std::optional<std::string> script;
  host::DateAndTicks start;
  std::optional<std::chrono::seconds> timeout;
  terminal::FormChoice form = terminal::FormChoice::Auto;  // of the terminal
  std::optional<web::ListenAddress> web;                   // serve the lessons to web browsers
  bool webUrl = false;                // print the URL of the server on `web` and serve nothing
  bool webConfig = false;             // serve as lessons.conf says, the options overriding it
  std::optional<int> webReload;       // the process id of the web server to reload
  std::optional<std::string> shared;  // the lesson folder served; else the current folder
  // The token, the file it is read from and the limits the server starts with.
  web::ServerOptions server;
  // The class records: where the server keeps them (the state folder, or the
  // database of --records-db), how many days, and what --records reads.
  records::RecordsCommand records;
  std::optional<int> recordsDays;
  bool readRecords = false;                // print the class records, or forget a name
  std::optional<std::string> stateFolder;  // --state-folder: the records' folder
  bool help = false;
  bool version = false;
  std::vector<std::string> program;  // the program file and its arguments
};

// What an option goes with, for the checks of the command line.
enum class OptionGroup {
  General,   // any run
  Display,   // chooses the backend
  Terminal,  // the terminal's only
  Headless,  // the headless run's only
  WebMode,   // serves to web browsers, or prints the server's URL
  Web,       // the web server's only
  Records,   // goes with --records, which reads the class records
};

// One option: its name, its value and how it is read, what it goes with, and
// its line in --help. Those of the web server are also the keys of
// lessons.conf, without their dashes, checked the same way.
struct OptionSpec {
  std::string_view name;   // "--max-runs"
  std::string_view value;  // "N"; empty for an option that takes none
  OptionGroup group;
  std::string_view help;  // what it does, for --help
  // Sets the option's value in `options`; where the value is bad, what it
  // needs, such as "a whole number, 1 or more".
  std::function<std::optional<std::string>(Options& options, const std::string& value)> set;
  // The default as --help says it, from the options' defaults; none for no default shown.
  std::function<std::optional<std::string>(const Options& defaults)> shown = {};
  std::string_view alias = {};  // "-h"
  // Its key in lessons.conf, where that is not the name without its dashes.
  std::string_view key = {};
};

// Every option of the console, in the order --help lists them.
std::span<const OptionSpec> OptionTable();

// The option of that name ("--max-runs"), or none.
const OptionSpec* FindOption(std::string_view name);

// The option that the lessons.conf key `key` sets ("max-runs"), or none.
const OptionSpec* FindSetting(std::string_view key);

// Whether the option says where the class records are, for --records as for the server.
bool IsRecordsPlace(const OptionSpec& option);

// The class records' folder of the service, which `console --records` run by root reads.
inline constexpr const char* kServiceStateFolder = "/var/lib/lessons-web";

// Where neither lessons.conf nor the command line gives one, --web-config
// serves on every address, so the class's devices reach a service started
// with the defaults.
inline constexpr const char* kConfiguredAddress = "0.0.0.0:8080";

// Chooses the terminal's form where --form does not, for desktop entries and SSH set-ups.
inline constexpr const char* kFormVariable = "CONSOLE_FORM";

// The command line without the console's own name, and the value of
// kFormVariable where it is set, over `base` (the settings of lessons.conf
// for --web-config); one line on a bad option.
console_link::Result<Options, console_link::Refusal> ParseOptions(
    const std::vector<std::string>& arguments, const char* formVariable = nullptr,
    Options base = {});

// The text of --help.
std::string Usage();

}  // namespace console
