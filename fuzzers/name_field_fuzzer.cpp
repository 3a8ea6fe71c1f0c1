// The name field taken from a typed line, and the name kept for the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "launcher/decisions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string field = launcher::NameField(line);
  // The field is a piece of the line, never more.
  FUZZ_CHECK(line.find(field) != std::string_view::npos);
  std::string kept = launcher::KeptName(field);
  FUZZ_CHECK(kept.size() <= 25 && kept.size() <= field.size());
  FUZZ_CHECK(launcher::IsLongEnoughName(field) == (field.size() >= 7));
  return 0;
}
