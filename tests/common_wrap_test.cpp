/*
 * Checks word wrapping to a width: breaks fall at spaces, which are dropped there, and a longer
 * word is cut into full-width pieces.
 */
#include <gtest/gtest.h>

#include "console/common/wrap.h"

namespace console::common {
namespace {

TEST(WrapWords, BreaksAtSpacesAndCutsLongWords) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(console::common::WrapWords("The lesson file is missing.", 12),
            (Lines{"The lesson", "file is", "missing."}));
  EXPECT_EQ(console::common::WrapWords("exactly ten", 11), (Lines{"exactly ten"}));
  // The ten letters are cut after 4 and 8; the leftover IJ then shares its line with b, 2 + 1 + 1
  // = 4.
  EXPECT_EQ(console::common::WrapWords("a  ABCDEFGHIJ b", 4), (Lines{"a", "ABCD", "EFGH", "IJ b"}));
  EXPECT_EQ(console::common::WrapWords("", 10), Lines{});
  EXPECT_EQ(console::common::WrapWords("any", 0), Lines{});
}

}  // namespace
}  // namespace console::common
