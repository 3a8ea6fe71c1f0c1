/*
 * Reads the running program's path from /proc/self/exe without throwing on failure, and returns
 * two folder paths that macros fix at compile time.
 */
#include "console_link/install_paths.h"

#include <system_error>

namespace console_link {

std::filesystem::path OwnFile() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

std::filesystem::path ProgramsFromParts() {
  return LESSONS_PROGRAMS_FROM_PARTS;
}
std::filesystem::path PartsFromPrograms() {
  return LESSONS_PARTS_FROM_PROGRAMS;
}

}  // namespace console_link
