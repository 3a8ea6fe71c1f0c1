#include "console/terminal/cell_picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/common/screen_text.h"
#include "font/font.h"

namespace console::terminal {
namespace {

constexpr int kCellPixels = 8;
constexpr int kQuadrantPixels = kCellPixels / 2;
// A quadrant is drawn lit from a quarter of its pixels on, so that one-pixel
// lines stay visible instead of losing every vote to the background.
constexpr int kLitQuadrant = kQuadrantPixels * kQuadrantPixels / 4;

// Indexed by lit quadrants: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
constexpr char32_t kQuadrants[16] = {U' ', U'▘', U'▝', U'▀', U'▖', U'▌', U'▞', U'▛',
                                     U'▗', U'▚', U'▐', U'▜', U'▄', U'▙', U'▟', U'█'};

// ASCII marks for the same quadrants.
constexpr char32_t kAsciiQuadrants[16] = {U' ', U'\'', U'\'', U'"', U'.', U'[', U'/', U'#',
                                          U'.', U'\\', U']',  U'#', U'_', U'#', U'#', U'#'};

// The cell's most common colour is its background, the next most common its
// foreground; quadrants holding enough pixels that are not background are lit.
// The cell's symbol is the set of lit quadrants, an index into a table of marks.
Cell QuadrantCell(const console_link::Pixels& pixels, int row, int column) {
  std::array<int, 4> counts{};
  for (int y = 0; y < kCellPixels; ++y)
    for (int x = 0; x < kCellPixels; ++x)
      ++counts[pixels[row * kCellPixels + y][column * kCellPixels + x]];
  auto mostCommon = [&](int except) {
    int best = -1;
    for (int colour = 0; colour < 4; ++colour)
      if (colour != except && counts[colour] > 0 && (best < 0 || counts[colour] > counts[best]))
        best = colour;
    return best;
  };
  int background = mostCommon(-1);
  int foreground = mostCommon(background);
  if (foreground < 0)
    return {0, static_cast<std::uint8_t>(background), static_cast<std::uint8_t>(background)};
  int lit = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    int top = row * kCellPixels + quadrant / 2 * kQuadrantPixels;
    int left = column * kCellPixels + quadrant % 2 * kQuadrantPixels;
    int marked = 0;
    for (int y = 0; y < kQuadrantPixels; ++y)
      for (int x = 0; x < kQuadrantPixels; ++x) marked += pixels[top + y][left + x] != background;
    if (marked >= kLitQuadrant) lit |= 1 << quadrant;
  }
  return {static_cast<char32_t>(lit), static_cast<std::uint8_t>(foreground),
          static_cast<std::uint8_t>(background)};
}

}  // namespace

Cell HalfBlockCell(const console_link::Pixels& pixels, int x, int row) {
  std::uint8_t top = pixels[2 * row][x], bottom = pixels[2 * row + 1][x];
  return top == bottom ? Cell{U' ', top, top} : Cell{U'▀', top, bottom};
}

CellGrid HalfBlocks(const console_link::Pixels& pixels) {
  CellGrid grid(console_link::kWidth, console_link::kHeight / 2);
  for (int row = 0; row < grid.rows; ++row)
    for (int x = 0; x < grid.columns; ++x) grid.At(x, row) = HalfBlockCell(pixels, x, row);
  return grid;
}

namespace {

bool SameRow(const console_link::Pixels& pixels, const console_link::Pixels& other, int row) {
  return std::memcmp(&pixels[row * kCellPixels], &other[row * kCellPixels],
                     sizeof pixels[0] * kCellPixels) == 0;
}

bool SameCell(const console_link::Pixels& pixels, const console_link::Pixels& other, int row,
              int column) {
  for (int y = row * kCellPixels; y < (row + 1) * kCellPixels; ++y)
    if (std::memcmp(&pixels[y][column * kCellPixels], &other[y][column * kCellPixels],
                    kCellPixels) != 0)
      return false;
  return true;
}

// The text cells, with each cell that is no glyph drawn as `marks[lit quadrants]`
// and each glyph shown as `character(code)`; those unchanged since `before` as they were.
template <class Character>
CellGrid TextCellsOf(const console_link::Pixels& pixels, const TextCellsBefore* before,
                     const char32_t (&marks)[16], Character character) {
  CellGrid grid(console_link::kTextColumns, console_link::kTextRows);
  for (int row = 0; row < grid.rows; ++row) {
    if (before && SameRow(pixels, before->pixels, row)) {
      std::copy_n(&before->cells.At(0, row), grid.columns, &grid.At(0, row));
      continue;
    }
    for (int column = 0; column < grid.columns; ++column) {
      if (before && SameCell(pixels, before->pixels, row, column)) {
        grid.At(column, row) = before->cells.At(column, row);
      } else if (auto code = common::CellCode(pixels, row, column)) {
        grid.At(column, row) = Cell{character(*code), 3, 0};
      } else {
        Cell cell = QuadrantCell(pixels, row, column);
        cell.symbol = marks[cell.symbol];
        grid.At(column, row) = cell;
      }
    }
  }
  return grid;
}

}  // namespace

CellGrid TextCells(const console_link::Pixels& pixels, const TextCellsBefore* before) {
  return TextCellsOf(pixels, before, kQuadrants, font::ToUnicode);
}

CellGrid AsciiTextCells(const console_link::Pixels& pixels, const TextCellsBefore* before) {
  return TextCellsOf(pixels, before, kAsciiQuadrants, [](std::uint8_t code) {
    char32_t character = font::ToUnicode(code);
    return character >= 0x20 && character < 0x7F ? character : U'?';
  });
}

}  // namespace console::terminal
