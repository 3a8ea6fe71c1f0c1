// The headless script parser, fed any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/headless/script.h"
#include "fuzz_check.h"

// The parser may reject the text, but then it must name a line from 1 up and give a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = console::headless::ParseScript(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().line >= 1 && !parsed.error().message.empty());
    return 0;
  }
  // Starting from 0 requires a first number of at least 1; 1, 4, 9 passes, while 1, 4, 4 fails.
  int previous = 0;
  for (const auto& line : *parsed) {
    FUZZ_CHECK(line.number > previous);
    previous = line.number;
  }
  return 0;
}
