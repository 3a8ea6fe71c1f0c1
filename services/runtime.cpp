#include "services/runtime.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "link/places.h"
#include "services/system/error_report.h"

namespace services {
namespace {

std::unique_ptr<Runtime> current;

// A program started on its own replaces itself by the console, found beside
// it or in the programs' folder of the installation it lies in, which starts
// the program again with a link.
[[noreturn]] void StartUnderConsole() {
  std::string program = link::OwnFile().string();
  const std::filesystem::path own = link::OwnFile().parent_path();
  const std::filesystem::path installed = (own / link::ProgramsFromParts()).lexically_normal();
  for (const std::filesystem::path& console : {own / "console", installed / "console"}) {
    char* argv[] = {const_cast<char*>("console"), program.data(), nullptr};
    if (!program.empty() && ::access(console.c_str(), X_OK) == 0) ::execv(console.c_str(), argv);
  }
  std::fprintf(stderr,
               "cannot start the console: it is neither beside %s nor in %s; "
               "start the program with: console %s\n",
               program.c_str(), installed.c_str(), program.c_str());
  std::exit(1);
}

[[noreturn]] void ConsoleGone() {
  std::fputs("the console has gone away\n", stderr);
  std::exit(1);
}

}  // namespace

Runtime::Runtime(link::Descriptors link, link::VideoMemory* video)
    : link_(link),
      video_(video),
      painter_(video->pixels),
      text_(video->pixels, {.beep = [this] { Call(link::Request::Beep); },
                            .clear = [this] { painter_.Clear(); }}) {}

void Runtime::Start() {
  if (std::getenv(link::kEnvironmentVariable) == nullptr) StartUnderConsole();
  auto link = link::Decode(std::getenv(link::kEnvironmentVariable));
  auto video = link ? link::MapVideoMemory(link->video) : link::SystemError{};
  if (!link || !video) {
    std::fprintf(stderr, "%s names no usable console\n", link::kEnvironmentVariable);
    std::exit(1);
  }
  current.reset(new Runtime(*link, *video));
  current->Call(link::Request::Attach, 0, program_invocation_short_name);
}

Runtime& Runtime::Get() {
  if (!current) {
    std::fputs("a run-time operation came before StartProgram\n", stderr);
    std::abort();
  }
  return *current;
}

void Runtime::Changed() {
  lastPollEmpty_ = false;
  video_->changes.fetch_add(1, std::memory_order_release);
}

link::Reply Runtime::Call(link::Request request, std::uint32_t value, std::string_view text,
                          std::string_view sentence) {
  if (request != link::Request::Idle) lastPollEmpty_ = false;
  link::RequestMessage message;
  message.kind = request;
  message.value = value;
  text.copy(message.text.data(), message.text.size() - 1);
  sentence.copy(message.sentence.data(), message.sentence.size() - 1);
  link::Reply reply;
  if (!link::Call(link_.control, message, reply)) ConsoleGone();
  return reply;
}

std::optional<std::string> Runtime::ReadKey() {
  std::uint8_t record[2];
  ssize_t got;
  do {
    got = ::read(link_.keys, record, sizeof record);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof record)) return std::nullopt;
  if (record[0] != 0) return std::string(1, static_cast<char>(record[0]));
  return std::string{'\0', static_cast<char>(record[1])};
}

std::string Runtime::PollKey() {
  // The first empty poll returns at once, so draining never waits; polling an
  // empty keyboard again waits for the host's next key or tick.
  if (lastPollEmpty_) Call(link::Request::Idle);
  auto key = ReadKey();
  lastPollEmpty_ = !key;
  return key.value_or(std::string{});
}

void Runtime::Fail(system::ErrorNumber error, std::source_location where, system::FailedStep step,
                   std::string_view file) {
  if (text_.column() != 1) text_.EndOfLine();
  std::string report = system::ErrorReportText(error, static_cast<int>(where.line()));
  text_.Print(report);
  Changed();
  End(system::ExitStatusFor(error), report, system::FailureSentence(error, step, file));
}

void Runtime::End(int status, std::string_view report, std::string_view sentence) {
  files_.CloseAll();
  std::fflush(nullptr);
  Call(link::Request::End, static_cast<std::uint32_t>(status), report, sentence);
  std::exit(status);
}

}  // namespace services
