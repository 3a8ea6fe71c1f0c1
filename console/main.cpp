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

// Serves the lessons in the current folder to web browsers, each tab a run of its own.
int RunWeb(const console::Options& options) {
  const std::string& program = options.program.front();
  if (program.find('/') != std::string::npos && ::access(program.c_str(), X_OK) != 0) {
    int error = errno;
    std::fprintf(stderr, "console: cannot run %s: %s\n", program.c_str(), std::strerror(error));
    return console::host::StatusCode(console::host::ExecFailureStatus(error));
  }
  std::error_code folderError, tempError;
  std::filesystem::path lessons = std::filesystem::current_path(folderError);
  std::filesystem::path temp = std::filesystem::temp_directory_path(tempError);
  if (folderError || tempError) {
    std::fprintf(stderr, "console: %s\n",
                 (folderError ? folderError : tempError).message().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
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
  // Each run starts in a folder of its own, so a path is taken from the lesson
  // folder here; a bare name is looked up in PATH as it is.
  std::vector<std::string> command = options.program;
  if (program.find('/') != std::string::npos) command.front() = (lessons / program).string();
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
  auto parsed = console::ParseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                      std::getenv(console::kFormVariable));
  if (auto* error = std::get_if<std::string>(&parsed)) return Usage(*error);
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
      std::filesystem::path(argv[0]).filename() == console::kLessonsCommand
          ? console::kLessonsCommand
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
