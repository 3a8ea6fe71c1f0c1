/*
 * Checks the bytes that pass between page and server: pictures packed and sent as the rows that
 * changed, and key messages decoded into PC key records. Apply and ApplySpan play the page's part,
 * so a message is judged by the picture it leaves as well as by its bytes. Both picture forms
 * start with a byte 1 and then carry runs of neighbouring rows; they differ in the run's header
 * and in how much of a row goes.
 */
#include <gtest/gtest.h>

#include <random>

#include "console/web/key_message.h"
#include "console/web/row_changes.h"

namespace console::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the page does with a picture message: copies each run of rows in.
PackedPicture Apply(PackedPicture shown, const Bytes& message) {
  // Reading starts at 1, past the kind byte. An empty message, sent for no change, never enters
  // the loop and leaves the picture as it was.
  for (std::size_t at = 1; at + 2 <= message.size();) {
    std::size_t first = message[at], count = message[at + 1];
    at += 2;
    std::copy_n(message.begin() + at, count * kPackedRow, shown.begin() + first * kPackedRow);
    at += count * kPackedRow;
  }
  return shown;
}

// What the run page does with its picture message: copies each run's span of rows in.
PackedPicture ApplySpan(PackedPicture shown, const Bytes& message) {
  // A run's header has four bytes here: first row, row count, first byte within the row, and width
  // in bytes.
  for (std::size_t at = 1; at + 4 <= message.size();) {
    std::size_t first = message[at], count = message[at + 1];
    std::size_t from = message[at + 2], width = message[at + 3];
    at += 4;
    // The message holds the spans back to back, so it advances by width, while the picture
    // advances by a full packed row.
    for (std::size_t row = first; row < first + count; ++row, at += width)
      std::copy_n(message.begin() + at, width, shown.begin() + row * kPackedRow + from);
  }
  return shown;
}

