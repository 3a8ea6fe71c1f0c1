#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/records/lesson_record.h"

// One row of the class records: a lesson record a web run wrote, who took it,
// and how the run ended.
namespace console::records {

using Clock = std::chrono::system_clock;
using Milliseconds = std::chrono::milliseconds;

enum class EndReason { ProgramEnded, TabClosed, NotResumed, Idle, ServerStopped };

// "program ended", "tab closed", "not resumed", "idle", "server stopped".
std::string_view EndReasonText(EndReason reason);
std::optional<EndReason> EndReasonFromText(std::string_view text);

struct RunEnd {
  std::string key;  // the key of the row the run added
  int status = 0;   // the program's exit status
  EndReason reason = EndReason::ProgramEnded;
  Milliseconds duration{0};  // from the record to the run's end
};

struct ClassRecord {
  // Stable for one record: a record seen again under the same key adds no row.
  // The run's identity and the record's bytes make one (RecordKey).
  std::string key;
  LessonRecord record;
  std::string nameText;  // the name in UTF-8, for display and export
  Clock::time_point takenAt;
  std::int64_t run = 0;
  std::string server;
  std::optional<int> status;
  std::optional<EndReason> endReason;
  std::optional<Milliseconds> duration;
};

// A row for `record` as server `server` takes it in run `run` at `takenAt`.
ClassRecord MakeClassRecord(std::string key, LessonRecord record, Clock::time_point takenAt,
                            std::int64_t run, std::string server);

// A key for one record of one run: `runIdentity` (what stays the same when the
// run is resumed or taken back), a slash, and the record's bytes in hexadecimal.
std::string RecordKey(std::string_view runIdentity, std::string_view recordBytes);

// What a reading asks for; each filter left empty lets every row through.
struct Filter {
  std::optional<std::chrono::sys_days> since;  // taken on or after this day, UTC
  std::optional<char> letter;                  // the lesson's letter
  std::string name;                            // a part of the name's text, any case
};

}  // namespace console::records
