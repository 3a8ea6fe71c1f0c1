#pragma once

#include <string_view>

// The lesson record's file name: the launcher writes it, a module reads it, and
// each web run keeps one of its own.
namespace console_link {

inline constexpr std::string_view kLessonRecordFile = "HAVRISK.DAT";

}  // namespace console_link
