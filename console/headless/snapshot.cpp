#include "console/headless/snapshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "console/common/screen_text.h"
#include "link/palette.h"

namespace console {
namespace {

std::string PixelDigits(const link::Pixels& pixels) {
  std::string text;
  text.reserve(link::kHeight * (link::kWidth + 1));
  for (const auto& row : pixels) {
    for (std::uint8_t colour : row) text.push_back(static_cast<char>('0' + colour));
    text.push_back('\n');
  }
  return text;
}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void NoFlush(png_structp) {}

}  // namespace

std::string EncodePng(const link::Pixels& pixels) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, link::kWidth, link::kHeight, 2, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4];
  for (int i = 0; i < 4; ++i)
    palette[i] = {link::kPalette[i].r, link::kPalette[i].g, link::kPalette[i].b};
  png_set_PLTE(png, info, palette, 4);
  png_write_info(png, info);
  png_set_packing(png);
  for (const auto& row : pixels) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

int WriteSnapshot(const link::Pixels& pixels, const std::string& file, SnapshotFormat format) {
  std::string bytes;
  switch (format) {
    case SnapshotFormat::Png:
      bytes = EncodePng(pixels);
      break;
    case SnapshotFormat::Pixels:
      bytes = PixelDigits(pixels);
      break;
    case SnapshotFormat::Text:
      bytes = ScreenText(pixels);
      break;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!out) return errno;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) return errno;
  if (std::fclose(out.release()) != 0) return errno;
  return 0;
}

}  // namespace console
