#include "console/web/qr_cells.h"

#include <qrencode.h>

#include <memory>

namespace console::web {
namespace {

// Scanners want four light modules round the code.
constexpr int kQuietZone = 4;
constexpr const char* kLightOnDark = "\x1b[97;40m";
constexpr const char* kPlain = "\x1b[0m";
// By which of the cell's two modules are light: none, the lower, the upper, both.
constexpr const char* kCells[] = {" ", "\u2584", "\u2580", "\u2588"};

}  // namespace

std::string QrCells(std::string_view text) {
  std::string data(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) return {};
  const int width = code->width;
  const int side = width + 2 * kQuietZone;
  // In the library's modules, the lowest bit says dark.
  auto light = [&](int row, int column) {
    row -= kQuietZone;
    column -= kQuietZone;
    if (row < 0 || column < 0 || row >= width || column >= width) return true;
    return (code->data[row * width + column] & 1) == 0;
  };
  std::string lines;
  for (int row = 0; row < side; row += 2) {
    lines += kLightOnDark;
    for (int column = 0; column < side; ++column)
      lines += kCells[(light(row, column) ? 2 : 0) + (row + 1 >= side || light(row + 1, column))];
    lines += kPlain;
    lines += '\n';
  }
  return lines;
}

}  // namespace console::web
