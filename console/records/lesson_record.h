#pragma once

#include <optional>
#include <string>
#include <string_view>

// The lesson record as the launcher writes it: four fields on one line, the
// name, date and topic between double quotes that are never escaped, and the
// start time as a number.
namespace console::records {

struct LessonRecord {
  std::string name;       // code page 437 bytes as typed; may hold quotes, commas, bytes 0
  std::string date;       // MM-DD-YYYY
  std::string topic;      // the topic word
  std::string startTime;  // seconds since midnight, as written
  char letter = 0;        // the lesson's menu letter, 0 where neither topic nor module tells it
  std::string moduleFile;
};

// The record in `line` (with or without its CR LF); null where it is not one.
// Only the name may hold quotes and commas, so the other fields are read from
// the end. The letter comes from the topic word, else from `moduleFile`, the
// module the run handed over to, where the caller knows it.
std::optional<LessonRecord> ParseLessonRecord(std::string_view line,
                                              std::string_view moduleFile = {});

// The name as code page 437 shows it, in UTF-8: a byte 0 shows as a blank.
std::string NameText(std::string_view name);

}  // namespace console::records
