/*
 * Checks that WrapWords breaks text into lines no longer than a given width.
 */
#include "console/common/wrap.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(WrapWords, BreaksAtSpacesAndCutsLongWords) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(WrapWords("The lesson file is missing.", 12),
            (Lines{"The lesson", "file is", "missing."}));
  EXPECT_EQ(WrapWords("exactly ten", 11), (Lines{"exactly ten"}));
  // The cut word's rest, "IJ", shares its line with "b", filling exactly four.
  EXPECT_EQ(WrapWords("a  ABCDEFGHIJ b", 4), (Lines{"a", "ABCD", "EFGH", "IJ b"}));
  EXPECT_EQ(WrapWords("", 10), Lines{});
  EXPECT_EQ(WrapWords("any", 0), Lines{});
}

}  // namespace
}  // namespace console
