#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "services/errors/error_numbers.h"

// The file, clock, hand-over and ending operations a program calls. A failing
// operation shows the error report and ends the program; none returns an error.
namespace services {

using Where = std::source_location;

// Connects the program to its console, starting one first when it has none.
// Call once, before any other operation.
void StartProgram();

// Sequential output to a file in the current directory, which must be
// writable. Every write reaches the file at once. Names and texts are bytes.
void OpenForOutput(std::string_view name, int fileNumber, Where where = Where::current());
void WriteString(int fileNumber, std::string_view text, Where where = Where::current());
void WriteSeparator(int fileNumber, Where where = Where::current());
void WriteNumber(int fileNumber, double value, Where where = Where::current());
void EndRecord(int fileNumber, Where where = Where::current());
void Close(int fileNumber, Where where = Where::current());

// Date and time of day from one reading of the clock, so they always agree.
// The clock ticks 1193180 / 65536 times a second, about 18.2, counted from
// local midnight. Until its next key, a program that reads it is woken at
// each tick while it waits for a key (see PollKey).
struct DateAndSeconds {
  std::string date;  // MM-DD-YYYY
  double seconds;    // since midnight: ticks times 65536 / 1193180
};
DateAndSeconds ReadClock();

// Replaces the program with the program file of that name in the current directory.
[[noreturn]] void HandOver(std::string_view fileName, Where where = Where::current());

// Closes every file, lets the console restore the display found at start, exit status 0.
[[noreturn]] void EndProgram();

// Shows the error report at the cursor and ends the program with the error's status.
[[noreturn]] void ReportError(errors::ErrorNumber error, Where where = Where::current());

}  // namespace services
