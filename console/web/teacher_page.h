#pragma once

#include <cstddef>
#include <string>

// The teacher's page, built into the console from teacher.html.
namespace console::web {

extern const unsigned char kTeacherPage[];
extern const std::size_t kTeacherPageSize;

inline std::string TeacherPage() {
  return {reinterpret_cast<const char*>(kTeacherPage), kTeacherPageSize};
}

// The one line a request for a teacher's path without the teacher's token gets.
inline constexpr const char* kTeacherRefused =
    "The teacher's page needs the teacher's token: open the teacher's URL the server printed.\n";

}  // namespace console::web
