// The link variable a program finds in its environment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "link/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto decoded = console::link::Decode(text.c_str());
  if (!decoded) return 0;
  FUZZ_CHECK(decoded->video >= 0 && decoded->keys >= 0 && decoded->control >= 0);
  auto again = console::link::Decode(console::link::Encode(*decoded).c_str());
  FUZZ_CHECK(again && again->video == decoded->video && again->keys == decoded->keys &&
             again->control == decoded->control);
  return 0;
}
