#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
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
#include "console/records/command.h"
#include "console/records/store.h"
#include "console/terminal/terminal.h"
#include "console/token_file.h"
#include "console/web/address.h"
#include "console/web/qr_cells.h"
#include "console/web/records_reader.h"
#include "console/web/run_confinement.h"
#include "console/web/run_groups.h"
#include "console/web/run_records.h"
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
    auto text = console_link::ReadConfigFile(file);
    if (!text) {
      std::fprintf(stderr, "console: %s\n", text.error().Text().c_str());
      return std::nullopt;
    }
    if (*text) files.push_back({file, std::move(**text)});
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
      std::fprintf(stderr, "console: %s\n", read.error().Text().c_str());
      return console::host::StatusCode(console::host::ExitStatus::BadUsage);
    }
    text = std::move(*read);
  }
  auto parsed = console::headless::ParseScript(text);
  if (!parsed) {
    std::fprintf(stderr, "console: %s\n", parsed.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::BadUsage);
  }
  console::host::VirtualClock clock(options.start);
  console::headless::ScriptDirector director(std::move(*parsed), clock);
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
  auto chosen = console::ChooseToken(options.server.token, options.server.tokenFile,
                                     std::getenv(console::kCredentialsVariable));
  if (!chosen) {
    std::fprintf(stderr, "console: %s\n", chosen.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  // Every run's program would be root's too, with the whole machine open to it.
  if (::geteuid() == 0) {
    std::fprintf(stderr,
                 "console: a web server run as root would run every lesson program as root: "
                 "start it as an ordinary user, or as the lessons-web service, which has a "
                 "user of its own\n");
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  auto teacher = console::ChooseToken(std::nullopt, options.server.teacherTokenFile,
                                      std::getenv(console::kCredentialsVariable),
                                      console::kTeacherCredentialName);
  if (!teacher) {
    std::fprintf(stderr, "console: %s\n", teacher.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  if (teacher->token && teacher->token == chosen->token) {
    std::fprintf(stderr, "console: the teacher's token must not be the students' token\n");
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  // The class records: a store that cannot be opened stops the server here.
  console::records::StorePlace place = options.records.place;
  place.folder = console::records::DefaultStateFolder();
  // Two connections, each on a thread of its own: the writer's, and the
  // teacher's page's, which a database gone holds no longer than a bound.
  auto store = console::records::OpenStore(place);
  if (!store) {
    std::fprintf(stderr, "console: %s\n", store.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  place.answerWithin = console::web::RecordsReader::kAnswerWithin;
  auto reader = console::records::OpenStore(place);
  if (!reader) {
    std::fprintf(stderr, "console: %s\n", reader.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  auto runsFolder = console::web::ServerFolder::Hold(
      RuntimeFolder(), temp, [&](const std::filesystem::path& run) {
        if (auto left = console::web::TakeLeftRecord(run))
          console::web::AddLeftRecord(**store, *left);
      });
  if (!runsFolder) {
    std::fprintf(stderr, "console: %s\n", runsFolder.error().Text().c_str());
    return console::host::StatusCode(console::host::ExitStatus::Failed);
  }
  // Each run starts in a folder of its own, so a path is taken from the folder
  // the server started in here; a bare name is looked up in PATH as it is.
  std::vector<std::string> command = options.program;
  if (program.find('/') != std::string::npos) command.front() = (here / program).string();
  auto confinement =
      console::web::ConfinementFor(console::web::LandlockVersion(), lessons, command.front());
  confinement.limits = options.server.confinement.limits;
  confinement.network = options.server.confinement.network;
  confinement.socketFilter = console::web::SocketFilterAvailable();
  if (auto groups = console::web::TakeRunGroups()) {
    confinement.groups = groups->folder;
    confinement.groupsLimitProcesses = groups->processes;
    confinement.groupsLimitMemory = groups->memory;
  }
  // The limits stand as the options set them; the rest is found here.
  console::web::ServerOptions server = options.server;
  server.address = *options.web;
  server.token = std::move(chosen->token);
  server.tokenFile = std::move(chosen->file);
  server.teacherToken = std::move(teacher->token);
  server.teacherTokenFile = std::move(teacher->file);
  server.program = std::move(command);
  server.lessons = std::move(lessons);
  server.runsParent = runsFolder->path();
  server.lastingFolder = runsFolder->Lasting();
  server.confinement = std::move(confinement);
  return console::web::RunServer(std::move(server),
                                 {std::move(*store), options.recordsDays, std::move(*reader)});
}

// `console --records`: the records of the server whose state folder is the
// one given, else this user's; root reads the service's.
int ShowRecords(const console::Options& options) {
  console::records::RecordsCommand command = options.records;
  if (options.stateFolder)
    command.place.folder = *options.stateFolder;
  else if (std::error_code ignored;
           std::getenv("STATE_DIRECTORY") == nullptr && ::geteuid() == 0 &&
           std::filesystem::is_directory(console::kServiceStateFolder, ignored))
    command.place.folder = console::kServiceStateFolder;
  else
    command.place.folder = console::records::DefaultStateFolder();
  command.table = ::isatty(STDOUT_FILENO) != 0;
  return console::records::RunRecordsCommand(command, std::cout, std::cerr);
}

// Asks the web server `pid` to reload, as the service's ExecReload= does.
int ReloadWebServer(int pid) {
  if (::kill(pid, SIGUSR2) == 0) return console::host::StatusCode(console::host::ExitStatus::Done);
  std::fprintf(stderr, "console: cannot reload the web server %d: %s\n", pid, std::strerror(errno));
  return console::host::StatusCode(console::host::ExitStatus::Failed);
}

// The URL that a live server, this user's or the service's, left for the
// options' port; where no --web names the address, that of the only one live.
std::optional<std::string> ServedUrl(const console::Options& options, bool addressGiven) {
  std::error_code ignored;
  std::vector<std::pair<std::string, console::web::UrlParts>> live;
  for (std::string& url : console::web::LiveServersUrls(
           console::web::kServiceRuntimeFolder, std::filesystem::temp_directory_path(ignored)))
    if (auto parts = console::web::PartsOfUrl(url)) live.emplace_back(std::move(url), *parts);
  auto served = std::find_if(live.begin(), live.end(), [&](const auto& server) {
    return server.second.port == options.web->port;
  });
  if (served == live.end()) {
    if (addressGiven || live.size() != 1) return std::nullopt;
    served = live.begin();
  }
  if (!addressGiven) return served->first;
  return console::web::UrlOf(*options.web, served->second.port, served->second.token);
}

// For the admin, on a terminal of their own: the URL of the server that runs
// on the options' address, with its token, and its QR code; never in a log.
// Without a live server's word, the token comes from its file.
int ShowWebUrl(const console::Options& options, bool addressGiven) {
  std::optional<std::string> url;
  if (!options.server.tokenFile) url = ServedUrl(options, addressGiven);
  if (!url) {
    std::optional<std::string> file = options.server.tokenFile;
    const char* credentials = std::getenv(console::kCredentialsVariable);
    std::error_code ignored;
    if (!file && credentials == nullptr &&
        std::filesystem::exists(console::kServiceTokenFile, ignored))
      file = console::kServiceTokenFile;
    auto chosen = console::ChooseToken(options.server.token, file, credentials);
    if (!chosen) {
      std::fprintf(stderr, "console: %s\n", chosen.error().Text().c_str());
      return console::host::StatusCode(console::host::ExitStatus::Failed);
    }
    if (!chosen->token) {
      std::fprintf(stderr,
                   "console: cannot know the URL: no server of yours or of the service runs on "
                   "port %u, and no token file is there (give --token-file FILE)\n",
                   static_cast<unsigned>(options.web->port));
      return console::host::StatusCode(console::host::ExitStatus::Failed);
    }
    url = console::web::UrlOf(*options.web, options.web->port, chosen->token);
  }
  std::printf("%s\n%s", url->c_str(), console::web::QrCells(*url).c_str());
  return console::host::StatusCode(console::host::ExitStatus::Done);
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* form = std::getenv(console::kFormVariable);
  auto parsed = console::ParseOptions(arguments, form);
  if (!parsed) return Usage(parsed.error().Text());
  const bool addressGiven = parsed->web.has_value();
  if (!parsed->help && !parsed->version &&
      (parsed->webConfig || parsed->readRecords || (parsed->webUrl && !parsed->web))) {
    auto files = ReadConfigFiles();
    if (!files) return console::host::StatusCode(console::host::ExitStatus::Failed);
    auto configured =
        console::ConfiguredOptions(*files, parsed->readRecords ? console::ConfigUse::Records
                                           : parsed->webUrl    ? console::ConfigUse::Address
                                                               : console::ConfigUse::Server);
    if (!configured) {
      std::fprintf(stderr, "console: %s\n", configured.error().Text().c_str());
      return console::host::StatusCode(console::host::ExitStatus::BadUsage);
    }
    parsed = console::ParseOptions(arguments, form, std::move(*configured));
    if (!parsed) return Usage(parsed.error().Text());
  }
  const console::Options& options = *parsed;
  if (options.help) {
    std::fputs(console::Usage().c_str(), stdout);
    return console::host::StatusCode(console::host::ExitStatus::Done);
  }
  if (options.version) {
    std::puts("console " LESSONS_VERSION);
    return console::host::StatusCode(console::host::ExitStatus::Done);
  }
  if (options.readRecords) return ShowRecords(options);
  if (options.webReload) return ReloadWebServer(*options.webReload);
  if (options.webUrl) return ShowWebUrl(options, addressGiven);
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
