#include <chafa.h>

#include <memory>

#include "console/terminal/cell_picture.h"
#include "link/palette.h"

namespace console::terminal {
namespace {

struct Unref {
  void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
  void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
  void operator()(ChafaSymbolMap* map) const { chafa_symbol_map_unref(map); }
};

std::unique_ptr<ChafaCanvas, Unref> SextantCanvas(int columns, int rows) {
  std::unique_ptr<ChafaSymbolMap, Unref> symbols(chafa_symbol_map_new());
  chafa_symbol_map_add_by_tags(
      symbols.get(),
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SEXTANT));
  std::unique_ptr<ChafaCanvasConfig, Unref> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), columns, rows);
  chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
  chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_color_extractor(config.get(), CHAFA_COLOR_EXTRACTOR_MEDIAN);
  chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
  chafa_canvas_config_set_work_factor(config.get(), 1.0f);
  return std::unique_ptr<ChafaCanvas, Unref>(chafa_canvas_new(config.get()));
}

// Cell rows `firstRow` up to `endRow` at kSextantMatchPixels per cell, as packed
// RGB. The library matches a picture of exactly that scale without resampling
// it, so without blending colours.
std::vector<std::uint8_t> ScaledRgb(const link::Pixels& pixels, int columns, int rows, int firstRow,
                                    int endRow) {
  int width = columns * kSextantMatchPixels;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * (endRow - firstRow) *
                                kSextantMatchPixels * 3);
  auto out = rgb.begin();
  for (int y = firstRow * kSextantMatchPixels; y < endRow * kSextantMatchPixels; ++y) {
    const auto& row = pixels[SextantSourceRow(y, rows)];
    for (int x = 0; x < width; ++x) {
      const link::Rgb& colour = link::kPalette[row[x * link::kWidth / width]];
      *out++ = colour.r;
      *out++ = colour.g;
      *out++ = colour.b;
    }
  }
  return rgb;
}

}  // namespace

int SextantSourceRow(int y, int cellRows) {
  return y * link::kHeight / (cellRows * kSextantMatchPixels);
}

CellGrid Sextants(const link::Pixels& pixels, int columns, int rows, int firstRow, int endRow) {
  CellGrid grid(columns, endRow - firstRow);
  auto canvas = SextantCanvas(columns, grid.rows);
  if (!canvas) return grid;
  int width = columns * kSextantMatchPixels, height = grid.rows * kSextantMatchPixels;
  auto rgb = ScaledRgb(pixels, columns, rows, firstRow, endRow);
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, rgb.data(), width, height,
                               width * 3);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      gint foreground = 0, background = 0;
      chafa_canvas_get_colors_at(canvas.get(), column, row, &foreground, &background);
      grid.At(column, row) = {
          static_cast<char32_t>(chafa_canvas_get_char_at(canvas.get(), column, row)),
          NearestColour(static_cast<std::uint32_t>(foreground)),
          NearestColour(static_cast<std::uint32_t>(background))};
    }
  }
  return grid;
}

}  // namespace console::terminal
