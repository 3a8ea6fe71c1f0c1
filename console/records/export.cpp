/*
 * Turns class records into text for a terminal or a spreadsheet. Both writers take a row's cells
 * from the same function, so they differ only in how cells are padded, quoted and joined. The
 * heading, cell and text-column arrays are matched by position alone, so a new or moved column has
 * to change in all three.
 */
#include "console/records/export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "console/common/utf8.h"

namespace console::records {
namespace {

constexpr std::array<const char*, 12> kHeader{
    "taken (UTC)", "server", "run",        "name",       "date",   "topic",
    "lesson",      "module", "start time", "end reason", "status", "duration (s)",
};

std::string MomentText(Clock::time_point moment) {
  // floor rounds towards the past, also before 1970, so the time left over is never negative and
  // lies within the one day.
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(moment - day));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// MM-DD-YYYY as YYYY-MM-DD.
std::string DateText(const std::string& date) {
  // "03-09-2024" gives "2024", a hyphen and "03-09". A text of another length is passed on as it
  // is.
  return date.size() == 10 ? date.substr(6) + '-' + date.substr(0, 5) : date;
}

std::string DurationText(const std::optional<Milliseconds>& duration) {
  if (!duration) return {};
  char text[32];
  // Milliseconds become seconds with one decimal: 1500 gives "1.5". A run without a duration has
  // an empty cell instead, which keeps it apart from "0.0".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(duration->count()) / 1000.0);
  return text;
}

// The order is that of kHeader. Values a row does not have become empty cells, never left out, so
// the later cells stay under their headings.
std::array<std::string, kHeader.size()> Cells(const ClassRecord& row) {
  return {MomentText(row.takenAt),
          row.server,
          std::to_string(row.run),
          row.nameText,
          DateText(row.record.date),
          row.record.topic,
          row.record.letter ? std::string(1, row.record.letter) : std::string(),
          row.record.moduleFile,
          row.record.startTime,
          row.endReason ? std::string(EndReasonText(*row.endReason)) : std::string(),
          row.status ? std::to_string(*row.status) : std::string(),
          DurationText(row.duration)};
}

// The columns a spreadsheet reads as numbers or dates, which never start with
// what makes a formula.
constexpr std::array<bool, kHeader.size()> kTextColumn{
    false, true, false, true, false, true, true, true, false, true, false, false,
};

// Each cell is quoted, so commas and line breaks in it need no care, and a quote is doubled. The
// text =1+"a" comes out as "'=1+""a""" with the apostrophe inside the quotes.
std::string CsvCell(const std::string& cell, bool text) {
  std::string out = "\"";
  if (text && !cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string::npos)
    out += '\'';
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Counts characters, not bytes, since padding by size() would shift the columns after a name with
// accents. The loop has no step of its own: NextUtf8 must move `i` forward.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();)
    if (common::NextUtf8(text, i)) ++count;
  return count;
}

}  // namespace

void WriteTable(std::ostream& out, const std::vector<ClassRecord>& rows) {
  std::vector<std::array<std::string, kHeader.size()>> lines;
  lines.reserve(rows.size() + 1);
  std::array<std::string, kHeader.size()> header;
  std::copy(kHeader.begin(), kHeader.end(), header.begin());
  lines.push_back(header);
  for (const auto& row : rows) lines.push_back(Cells(row));
  std::array<std::size_t, kHeader.size()> widths{};
  // The widths need a full pass before the first line is printed, with the heading counted as a
  // line like the others.
  for (const auto& line : lines)
    for (std::size_t i = 0; i < line.size(); ++i)
      widths[i] = std::max(widths[i], Characters(line[i]));
  std::string text;
  for (const auto& line : lines) {
    text.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Pads to the column's width plus a gap of two: a 4-character cell in a column 6 wide gets 4
      // blanks. The last column gets none.
      if (i + 1 < line.size()) text.append(widths[i] - Characters(line[i]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  }
}

void WriteCsv(std::ostream& out, const std::vector<ClassRecord>& rows) {
  out << "\xEF\xBB\xBF";
  std::string line;
  for (std::size_t i = 0; i < kHeader.size(); ++i)
    line += (i ? "," : "") + CsvCell(kHeader[i], true);
  out << line << "\r\n";
  for (const auto& row : rows) {
    const auto cells = Cells(row);
    line.clear();
    for (std::size_t i = 0; i < cells.size(); ++i)
      line += (i ? "," : "") + CsvCell(cells[i], kTextColumn[i]);
    out << line << "\r\n";
  }
}

}  // namespace console::records
