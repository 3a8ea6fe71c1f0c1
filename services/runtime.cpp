#include "services/runtime.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "console_link/install_paths.h"
#include "console_link/retry.h"
#include "services/errors/error_report.h"

namespace services {
namespace {

std::unique_ptr<Runtime> current;

// A program started on its own replaces itself by the console, found beside
// it, in the programs' folder of the installation it lies in, or else on the
// PATH, where an installed console is for a module built outside the
// installation; the console starts the program again with a link.
[[noreturn]] void StartUnderConsole() {
  std::string program = console_link::OwnFile().string();
  const std::filesystem::path own = console_link::OwnFile().parent_path();
  const std::filesystem::path installed =
      (own / console_link::ProgramsFromParts()).lexically_normal();
  char* argv[] = {const_cast<char*>("console"), program.data(), nullptr};
  if (!program.empty()) {
    for (const std::filesystem::path& console : {own / "console", installed / "console"})
      if (::access(console.c_str(), X_OK) == 0) ::execv(console.c_str(), argv);
    ::execvp("console", argv);
  }
  std::fprintf(stderr,
               "cannot start the console: it is neither beside %s, nor in %s, nor on the PATH; "
               "start the program with: console %s\n",
               program.c_str(), installed.c_str(), program.c_str());
  std::exit(1);
}

[[noreturn]] void ConsoleGone() {
  std::fputs("the console has gone away\n", stderr);
  std::exit(1);
}

}  // namespace

Runtime::Runtime(console_link::Descriptors link, console_link::VideoMemory* video)
    : link_(link),
      video_(video),
      painter_(video->pixels),
      text_(video->pixels, {.beep = [this] { Call(console_link::Request::Beep); },
                            .clear = [this] { painter_.Clear(); }}) {}

void Runtime::Start() {
  if (std::getenv(console_link::kEnvironmentVariable) == nullptr) StartUnderConsole();
  auto link = console_link::Decode(std::getenv(console_link::kEnvironmentVariable));
  auto video = link ? console_link::MapVideoMemory(link->video) : console_link::SystemError{};
  if (!link || !video) {
    std::fprintf(stderr, "%s names no usable console\n", console_link::kEnvironmentVariable);
    std::exit(1);
  }
  current.reset(new Runtime(*link, *video));
  current->Call(console_link::Request::Attach, 0, program_invocation_short_name);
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

console_link::Reply Runtime::Call(console_link::Request request, std::uint32_t value,
                                  std::string_view text, std::string_view sentence) {
  if (request != console_link::Request::Idle) lastPollEmpty_ = false;
  if (request == console_link::Request::ReadClock) clockReadSinceKey_ = true;
  console_link::RequestMessage message;
  message.kind = request;
  message.value = value;
  message.sentAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  text.copy(message.text.data(), message.text.size() - 1);
  sentence.copy(message.sentence.data(), message.sentence.size() - 1);
  console_link::Reply reply;
  if (!console_link::Call(link_.control, message, reply)) ConsoleGone();
  return reply;
}

// Reads what the pipe holds, up to a block, after any byte of a record cut
// short; returns how many bytes are waiting then.
std::size_t Runtime::ReadKeyBlock() {
  std::size_t left = keyEnd_ - keyFirst_;
  std::copy(keyBytes_.begin() + keyFirst_, keyBytes_.begin() + keyEnd_, keyBytes_.begin());
  keyFirst_ = 0;
  keyEnd_ = left;
  // Read before the pipe: keys held by the host then are not yet in it.
  bool held = video_->keysHeld.load(std::memory_order_acquire) > 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ssize_t got = console_link::RetryOnInterrupt(
        [&] { return ::read(link_.keys, keyBytes_.data() + keyEnd_, keyBytes_.size() - keyEnd_); });
    if (got > 0) keyEnd_ += static_cast<std::size_t>(got);
    if (got > 0 || !held) break;
    // The pipe had no room for them: the host moves them in and answers at once.
    Call(console_link::Request::Idle, console_link::kIdleForKey);
  }
  return keyEnd_ - keyFirst_;
}

std::optional<std::string> Runtime::ReadKey() {
  if (keyEnd_ - keyFirst_ < sizeof(console_link::KeyRecord) &&
      ReadKeyBlock() < sizeof(console_link::KeyRecord))
    return std::nullopt;
  std::uint8_t code = keyBytes_[keyFirst_], scan = keyBytes_[keyFirst_ + 1];
  keyFirst_ += sizeof(console_link::KeyRecord);
  if (code != 0) return std::string(1, static_cast<char>(code));
  return std::string{'\0', static_cast<char>(scan)};
}

void Runtime::ReturnUnreadKeys() {
  std::size_t count = (keyEnd_ - keyFirst_) / sizeof(console_link::KeyRecord);
  if (count == 0) return;
  std::string_view records(reinterpret_cast<const char*>(keyBytes_.data() + keyFirst_),
                           count * sizeof(console_link::KeyRecord));
  Call(console_link::Request::UnreadKeys, static_cast<std::uint32_t>(count), records);
  keyFirst_ = keyEnd_ = 0;
}

std::string Runtime::PollKey() {
  // The first empty poll returns at once, so draining never waits; polling an
  // empty keyboard again waits for the host's next key, or also its next tick
  // when the program may be watching the time.
  if (lastPollEmpty_)
    Call(console_link::Request::Idle,
         clockReadSinceKey_ ? console_link::kIdleForKeyOrTick : console_link::kIdleForKey);
  auto key = ReadKey();
  lastPollEmpty_ = !key;
  if (key) clockReadSinceKey_ = false;
  return key.value_or(std::string{});
}

void Runtime::Fail(services::errors::ErrorNumber error, std::source_location where,
                   services::errors::FailedStep step, std::string_view file) {
  // A file left half written keeps its old contents.
  files_.DiscardAll();
  if (text_.column() != 1) text_.EndOfLine();
  std::string report = services::errors::ErrorReportText(error, static_cast<int>(where.line()));
  text_.Print(report);
  Changed();
  End(services::errors::ExitStatusFor(error), report,
      services::errors::FailureSentence(error, step, file));
}

void Runtime::End(int status, std::string_view report, std::string_view sentence) {
  files_.CloseAll();
  std::fflush(nullptr);
  Call(console_link::Request::End, static_cast<std::uint32_t>(status), report, sentence);
  std::exit(status);
}

}  // namespace services
