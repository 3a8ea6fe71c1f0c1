/*
 * Builds rows of the class records and their keys, and turns the reasons a run ended into text and
 * back.
 */
#include "console/records/class_record.h"

#include <array>
#include <utility>

namespace console::records {
namespace {

// Both directions search this one table, so a new reason needs a row here; without one its text is
// empty.
constexpr std::array<std::pair<EndReason, std::string_view>, 5> kReasonTexts{{
    {EndReason::ProgramEnded, "program ended"},
    {EndReason::TabClosed, "tab closed"},
    {EndReason::NotResumed, "not resumed"},
    {EndReason::Idle, "idle"},
    {EndReason::ServerStopped, "server stopped"},
}};

}  // namespace

std::string_view EndReasonText(EndReason reason) {
  for (const auto& [each, text] : kReasonTexts)
    if (each == reason) return text;
  return {};
}

std::optional<EndReason> EndReasonFromText(std::string_view text) {
  for (const auto& [reason, each] : kReasonTexts)
    if (each == text) return reason;
  return std::nullopt;
}

ClassRecord MakeClassRecord(std::string key, LessonRecord record, Clock::time_point takenAt,
                            std::int64_t run, std::string server) {
  ClassRecord row;
  row.key = std::move(key);
  // Must stay before the next line, which moves the record and its name away.
  row.nameText = NameText(record.name);
  row.record = std::move(record);
  row.takenAt = std::chrono::time_point_cast<Milliseconds>(takenAt);
  row.run = run;
  row.server = std::move(server);
  return row;
}

std::string RecordKey(std::string_view runIdentity, std::string_view recordBytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key(runIdentity);
  key += '/';
  for (const char c : recordBytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High half first: byte 0x4C adds "4c". Two digits for each byte keep different records of one
    // run from sharing a key.
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0xF];
  }
  return key;
}

}  // namespace console::records
