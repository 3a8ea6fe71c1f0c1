// A module program for the class records' benchmark: writes a lesson record as
// the launcher does, under a name of its own, says so on stderr, and ends.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console_link/record_file.h"
#include "services/system.h"

namespace {

constexpr int kRecordFile = 1;

}  // namespace

int main() {
  services::StartProgram();
  const std::string name = "RUN " + std::to_string(::getpid());
  services::OpenForOutput(console_link::kLessonRecordFile, kRecordFile);
  services::WriteString(kRecordFile, name);
  services::WriteSeparator(kRecordFile);
  const services::DateAndSeconds now = services::ReadClock();
  services::WriteString(kRecordFile, now.date);
  services::WriteSeparator(kRecordFile);
  services::WriteString(kRecordFile, "Osmosis");
  services::WriteSeparator(kRecordFile);
  services::WriteNumber(kRecordFile, now.seconds);
  services::EndRecord(kRecordFile);
  services::Close(kRecordFile);
  std::fprintf(stderr, "record written: %s\n", name.c_str());
  services::EndProgram();
}
