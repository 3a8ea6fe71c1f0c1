/*
 * Runs one records command against the store that `command.place` names. The store is opened
 * first; then the command either forgets a name or finds rows and hands them to one of the two
 * writers. Nothing goes to `out` until the store call has succeeded, so a failed command leaves
 * `out` empty.
 */
#include "console/records/command.h"

#include <charconv>

#include "console/records/export.h"

namespace console::records {
namespace {

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "1x" parses as 1 with `end` short
  // of the text; the second test refuses it.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::chrono::sys_days> ParseDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Number(text.substr(0, 4));
  const auto month = Number(text.substr(5, 2));
  const auto day = Number(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The parts may be numbers and still no day: 2023-02-30 is refused here.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

int RunRecordsCommand(const RecordsCommand& command, std::ostream& out, std::ostream& errors) {
  auto store = OpenStore(command.place);
  if (!store) {
    errors << "console: " << store.error().text << '\n';
    return 1;
  }
  // A name to forget wins: `filter` and `table` are then not looked at.
  if (command.forget) {
    auto forgotten = (*store)->Forget(*command.forget);
    if (!forgotten) {
      errors << "console: " << forgotten.error().text << '\n';
      return 1;
    }
    out << "Removed " << *forgotten << (*forgotten == 1 ? " row" : " rows") << " of \""
        << *command.forget << "\".\n";
    return 0;
  }
  auto rows = (*store)->Find(command.filter);
  if (!rows) {
    errors << "console: " << rows.error().text << '\n';
    return 1;
  }
  if (command.table)
    WriteTable(out, *rows);
  else
    WriteCsv(out, *rows);
  out.flush();
  return 0;
}

}  // namespace console::records
