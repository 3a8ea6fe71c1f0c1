#include <algorithm>
#include <array>

#include "console/terminal/cell_picture.h"
#include "console_link/palette.h"

namespace console::terminal {
namespace {

// The first pixel of part `index` of `parts` equal parts of `length` pixels,
// and the end of the part, at least one pixel further.
struct Span {
  int first, end;
};
Span PartOf(int index, int parts, int length) {
  int first = index * length / parts;
  int end = ((index + 1) * length + parts - 1) / parts;
  return {first, std::max(end, first + 1)};
}

// The colour most of the pixels show; on a tie the higher one, so that a line
// one pixel wide on a block two pixels wide still shows.
std::uint8_t MostCommon(const std::array<int, 4>& counts) {
  std::uint8_t best = 0;
  for (std::uint8_t colour = 1; colour < 4; ++colour)
    if (counts[colour] >= counts[best]) best = colour;
  return best;
}

int Distance(std::uint8_t a, std::uint8_t b) {
  const console_link::Rgb &p = console_link::kPalette[a], &q = console_link::kPalette[b];
  auto square = [](int d) { return d * d; };
  return square(p.r - q.r) + square(p.g - q.g) + square(p.b - q.b);
}

// One cell: each of its six blocks takes the colour most of its pixels show.
// The two colours most blocks show are the cell's, the lower one its
// background; a block of a third colour takes the nearer of the two.
Cell SextantCell(const console_link::Pixels& pixels, int column, int row, int columns, int rows) {
  std::array<std::uint8_t, 6> blocks{};
  std::array<int, 4> blockCounts{};
  for (int block = 0; block < 6; ++block) {
    Span xs = PartOf(2 * column + block % 2, 2 * columns, console_link::kWidth);
    Span ys = PartOf(3 * row + block / 2, 3 * rows, console_link::kHeight);
    std::array<int, 4> counts{};
    for (int y = ys.first; y < ys.end; ++y)
      for (int x = xs.first; x < xs.end; ++x) ++counts[pixels[y][x] & 3];
    blocks[block] = MostCommon(counts);
    ++blockCounts[blocks[block]];
  }
  std::uint8_t first = MostCommon(blockCounts);
  blockCounts[first] = -1;
  std::uint8_t second = MostCommon(blockCounts);
  if (blockCounts[second] <= 0) return {U' ', first, first};
  std::uint8_t background = std::min(first, second), foreground = std::max(first, second);
  int mask = 0;
  for (int block = 0; block < 6; ++block) {
    std::uint8_t colour = blocks[block];
    bool lit = colour == foreground || (colour != background && Distance(colour, foreground) <
                                                                    Distance(colour, background));
    if (lit) mask |= 1 << block;
  }
  return {SextantSymbol(mask), foreground, background};
}

}  // namespace

char32_t SextantSymbol(int mask) {
  // The block sextants run in mask order, leaving out the four masks that
  // older block symbols already show: none, the left half, the right half, all.
  static constexpr std::array<char32_t, 64> kSymbols = [] {
    std::array<char32_t, 64> symbols{};
    char32_t next = 0x1FB00;
    for (int m = 1; m < 63; ++m) symbols[m] = m == 0b010101 ? U'▌' : m == 0b101010 ? U'▐' : next++;
    symbols[0] = U' ';
    symbols[63] = U'█';
    return symbols;
  }();
  return kSymbols[mask & 63];
}

std::pair<int, int> SextantSourceRows(int cellRow, int cellRows) {
  return {PartOf(3 * cellRow, 3 * cellRows, console_link::kHeight).first,
          PartOf(3 * cellRow + 2, 3 * cellRows, console_link::kHeight).end};
}

CellGrid Sextants(const console_link::Pixels& pixels, int columns, int rows, int firstRow,
                  int endRow) {
  CellGrid grid(columns, endRow - firstRow);
  for (int row = firstRow; row < endRow; ++row)
    for (int column = 0; column < columns; ++column)
      grid.At(column, row - firstRow) = SextantCell(pixels, column, row, columns, rows);
  return grid;
}

}  // namespace console::terminal
