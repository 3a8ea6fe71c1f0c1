#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/backend_factory.h"
#include "console/configuration.h"
#include "console/headless/headless.h"
#include "console/headless/script_director.h"
#include "console/headless/script_file.h"
#include "console/host/exit_status.h"
#include "console/host/host.h"
#include "console/host/signals.h"
#include "console/options.h"
#include "console/terminal/terminal.h"
#include "console/web/address.h"
#include "console/web/qr_cells.h"
#include "console/web/run_confinement.h"
#include "console/web/server.h"
#include "console/web/server_folder.h"
#include "console/web/url.h"
#include "console_link/config_file.h"

namespace {

using console::host::ExitStatus;
using console::host::StatusCode;

// A closed standard stream would be the number of the next descriptor opened,
// the link's among them, which the program's own standard streams then replace.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd)
      std::exit(1);
}

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The lessons' configuration files, the user's first, with what each holds.
// One that is there but cannot be read is said, not passed over: a service
// would otherwise serve with the defaults.
std::optional<std::vector<console::ConfigText>> ReadConfigFiles() {
  std::vector<console::ConfigText> files;
  for (const std::filesystem::path& file : console_link::ConfigFiles(
           Variable("XDG_CONFIG_HOME"), Variable("HOME"), Variable("XDG_CONFIG_DIRS"))) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      std::fprintf(stderr, "console: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      return std::nullopt;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    files.push_back({file, text.str()});
  }
  return files;
}

int Usage(const std::string& error) {
  std::fprintf(stderr, "console: %s\nTry 'console --help'\n", error.c_str());
  return console::host::StatusCode(console::host::ExitStatus::BadUsage);
}

int Run(const console::Options& options, console::host::Backend& backend,
        console::host::Clock& clock, console::host::Director& director) {
  std::vector<char*> argv;
  for (const std::string& argument : options.program)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  console::host::Host host(backend, clock, director, {options.timeout});
  return host.RunProgram(argv.data());
}

int RunHeadless(const console::Options& options) {
  std::string text;
  if (options.script) {
    auto read = console::headless::ReadScriptFile(*options.script);
    if (!read) {
      std::fprintf(stderr, "console: %s\n", read.error().message.c_str());
      return console::host::StatusCode(console::host::ExitStatus::BadUsage);
    }
    text = std::move(*read);
  }
  auto parsed = console::headless::ParseScript(text);
  if (auto* error = std::get_if<console::headless::ScriptError>(&parsed)) {
    std::fprintf(stderr, "console: script line %d: %s\n", error->line, error->message.c_str());
    return console::host::StatusCode(console::host::ExitStatus::BadUsage);
  }
  console::host::VirtualClock clock(options.start);
  console::headless::ScriptDirector director(std::get<console::headless::Script>(std::move(parsed)),
                                             clock);
  auto backend = console::headless::MakeHeadlessBackend();
  return Run(options, *backend, clock, director);
}

// The service's own runtime folder, the first where systemd names several.
std::optional<std::filesystem::path> RuntimeFolder() {
  const char* folders = std::getenv("RUNTIME_DIRECTORY");
  if (folders == nullptr || *folders != '/') return std::nullopt;
  std::string first(folders);
  return first.substr(0, first.find(':'));
}

