#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/records/class_record.h"
#include "console_link/system_error.h"

// Where the class records are kept: a SQLite file in the server's state
// folder, or a PostgreSQL database that several servers share. Both hold the
// same table, made and upgraded by the store itself.
namespace console::records {

using console_link::Refusal;
using console_link::Result;

// The schema's version, kept in the database beside the rows; each upgrade
// step moves it on by one, and a database newer than this one is refused.
inline constexpr int kSchemaVersion = 1;

// The SQLite file's name in its folder.
inline constexpr const char* kSqliteFile = "class-records.sqlite";

// One connection to the records; not shared between threads.
class Store {
 public:
  virtual ~Store() = default;
  // Adds the row, where no row of its key is there yet; committed on return.
  virtual Result<void, Refusal> Add(const ClassRecord& row) = 0;
  // Notes the end on the row of its key, where it has none yet.
  virtual Result<void, Refusal> End(const RunEnd& end) = 0;
  // The rows through `filter`, in the order they were taken.
  virtual Result<std::vector<ClassRecord>, Refusal> Find(const Filter& filter) = 0;
  // Removes the rows whose name's text is `name`, in any case; how many.
  virtual Result<long, Refusal> Forget(std::string_view name) = 0;
  // Removes the rows taken before `before`; how many.
  virtual Result<long, Refusal> RemoveOlderThan(Clock::time_point before) = 0;
  // The schema version the database holds.
  virtual Result<int, Refusal> SchemaVersion() = 0;
};
}  // namespace console::records