TEST(WebFrame, PacksFourPixelsToAByteLeftmostFirst) {
  console_link::Pixels pixels{};
  // The leftmost pixel takes the top two bits: 3, 1, 0, 2 become 11 01 00 10. The untouched third
  // pixel gives the 00.
  pixels[0][0] = 3;
  pixels[0][1] = 1;
  pixels[0][3] = 2;
  pixels[199][319] = 1;
  PackedPicture packed = Pack(pixels);
  EXPECT_EQ(packed[0], 0b11'01'00'10);
  EXPECT_EQ(packed[kPackedSize - 1], 0b00'00'00'01);
}

TEST(WebFrame, SendsTheRunsOfChangedRows) {
  PackedPicture black{}, picture{};
  EXPECT_TRUE(PictureMessage(black, black).empty());
  // Rows 5 and 6 touch and make one run; row 9 stands apart and needs its own header.
  picture[5 * kPackedRow] = 0xC0;
  picture[6 * kPackedRow + 79] = 0x03;
  picture[9 * kPackedRow] = 0x40;
  Bytes message = PictureMessage(black, picture);
  ASSERT_EQ(message.size(), 1 + (2 + 2 * kPackedRow) + (2 + kPackedRow));
  EXPECT_EQ((Bytes{message[0], message[1], message[2]}), (Bytes{1, 5, 2}));
  // The second header follows the kind byte, the first header and two rows of 80 bytes: 1 + 2 +
  // 160 = 163.
  EXPECT_EQ((Bytes{message[163], message[164]}), (Bytes{9, 1}));
  EXPECT_EQ(Apply(black, message), picture);

  PackedPicture white;
  white.fill(0xFF);
  Bytes whole = PictureMessage(black, white);
  // With all 200 rows changed, one run takes 1 + 2 + 200 * 80 = 16003 bytes, just under the bound
  // of 16384.
  EXPECT_LE(whole.size(), 16u * 1024);
  EXPECT_EQ(Apply(black, whole), white);
}

// A letter typed: its 8 rows of 2 bytes go, not the rows' 80; rows apart are runs apart.
TEST(WebFrame, TheRunPageGetsTheSpanOfTheChangedRows) {
  PackedPicture black{}, picture{};
  EXPECT_TRUE(SpanMessage(black, black).empty());
  for (std::size_t row = 16; row < 24; ++row) picture[row * kPackedRow + 41] = 0x3C;
  // This widens the run's span to the left: bytes 40 and 41 go for all eight rows, though row 20
  // alone changed at 40.
  picture[20 * kPackedRow + 40] = 0xC0;
  picture[199 * kPackedRow + 79] = 0x01;
  Bytes message = SpanMessage(black, picture);
  ASSERT_EQ(message.size(), 1 + (4 + 8 * 2) + (4 + 1));
  EXPECT_EQ((Bytes(message.begin(), message.begin() + 5)), (Bytes{1, 16, 8, 40, 2}));
  EXPECT_EQ((Bytes(message.begin() + 21, message.begin() + 25)), (Bytes{199, 1, 79, 1}));
  EXPECT_EQ(ApplySpan(black, message), picture);
}

TEST(WebFrame, AnyChangeArrivesWhole) {
  struct Case {
    const char* label;
    Bytes (*message)(const PackedPicture&, const PackedPicture&);
    PackedPicture (*apply)(PackedPicture, const Bytes&);
  } cases[] = {{"rows", PictureMessage, Apply}, {"spans", SpanMessage, ApplySpan}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    // The fixed seed gives the same pictures at each run of the test, so a failing round can be
    // repeated.
    std::mt19937 random(1234);
    PackedPicture shown{};
    for (int round = 0; round < 50; ++round) {
      PackedPicture now = shown;
      for (int change = 0; change < 20; ++change)
        now[random() % kPackedSize] = static_cast<std::uint8_t>(random());
      EXPECT_EQ(test.apply(shown, test.message(shown, now)), now);
      shown = now;
    }
  }
}

TEST(WebKeys, MessagesGiveThePcKeyRecords) {
  using Records = std::vector<console_link::KeyRecord>;
  struct Case {
    const char* label;
    Bytes message;
    // nullopt means the message is refused as a whole; an empty list means it is valid but holds
    // no key, as for a text of no characters.
    std::optional<Records> want;
  } cases[] = {
      {"Enter", {1, 13, 0}, Records{{13, 0}}},
      {"Up, then Alt+Q", {1, 0, 72, 0, 16}, Records{{0, 72}, {0, 16}}},
      {"text", {2, 'J', 'o'}, Records{{'J', 0}, {'o', 0}}},
      {"e acute, u umlaut", {2, 0xC3, 0xA9, 0xC3, 0xBC}, Records{{130, 0}, {129, 0}}},
      {"a character code page 437 lacks", {2, 0xE2, 0x82, 0xAC, 'a'}, Records{{'a', 0}}},
      {"U+1F600 followed by a", {2, 0xF0, 0x9F, 0x98, 0x80, 'a'}, Records{{'a', 0}}},
      {"no text", {2}, Records{}},
      {"U+0000 in a text is no key", {2, 'a', 0, 'b'}, Records{{'a', 0}, {'b', 0}}},
      {"empty", {}, std::nullopt},
      {"unknown kind", {9, 1, 2}, std::nullopt},
      {"half a record", {1, 13}, std::nullopt},
      {"no records", {1}, std::nullopt},
      {"a record of zeros", {1, 0, 0}, std::nullopt},
      {"not UTF-8", {2, 0xC3}, std::nullopt},
      {"an overlong slash", {2, 0xC0, 0xAF}, std::nullopt},
      {"an overlong U+FFFF", {2, 0xF0, 0x8F, 0xBF, 0xBF}, std::nullopt},
      {"a surrogate", {2, 0xED, 0xA0, 0x80}, std::nullopt},
      {"the last surrogate", {2, 0xED, 0xBF, 0xBF}, std::nullopt},
      {"a lead byte before no continuation", {2, 0xC3, 0x41}, std::nullopt},
      {"beyond U+10FFFF", {2, 0xF4, 0x90, 0x80, 0x80}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DecodeKeyMessage(c.message), c.want);
  }
}

}  // namespace
}  // namespace console::web
