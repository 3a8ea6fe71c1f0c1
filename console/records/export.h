#pragma once

#include <ostream>
#include <vector>

#include "console/records/class_record.h"

// The class records as a person reads them: a table for a terminal, and CSV
// for a spreadsheet.
namespace console::records {

// Columns aligned by characters, one row a line.
void WriteTable(std::ostream& out, const std::vector<ClassRecord>& rows);

// RFC 4180 in UTF-8, with a byte order mark for the spreadsheets that look for
// one, a header line and CR LF line ends. The moments are UTC as
// "YYYY-MM-DD HH:MM:SS" and the record's date as YYYY-MM-DD, which spreadsheets
// read as dates; a text that a spreadsheet would take for a formula starts
// with an apostrophe.
void WriteCsv(std::ostream& out, const std::vector<ClassRecord>& rows);

}  // namespace console::records
