// The link variable a program finds in its environment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console_link/link.h"
#include "fuzz_check.h"

// Text that Decode refuses is a valid outcome; accepted numbers must not be negative and must
// survive Encode and a second Decode unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The copy adds the terminating zero that Decode's strlen needs.
  std::string text(reinterpret_cast<const char*>(data), size);
  auto decoded = console_link::Decode(text.c_str());
  if (!decoded) return 0;
  FUZZ_CHECK(decoded->video >= 0 && decoded->keys >= 0 && decoded->control >= 0);
  auto again = console_link::Decode(console_link::Encode(*decoded).c_str());
  FUZZ_CHECK(again && again->video == decoded->video && again->keys == decoded->keys &&
             again->control == decoded->control);
  return 0;
}
