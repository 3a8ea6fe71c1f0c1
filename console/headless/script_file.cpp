/*
 * Reads the script through ReadSmallFile, with kLargestScript as the limit on its size.
 */
#include "console/headless/script_file.h"

#include "console_link/small_file.h"

namespace console::headless {

console_link::Result<std::string, console_link::Refusal> ReadScriptFile(const std::string& path) {
  return console_link::ReadSmallFile(path, kLargestScript, "the script");
}

}  // namespace console::headless
