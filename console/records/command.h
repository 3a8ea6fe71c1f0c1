#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "console/records/class_record.h"
#include "console/records/open_store.h"

// `console --records`: reads the class records the server writes, while it runs too.
namespace console::records {

struct RecordsCommand {
  StorePlace place;
  Filter filter;
  std::optional<std::string> forget;  // --forget NAME: remove that student's rows instead
  bool table = false;                 // a table for a terminal; CSV otherwise
};

// The day of --since, as YYYY-MM-DD; null where it is not a real day.
std::optional<std::chrono::sys_days> ParseDay(std::string_view text);

// Prints the rows, or forgets a name, on `out`; a failure is one line on
// `errors`. The exit status: 0 done, 1 the records could not be read.
int RunRecordsCommand(const RecordsCommand& command, std::ostream& out, std::ostream& errors);

}  // namespace console::records
