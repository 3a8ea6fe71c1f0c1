#include "console/terminal/sixel.h"

#include <algorithm>
#include <array>

#include "console_link/palette.h"

namespace console::terminal {
namespace {

constexpr int kBandRows = 6;

// Pixel aspect 1:1 from the raster attributes, and pixels a colour leaves
// unset keep what is under them, so one band can be painted colour over colour.
constexpr std::string_view kStart = "\x1bP0;1;0q";
constexpr std::string_view kEnd = "\x1b\\";

int Percent(std::uint8_t value) {
  return (value * 100 + 127) / 255;
}

std::string ColourRegisters() {
  std::string registers;
  for (int colour = 0; colour < 4; ++colour) {
    const console_link::Rgb& rgb = console_link::kPalette[colour];
    registers += "#" + std::to_string(colour) + ";2;" + std::to_string(Percent(rgb.r)) + ";" +
                 std::to_string(Percent(rgb.g)) + ";" + std::to_string(Percent(rgb.b));
  }
  return registers;
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += "!" + std::to_string(count);
    out.push_back(sixel);
  } else {
    out.append(count, sixel);
  }
}

// One colour's sixels across a band, run-length coded, without the unset tail.
std::string ColourRow(const std::vector<std::uint8_t>& bits) {
  std::size_t end = bits.size();
  while (end > 0 && bits[end - 1] == 0) --end;
  std::string out;
  for (std::size_t x = 0; x < end;) {
    std::size_t run = x;
    while (run < end && bits[run] == bits[x]) ++run;
    AppendRun(out, static_cast<char>('?' + bits[x]), static_cast<int>(run - x));
    x = run;
  }
  return out;
}

// The band's most common colour goes first, over the whole band; the others
// then paint only their own pixels on top of it.
std::string Band(const IndexedImage& image, int top) {
  int rows = std::min(kBandRows, image.height - top);
  std::array<std::vector<std::uint8_t>, 4> bits;
  for (auto& colourBits : bits) colourBits.assign(image.width, 0);
  std::array<int, 4> counts{};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t colour = image.At(x, top + y);
      bits[colour][x] |= static_cast<std::uint8_t>(1 << y);
      ++counts[colour];
    }
  }
  int base = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  std::fill(bits[base].begin(), bits[base].end(), static_cast<std::uint8_t>((1 << rows) - 1));
  std::string out = "#" + std::to_string(base) + ColourRow(bits[base]);
  for (int colour = 0; colour < 4; ++colour) {
    if (colour == base || counts[colour] == 0) continue;
    out += "$#" + std::to_string(colour) + ColourRow(bits[colour]);
  }
  return out;
}

}  // namespace

std::string EncodeSixel(const IndexedImage& image) {
  std::string out(kStart);
  out += "\"1;1;" + std::to_string(image.width) + ";" + std::to_string(image.height);
  out += ColourRegisters();
  for (int top = 0; top < image.height; top += kBandRows) {
    if (top > 0) out += "-";
    out += Band(image, top);
  }
  out += kEnd;
  return out;
}

}  // namespace console::terminal
