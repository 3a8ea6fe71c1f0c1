#include <gtest/gtest.h>

#include <string>

#include "console/common/utf8.h"

namespace console::common {
namespace {

// Each character at the edge of a byte count is written in that many bytes and
// read back whole.
TEST(Utf8, WritesWhatItReadsAtEachLengthsEdges) {
  struct Case {
    char32_t character;
    std::size_t bytes;
  } cases[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.character));
    std::string text;
    AppendUtf8(text, c.character);
    EXPECT_EQ(text.size(), c.bytes);
    std::size_t i = 0;
    EXPECT_EQ(NextUtf8(text, i), c.character);
    EXPECT_EQ(i, text.size());
  }
}

}  // namespace
}  // namespace console::common
