/*
 * Gives programs their file, clock, hand-over and ending calls by way of the shared Runtime, which
 * StartProgram must create first. File calls get an error number back from OutputFiles, and a
 * failure goes to Runtime::Fail, which reports it and exits. HandOver checks the module while the
 * program can still report on it, and only then lets go of files and keys.
 */
#include "services/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "services/errors/error_numbers.h"
#include "services/files/module_check.h"
#include "services/numbers/clock_text.h"
#include "services/numbers/number_text.h"
#include "services/runtime.h"

extern char** environ;

namespace services {
namespace {

Runtime& Run() {
  return Runtime::Get();
}

// Does nothing on success and does not return on failure, so callers need no result.
void CheckFile(errors::ErrorNumber error, int fileNumber, Where where) {
  if (error)
    Run().Fail(error, where, errors::FailedStep::OutputFile, Run().files().NameOf(fileNumber));
}

// What stands at `name`, not following a link; false where nothing does.
bool Entry(const std::string& name, struct stat& entry) {
  return ::lstat(name.c_str(), &entry) == 0;
}

}  // namespace

void StartProgram() {
  Runtime::Start();
}

void OpenForOutput(std::string_view name, int fileNumber, Where where) {
  errors::ErrorNumber error = Run().files().Open(std::string(name), fileNumber);
  if (!error) return;
  struct stat entry {};
  // The entry is looked at only after access was denied, to choose the failed step: a folder or
  // device gives OutputNotFile, while a link keeps OutputFile, as lstat shows the link and not its
  // target.
  const bool notFile = error == errors::kAccessDenied && Entry(std::string(name), entry) &&
                       !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode);
  Run().Fail(error, where,
             notFile ? errors::FailedStep::OutputNotFile : errors::FailedStep::OutputFile, name);
}

void WriteString(int fileNumber, std::string_view text, Where where) {
  CheckFile(Run().files().Write(fileNumber, "\"" + std::string(text) + "\""), fileNumber, where);
}

void WriteSeparator(int fileNumber, Where where) {
  CheckFile(Run().files().Write(fileNumber, ","), fileNumber, where);
}

void WriteNumber(int fileNumber, double value, Where where) {
  // The bare digits are written, without the spaces NumberText adds for the screen: 0.5 goes out
  // as ".5".
  CheckFile(Run().files().Write(fileNumber, numbers::NumberDigits(value)), fileNumber, where);
}

void EndRecord(int fileNumber, Where where) {
  CheckFile(Run().files().Write(fileNumber, "\r\n"), fileNumber, where);
}

void Close(int fileNumber, Where where) {
  CheckFile(Run().files().Close(fileNumber), fileNumber, where);
}

DateAndSeconds ReadClock() {
  console_link::Reply reply = Run().Call(console_link::Request::ReadClock);
  return {numbers::DateText(reply.year, reply.month, reply.day),
          numbers::SecondsForTicks(reply.ticks)};
}

void HandOver(std::string_view fileName, Where where) {
  std::string name(fileName);
  if (errors::ErrorNumber error = files::CheckModule(name)) {
    // A link to a file that is not there: the folder linked from lacks it.
    struct stat entry {};
    // With an error code, read_symlink gives an empty path instead of throwing when the link
    // cannot be read.
    std::error_code unread;
    if (error == errors::kFileNotFound && Entry(name, entry) && S_ISLNK(entry.st_mode))
      Run().Fail(error, where, errors::FailedStep::LinkedModule,
                 std::filesystem::read_symlink(name, unread).string());
    Run().Fail(error, where, errors::FailedStep::Module, name);
  }
  // A successful execve discards this process's memory, so files are closed, stdio buffers written
  // out and unread keys returned before it.
  Run().files().CloseAll();
  std::fflush(nullptr);
  Run().ReturnUnreadKeys();
  // Only the current directory: a name without a slash is never looked up on a search path.
  std::string path = "./" + name;
  char* argv[] = {name.data(), nullptr};
  ::execve(path.c_str(), argv, environ);
  // Reached only when execve failed; by now the files are closed and the keys given back.
  Run().Fail(
      errors::ErrorNumberFor(console_link::SystemError::Last("execve"), errors::FileStep::Load),
      where, errors::FailedStep::Module, name);
}

void EndProgram() {
  // End closes the open files, whereas ReportError goes through Fail, which discards them first.
  Run().End(0);
}

void ReportError(errors::ErrorNumber error, Where where) {
  Run().Fail(error, where);
}

}  // namespace services
