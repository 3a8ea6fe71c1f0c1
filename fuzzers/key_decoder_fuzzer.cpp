// The key decoder, fed bytes in reads of any length, with the Esc timeout
// passing between any two of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/terminal/keys.h"
#include "fuzz_check.h"

namespace {

void CheckKeys(const std::vector<console_link::KeyRecord>& keys) {
  // A key record holds a character code or a scan code, never both, never neither.
  for (auto key : keys) FUZZ_CHECK((key.code == 0) != (key.scan == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  console::terminal::KeyDecoder decoder;
  while (input.remaining_bytes() > 0) {
    std::string bytes = input.ConsumeRandomLengthString(64);
    auto keys = decoder.Feed(bytes);
    FUZZ_CHECK(keys.size() <= bytes.size());
    CheckKeys(keys);
    if (input.ConsumeBool()) {
      CheckKeys(decoder.FlushAfterTimeout());
      FUZZ_CHECK(!decoder.Holding());
    }
  }
  CheckKeys(decoder.FlushAfterTimeout());
  FUZZ_CHECK(!decoder.Holding());
  return 0;
}
