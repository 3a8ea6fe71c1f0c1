/*
 * Checks that three descriptors survive the way into text and back, and that other text, or a null
 * pointer, gives no value.
 */
#include "console_link/link.h"

#include <gtest/gtest.h>

#include <optional>

namespace console_link {
namespace {

TEST(Link, TheVariableNamesThreeDescriptorsAndNothingElse) {
  auto decoded = Decode(Encode({3, 14, 159}).c_str());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->video, 3);
  EXPECT_EQ(decoded->keys, 14);
  EXPECT_EQ(decoded->control, 159);

  // Blanks, signs, empty fields, a trailing comma and a number too large for an int are all
  // refused.
  const char* refused[] = {"",     "3,4",   "3,4,5,", "3,4,5x", "3,4,5 ", " 3,4,5",
                           "3,,5", "3;4;5", "-3,4,5", "3,4,-5", "a,4,5",  "3,4,99999999999"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decode(text));
  }
  EXPECT_FALSE(Decode(nullptr));
}

}  // namespace
}  // namespace console_link
