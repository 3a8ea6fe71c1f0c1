#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/records/class_record.h"
#include "console_link/system_error.h"

// The class records as the teacher's page downloads them: the same CSV as
// `console --records` writes for the same rows.
namespace console::web {

// The rows through a filter, from the server's store of class records.
using RecordsQuery =
    std::function<console_link::Result<std::vector<records::ClassRecord>, console_link::Refusal>(
        const records::Filter&)>;

// The filter of a download's query: since=YYYY-MM-DD and lesson=LETTER, each
// left out for every row; null where one is not of its form.
std::optional<records::Filter> RecordsFilter(std::string_view query);

// The rows of `filter` as CSV; a refusal of the store as one line.
console_link::Result<std::string, console_link::Refusal> RecordsCsv(const RecordsQuery& query,
                                                                    const records::Filter& filter);

}  // namespace console::web