// The token the options give, or the file they name, or the service
// manager's credential; none where none is given. False after saying why a
// file cannot give one.
bool ChooseToken(const console::Options& options, std::optional<std::string>& token,
                 std::optional<std::string>& file) {
  token = options.token;
  file = options.tokenFile;
  const char* credentials = std::getenv(console::kCredentialsVariable);
  if (!token && !file && credentials != nullptr && *credentials == '/') {
    std::filesystem::path credential =
        std::filesystem::path(credentials) / console::kCredentialName;
    if (std::filesystem::exists(credential)) file = credential.string();
  }
  if (!file) return true;
  std::ifstream stream(*file, std::ios::binary);
  if (!stream) {
    std::fprintf(stderr, "console: cannot read the token file %s: %s\n", file->c_str(),
                 std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  text << stream.rdbuf();
  auto read = console::TokenInFile(*file, text.str());
  if (read.index() == 1) {
    std::fprintf(stderr, "console: %s\n", std::get<1>(read).c_str());
    return false;
  }
  token = std::get<0>(std::move(read));
  return true;
}

// Serves the lesson folder, the current one unless --shared names one, to web
// browsers, each tab a run of its own.
int RunWeb(const console::Options& options) {
  const std::string& program = options.program.front();
  if (program.find('/') != std::string::npos && ::access(program.c_str(), X_OK) != 0) {
    int error = errno;
    std::fprintf(stderr, "console: cannot run %s: %s\n", program.c_str(), std::strerror(error));
    return console::host::StatusCode(console::host::ExecFailureStatus(error));
  }
  std::error_code folderError, tempError;
  std::filesystem::path here = std::filesystem::current_path(folderError);
  std::filesystem::path temp = std::filesystem::temp_directory_path(tempError);
  if (folderError || tempError) {
    std::fprintf(stderr, "console: %s\n",
                 (folderError ? folderError : tempError).message().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  std::filesystem::path lessons = here;
  if (options.shared) {
    lessons = (here / *options.shared).lexically_normal();
    if (!std::filesystem::is_directory(lessons, folderError)) {
      std::fprintf(stderr, "console: the lesson folder %s is no folder%s%s\n", lessons.c_str(),
                   folderError ? ": " : "", folderError ? folderError.message().c_str() : "");
      return console::host::StatusCode(console::host::ExitStatus::Failed);
    }
  }
  std::optional<std::string> token, tokenFile;
  if (!ChooseToken(options, token, tokenFile))
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  std::string why;
  auto runsFolder = console::web::ServerFolder::Hold(RuntimeFolder(), temp, why);
  if (!runsFolder) {
    std::fprintf(stderr, "console: %s\n", why.c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  // Each run starts in a folder of its own, so a path is taken from the folder
  // the server started in here; a bare name is looked up in PATH as it is.
  std::vector<std::string> command = options.program;
  if (program.find('/') != std::string::npos) command.front() = (here / program).string();
  auto confinement =
      console::web::ConfinementFor(console::web::LandlockVersion(), lessons, command.front());
  console::web::ServerOptions server{.address = *options.web,
                                     .token = std::move(token),
                                     .tokenFile = std::move(tokenFile),
                                     .maxRuns = options.maxRuns,
                                     .idleLimit = options.idleLimit,
                                     .resumeLimit = options.resumeLimit,
                                     .program = std::move(command),
                                     .lessons = std::move(lessons),
                                     .runsParent = runsFolder->path(),
                                     .confinement = std::move(confinement)};
  return console::web::RunServer(std::move(server));
}

// For the admin, on a terminal of their own: the URL of the server on the
// options' address, with its token, and its QR code; never in a log.
int ShowWebUrl(const console::Options& options) {
  console::Options chosen = options;
  std::error_code ignored;
  if (!chosen.tokenFile && std::getenv(console::kCredentialsVariable) == nullptr &&
      std::filesystem::exists(console::kServiceTokenFile, ignored))
    chosen.tokenFile = console::kServiceTokenFile;
  std::optional<std::string> token, tokenFile;
  if (!ChooseToken(chosen, token, tokenFile))
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  if (!token && !console::web::IsLoopback(options.web->host)) {
    std::fprintf(stderr, "console: no token for a server on %s: give --token-file FILE\n",
                 options.web->host.c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  std::string url = console::web::UrlOf(*options.web, options.web->port, token);
  std::printf("%s\n%s", url.c_str(), console::web::QrCells(url).c_str());
  return console::host::StatusCode(console::host::ExitStatus::Done);
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = console::ParseOptions(arguments, std::getenv(console::kFormVariable));
  if (auto* error = std::get_if<std::string>(&parsed)) return Usage(*error);
  if (const auto& given = std::get<console::Options>(parsed);
      !given.help && !given.version && (given.webConfig || (given.webUrl && !given.web))) {
    auto files = ReadConfigFiles();
    if (!files) return console::host::StatusCode(console::host::ExitStatus::Failed);
    auto configured = console::ConfiguredOptions(
        *files, given.webUrl ? console::ConfigUse::Address : console::ConfigUse::Server);
    if (auto* error = std::get_if<std::string>(&configured)) {
      std::fprintf(stderr, "console: %s\n", error->c_str());
      return console::host::StatusCode(console::host::ExitStatus::BadUsage);
    }
    auto& words = std::get<std::vector<std::string>>(configured);
    words.insert(words.end(), arguments.begin(), arguments.end());
    parsed = console::ParseOptions(words, std::getenv(console::kFormVariable));
    if (auto* error = std::get_if<std::string>(&parsed)) return Usage(*error);
  }
  const auto& options = std::get<console::Options>(parsed);
  if (options.help) {
    std::fputs(console::kUsage, stdout);
    return console::host::StatusCode(console::host::ExitStatus::Done);
  }
  if (options.version) {
    std::puts("console " LESSONS_VERSION);
    return console::host::StatusCode(console::host::ExitStatus::Done);
  }
  if (options.webUrl) return ShowWebUrl(options);
  if (options.web) return RunWeb(options);
  if (options.backend == console::BackendKind::Headless) {
    const int status = RunHeadless(options);
    console::host::DieOfCaughtSignal();
    return status;
  }
  // The lessons command starts the console under its own name.
  const std::string_view command =
      std::filesystem::path(argv[0]).filename() == console::terminal::kLessonsCommand
          ? console::terminal::kLessonsCommand
          : std::string_view("console");
  auto backend = console::MakeBackend(options.backend, options.form, command);
  if (!backend) {
    std::fprintf(stderr, "console: %s\n", backend.error().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  console::host::RealClock clock;
  console::host::RealtimeDirector director;
  const int status = Run(options, **backend, clock, director);
  backend->reset();
  console::host::DieOfCaughtSignal();
  return status;
}
