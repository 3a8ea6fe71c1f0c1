// The terminal's answers to the capability probe, and the display chosen from them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/terminal/probe.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto replies = console::terminal::ParseReplies(bytes);
  // What answered nothing is handed on as keys; nothing is made up.
  FUZZ_CHECK(replies.keys.size() <= bytes.size());
  console::terminal::Environment environment;
  environment.term = "xterm-256color";
  auto display = console::terminal::ChooseDisplay(replies, environment, {200, 60, 2000, 1200});
  FUZZ_CHECK(display.cell.width > 0 && display.cell.height > 0);
  return 0;
}
