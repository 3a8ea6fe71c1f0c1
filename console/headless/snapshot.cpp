/*
 * Writes the picture to a file as a PNG, as rows of digits or as text. WriteSnapshot builds all
 * the bytes in memory first and only then opens the file, so a PNG that cannot be made leaves an
 * existing file as it was. A failure comes back with the name of a call and an error number.
 */
#include "console/headless/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "console/common/png.h"
#include "console/common/screen_text.h"

namespace console::headless {
namespace {

std::string PixelDigits(const console_link::Pixels& pixels) {
  std::string text;
  text.reserve(console_link::kHeight * (console_link::kWidth + 1));
  for (const auto& row : pixels) {
    for (std::uint8_t colour : row) text.push_back(static_cast<char>('0' + colour));
    text.push_back('\n');
  }
  return text;
}

std::optional<std::string> PngOf(const console_link::Pixels& pixels) {
  std::vector<std::uint8_t> flat;
  flat.reserve(console_link::kWidth * console_link::kHeight);
  // The encoder takes one run of pixels, so the rows are laid end to end.
  for (const auto& row : pixels) flat.insert(flat.end(), row.begin(), row.end());
  return console::common::EncodeIndexedPng(console_link::kWidth, console_link::kHeight, flat);
}

}  // namespace

console_link::Result<void> WriteSnapshot(const console_link::Pixels& pixels,
                                         const std::string& file, SnapshotFormat format) {
  std::string bytes;
  switch (format) {
    case SnapshotFormat::Png:
      if (auto png = PngOf(pixels))
        bytes = std::move(*png);
      else
        return console_link::SystemError{"png_image_write_to_memory", ENOMEM};
      break;
    case SnapshotFormat::Pixels:
      bytes = PixelDigits(pixels);
      break;
    case SnapshotFormat::Text:
      bytes = console::common::ScreenText(pixels);
      break;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!out) return console_link::SystemError::Last("fopen");
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
    return console_link::SystemError::Last("fwrite");
  // Buffered bytes may fail to reach the file only here, so the result counts. `release` keeps the
  // deleter from closing the file a second time.
  if (std::fclose(out.release()) != 0) return console_link::SystemError::Last("fclose");
  return {};
}

}  // namespace console::headless
