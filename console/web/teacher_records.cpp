/*
 * Turns a download's query string into a filter for class records, and the rows the store gives
 * for a filter into CSV text. Both hand a failure back as a value, no filter or the store's own
 * refusal, before any CSV is written.
 */
#include "console/web/teacher_records.h"

#include <cctype>
#include <sstream>

#include "console/records/command.h"
#include "console/records/export.h"

namespace console::web {

std::optional<records::Filter> RecordsFilter(std::string_view query) {
  records::Filter filter;
  // Takes one parameter a turn: lesson=b&x=1 sets the letter B and ignores x. When a key is
  // repeated, its last value that is not empty counts.
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view parameter = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto equals = parameter.find('=');
    std::string_view key = parameter.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : parameter.substr(equals + 1);
    if (value.empty()) continue;
    if (key == "since") {
      filter.since = records::ParseDay(value);
      if (!filter.since) return std::nullopt;
    } else if (key == "lesson") {
      // The cast keeps a negative char, which isalpha does not accept, out of the call.
      if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0])))
        return std::nullopt;
      filter.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    }
  }
  return filter;
}

console_link::Result<std::string, console_link::Refusal> RecordsCsv(const RecordsQuery& query,
                                                                    const records::Filter& filter) {
  auto rows = query(filter);
  if (!rows) return rows.error();
  std::ostringstream out;
  records::WriteCsv(out, *rows);
  return out.str();
}

}  // namespace console::web
