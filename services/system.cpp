#include "services/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "services/runtime.h"
#include "services/system/clock_text.h"
#include "services/system/error_numbers.h"
#include "services/system/module_check.h"
#include "services/system/number_text.h"

extern char** environ;

namespace services::system {
namespace {

Runtime& Run() {
  return Runtime::Get();
}

void CheckFile(ErrorNumber error, int fileNumber, Where where) {
  if (error) Run().Fail(error, where, FailedStep::OutputFile, Run().files().NameOf(fileNumber));
}

}  // namespace

void StartProgram() {
  Runtime::Start();
}

void OpenForOutput(std::string_view name, int fileNumber, Where where) {
  ErrorNumber error = Run().files().Open(std::string(name), fileNumber);
  if (error) Run().Fail(error, where, FailedStep::OutputFile, name);
}

void WriteString(int fileNumber, std::string_view text, Where where) {
  CheckFile(Run().files().Write(fileNumber, "\"" + std::string(text) + "\""), fileNumber, where);
}

void WriteSeparator(int fileNumber, Where where) {
  CheckFile(Run().files().Write(fileNumber, ","), fileNumber, where);
}

void WriteNumber(int fileNumber, double value, Where where) {
  CheckFile(Run().files().Write(fileNumber, NumberDigits(value)), fileNumber, where);
}

void EndRecord(int fileNumber, Where where) {
  CheckFile(Run().files().Write(fileNumber, "\r\n"), fileNumber, where);
}

void Close(int fileNumber, Where where) {
  CheckFile(Run().files().Close(fileNumber), fileNumber, where);
}

ClockReading ReadClock() {
  link::Reply reply = Run().Call(link::Request::ReadClock);
  return {DateText(reply.year, reply.month, reply.day), SecondsForTicks(reply.ticks)};
}

void HandOver(std::string_view fileName, Where where) {
  std::string name(fileName);
  if (ErrorNumber error = CheckModule(name)) Run().Fail(error, where, FailedStep::Module, name);
  Run().files().CloseAll();
  std::fflush(nullptr);
  Run().ReturnUnreadKeys();
  // Only the current directory: a name without a slash is never looked up on a search path.
  std::string path = "./" + name;
  char* argv[] = {name.data(), nullptr};
  ::execve(path.c_str(), argv, environ);
  Run().Fail(ErrorNumberFor(console::link::SystemError::Last("execve"), FileStep::Load), where,
             FailedStep::Module, name);
}

void EndProgram() {
  Run().End(0);
}

void ReportError(ErrorNumber error, Where where) {
  Run().Fail(error, where);
}

}  // namespace services::system
