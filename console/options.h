#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/backend_factory.h"
#include "console/host/clock.h"
#include "console/terminal/probe.h"
#include "console/web/address.h"

namespace console {

struct Options {
  BackendKind backend = BackendKind::Default;
  std::optional<std::string> script;
  host::DateAndTicks start;
  std::optional<std::chrono::seconds> timeout;
  terminal::FormChoice form = terminal::FormChoice::Auto;  // of the terminal
  std::optional<web::ListenAddress> web;                   // serve the lessons to web browsers
  std::optional<std::string> token;
  std::optional<std::string> tokenFile;  // where the token is read from
  bool webUrl = false;                   // print the URL of the server on `web` and serve nothing
  bool webConfig = false;                // serve as lessons.conf says, the options overriding it
  std::optional<std::string> shared;     // the lesson folder served; else the current folder
  int maxRuns = 64;
  std::chrono::milliseconds idleLimit{std::chrono::minutes(30)};
  std::chrono::milliseconds resumeLimit{std::chrono::minutes(10)};
  bool help = false;
  bool version = false;
  std::vector<std::string> program;  // the program file and its arguments
};

// Chooses the terminal's form where --form does not, for desktop entries and SSH set-ups.
inline constexpr const char* kFormVariable = "CONSOLE_FORM";

// The command line without the console's own name, and the value of
// kFormVariable where it is set; an error message on a bad option.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& arguments,
                                                const char* formVariable = nullptr);

extern const char* const kUsage;

// Where a service that is given its token with LoadCredential= finds it.
inline constexpr const char* kCredentialsVariable = "CREDENTIALS_DIRECTORY";
inline constexpr const char* kCredentialName = "token";
// Where the service's unit loads that credential from, for --web-url.
inline constexpr const char* kServiceTokenFile = "/etc/lessons/web-token";

// The token a file holds, its line's end taken off; an error message where
// it cannot be read or is no token.
std::variant<std::string, std::string> TokenInFile(const std::string& file, std::string_view text);

}  // namespace console
