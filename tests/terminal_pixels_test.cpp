/*
 * Checks the encodings that carry a picture to a terminal: sixel data, a palette PNG and escape
 * sequences that hold base64. Tiny pictures are encoded and compared with exact bytes, while the
 * PNG is decoded again through libpng and its colours compared. A further case checks enlargement
 * at the edges of source pixels. The cases share no state.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "console/common/png.h"
#include "console/terminal/image.h"
#include "console/terminal/kitty.h"
#include "console/terminal/sixel.h"

namespace {

using namespace console::terminal;

// Digits become colour indices, row after row. The width is not checked against the strings, so
// each must hold exactly that many digits or later rows shift.
IndexedImage Image(int width, std::vector<std::string> rows) {
  IndexedImage image{width, static_cast<int>(rows.size()), {}};
  for (const std::string& row : rows)
    for (char digit : row) image.pixels.push_back(static_cast<std::uint8_t>(digit - '0'));
  return image;
}

TEST(TerminalPixels, SixelPaintsEachBandOverItsCommonestColour) {
  IndexedImage image = Image(5, {
                                    "01100",
                                    "01100",
                                    "00000",
                                    "00000",
                                    "00000",
                                    "00000",
                                    "22222",
                                });
  // A sixel character is 63 plus six bits, the top pixel being bit 0: six rows give 126, '~', the
  // top two give 66, 'B', and the top one gives 64, '@'. Black can cover the full width because
  // '$' returns to the left edge and cyan is then painted over it.
  std::string expected =
      "\x1bP0;1;0q\"1;1;5;7"
      "#0;2;0;0;0#1;2;33;100;100#2;2;100;33;33#3;2;100;100;100"
      // First band: all of it black, then cyan on rows 1 and 2 of columns 2 and 3.
      "#0!5~$#1?BB"
      "-"
      // Second band, one row high: red across.
      "#2!5@"
      "\x1b\\";
  EXPECT_EQ(EncodeSixel(image), expected);
}

TEST(TerminalPixels, ScalingRepeatsPixelsWithoutBlending) {
  console_link::Pixels pixels{};
  pixels[0][0] = 1;
  pixels[1][319] = 2;
  // At twice the size, source pixel (319, 1) covers x 638 to 639 and y 2 to 3, so (639, 1) still
  // belongs to source row 0.
  IndexedImage image = ScaleNearest(pixels, 640, 400, 0, 4);
  EXPECT_EQ(image.height, 4);
  std::vector<std::uint8_t> corners = {image.At(0, 0),   image.At(1, 1),   image.At(2, 0),
                                       image.At(639, 2), image.At(638, 3), image.At(639, 1)};
  EXPECT_EQ(corners, (std::vector<std::uint8_t>{1, 1, 0, 2, 2, 0}));
}

TEST(TerminalPixels, PngKeepsTheFourColourIndices) {
  IndexedImage image = Image(6, {"012301", "330210", "000000"});
  auto png = console::common::EncodeIndexedPng(image.width, image.height, image.pixels);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 26u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  // Signature, chunk length and type, width and height take 8 + 8 + 8 bytes, so the depth is at
  // offset 24.
  EXPECT_EQ((*png)[24], 2) << "bit depth";
  EXPECT_EQ((*png)[25], PNG_COLOR_TYPE_PALETTE);

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, png->data(), png->size()));
  read.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<std::uint8_t> indices(6 * 3);
  std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, indices.data(), 0, colours.data()));
  // Compares colours, not indices, since the reader may order its colour map differently.
  std::vector<std::uint8_t> decoded;
  for (std::uint8_t index : indices)
    decoded.insert(decoded.end(), colours.begin() + index * 3, colours.begin() + index * 3 + 3);
  std::vector<std::uint8_t> expected;
  const std::uint8_t kRgb[4][3] = {
      {0, 0, 0}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};
  for (std::uint8_t colour : image.pixels)
    expected.insert(expected.end(), kRgb[colour], kRgb[colour] + 3);
  EXPECT_EQ(decoded, expected);
}

TEST(TerminalPixels, GraphicsPayloadGoesInChunksWithTheKeysOnTheFirst) {
  std::string png(4500, 'x');  // 6000 base64 digits, each "xxx" as "eHh4"
  std::string out = KittyPicture(png, 7);
  std::vector<std::pair<std::string, std::size_t>> chunks;
  std::string payload;
  for (std::size_t at = 0; at < out.size();) {
    ASSERT_EQ(out.substr(at, 3), "\x1b_G");
    auto semicolon = out.find(';', at);
    auto end = out.find("\x1b\\", at);
    ASSERT_LT(semicolon, end);
    // The digits lie between the semicolon and the terminator; the introducer takes three bytes
    // and the terminator two.
    chunks.emplace_back(out.substr(at + 3, semicolon - at - 3), end - semicolon - 1);
    payload += out.substr(semicolon + 1, end - semicolon - 1);
    at = end + 2;
  }
  std::vector<std::pair<std::string, std::size_t>> expected = {
      {"a=T,f=100,q=2,C=1,i=7,p=1,m=1", 4096}, {"m=0", 1904}};
  EXPECT_EQ(chunks, expected);
  std::string digits;
  for (int i = 0; i < 1500; ++i) digits += "eHh4";
  EXPECT_EQ(payload, digits);
}

TEST(TerminalPixels, SmallGraphicsPayloadIsOnePaddedChunk) {
  EXPECT_EQ(KittyPicture("abcd", 1), "\x1b_Ga=T,f=100,q=2,C=1,i=1,p=1,m=0;YWJjZA==\x1b\\");
}

}  // namespace
