/*
 * Turns the picture of the screen into the bytes that draw it on a terminal, in one of several
 * forms. MakeView chooses the view by the display's form, and each call of Draw then returns bytes
 * for the caller to write. The views for cells, sextants and sixels remember the last picture so
 * as to redo less work, and the notice remembers that it was shown. That memory is right only
 * while the terminal still shows what was drawn, so a cleared or resized terminal needs a new
 * view.
 */
#include "console/terminal/view.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "console/common/png.h"
#include "console/common/wrap.h"
#include "console/terminal/cell_picture.h"
#include "console/terminal/cell_writer.h"
#include "console/terminal/image.h"
#include "console/terminal/kitty.h"
#include "console/terminal/layout.h"
#include "console/terminal/sixel.h"

namespace console::terminal {
namespace {

constexpr std::string_view kEnlargeNotice = "Please enlarge the terminal to";
constexpr std::string_view kQuitNotice = "Ctrl+C twice ends the run.";

// The notice in lines of at most `width` columns, the size needed kept whole
// on one line, so that no terminal loses it.
std::vector<std::string> NoticeLines(WindowSize needed, std::size_t width) {
  std::vector<std::string> lines = console::common::WrapWords(kEnlargeNotice, width);
  const std::string size =
      std::to_string(needed.columns) + " x " + std::to_string(needed.rows) + ".";
  // The 1 is the joining space. After a last line of 30 characters, "80 x 24." needs 30 + 1 + 8 =
  // 39 columns: it joins that line at width 39 and gets its own at 38.
  if (!lines.empty() && lines.back().size() + 1 + size.size() <= width)
    lines.back() += " " + size;
  else
    lines.push_back(size.substr(0, width));
  for (std::string& line : console::common::WrapWords(kQuitNotice, width))
    lines.push_back(std::move(line));
  return lines;
}

// Columns and rows count from 0 here but from 1 in the escape sequence, which also puts the row
// first: column 4, row 2 gives "3;5".
std::string CursorTo(int column, int row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

class CellView : public View {
 public:
  // The text forms are read as text, by screen readers too: words go out whole.
  CellView(Form form, ColourDepth depth, CellArea area)
      : form_(form),
        writer_(depth, area.column, area.row,
                form == Form::HalfBlocks ? Redraw::Cells : Redraw::Words) {}

  std::string Draw(const console_link::Pixels& pixels) override {
    switch (form_) {
      // One cell shows two picture rows, one above the other, hence half the height.
      case Form::HalfBlocks:
        // A grid of these is large: cells are made as they are compared.
        return writer_.Write(console_link::kWidth, console_link::kHeight / 2,
                             [&](int x, int row) { return HalfBlockCell(pixels, x, row); });
      default: {
        // On the first Draw before_ is null, which leaves no earlier cells to reuse; later it
        // holds the picture and cells of the previous Draw.
        CellGrid cells = form_ == Form::AsciiText ? AsciiTextCells(pixels, before_.get())
                                                  : TextCells(pixels, before_.get());
        if (!before_) before_ = std::make_unique<TextCellsBefore>();
        before_->pixels = pixels;
        // Copied, not moved: the same grid is handed to the writer next.
        before_->cells = cells;
        return writer_.Write(std::move(cells));
      }
    }
  }

 private:
  Form form_;
  CellWriter writer_;
  // A key changes a few cells: only those are read off the picture again.
  std::unique_ptr<TextCellsBefore> before_;
};

// Only the rows of cells whose screen rows changed are converted again.
class SextantView : public View {
 public:
  SextantView(ColourDepth depth, CellArea area)
      : area_(area), writer_(depth, area.column, area.row), grid_(area.columns, area.rows) {}

  std::string Draw(const console_link::Pixels& pixels) override {
    // Narrowed from both ends to one span that holds every changed row. If rows 3 and 7 of 10
    // changed, first is 3 and end is 8, so the unchanged rows between them are converted too. The
    // first Draw has nothing to compare with and converts them all.
    int first = 0, end = area_.rows;
    if (last_) {
      while (first < end && SameRows(*last_, pixels, first)) ++first;
      while (end > first && SameRows(*last_, pixels, end - 1)) --end;
    }
    if (first < end) {
      // The result starts at row `first`, not at the top of the grid, so it is copied in from that
      // row's first cell on.
      CellGrid rows = Sextants(pixels, area_.columns, area_.rows, first, end);
      std::copy(rows.cells.begin(), rows.cells.end(), grid_.cells.begin() + first * area_.columns);
    }
    last_ = pixels;
    return writer_.Write(grid_);
  }

 private:
  bool SameRows(const console_link::Pixels& before, const console_link::Pixels& now,
                int cellRow) const {
    // These have to cover all the picture rows that Sextants reads for this cell row; a change in
    // one left out would leave old cells on the terminal.
    auto [top, end] = SextantSourceRows(cellRow, area_.rows);
    for (int y = top; y < end; ++y)
      if (before[y] != now[y]) return false;
    return true;
  }

  CellArea area_;
  CellWriter writer_;
  // Kept between draws, since rows that are not converted again must still hold their last cells
  // when the whole grid is written.
  CellGrid grid_;
  std::optional<console_link::Pixels> last_;
};

// Sends the picture in strips one terminal row high, and again only the strips
// whose screen rows changed.
class SixelView : public View {
 public:
  // The cell height must be above 0, as Draw steps down the picture by it.
  SixelView(PixelArea area, int cellHeight) : area_(area), cellHeight_(cellHeight) {}

  std::string Draw(const console_link::Pixels& pixels) override {
    std::string out;
    // `top` counts pixels and `row` terminal rows, moving in step. An area 50 pixels high with
    // cells of 20 gives strips 0 to 20, 20 to 40 and 40 to 50, the last cut short by the min.
    for (int top = 0, row = area_.row; top < area_.height; top += cellHeight_, ++row) {
      int end = std::min(top + cellHeight_, area_.height);
      if (last_ && SameRows(*last_, pixels, top, end)) continue;
      out += CursorTo(area_.column, row);
      out += EncodeSixel(ScaleNearest(pixels, area_.width, area_.height, top, end));
    }
    // Set only after the loop, because each strip is compared with the previous picture. Where
    // nothing changed, `out` is empty.
    last_ = pixels;
    return out;
  }

 private:
  bool SameRows(const console_link::Pixels& before, const console_link::Pixels& now, int top,
                int end) const {
    // The strip is measured in scaled pixels, the pictures in their own rows, so both ends are
    // mapped back. `end` is exclusive, so the last row to compare is that of end - 1, itself
    // included.
    for (int y = SourceRow(top, area_.height); y <= SourceRow(end - 1, area_.height); ++y)
      if (before[y] != now[y]) return false;
    return true;
  }

  PixelArea area_;
  int cellHeight_;
  std::optional<console_link::Pixels> last_;
};

// Keeps no earlier picture: each Draw sends the whole of it again, under the same id.
class KittyView : public View {
 public:
  explicit KittyView(PixelArea area) : area_(area) {}

  std::string Draw(const console_link::Pixels& pixels) override {
    IndexedImage image = ScaleNearest(pixels, area_.width, area_.height, 0, area_.height);
    auto png = console::common::EncodeIndexedPng(image.width, image.height, image.pixels);
    // Without a PNG nothing is sent, not even the cursor move, and the terminal keeps what it
    // shows.
    if (!png) return {};
    return CursorTo(area_.column, area_.row) + KittyPicture(*png, kPictureId);
  }
  std::string Remove() override { return KittyRemoveAll(); }

 private:
  static constexpr int kPictureId = 1;
  PixelArea area_;
};

// Ignores the picture and writes its text once; later draws return nothing.
class NoticeView : public View {
 public:
  NoticeView(int columns, WindowSize needed) : columns_(columns), needed_(needed) {}

  std::string Draw(const console_link::Pixels&) override {
    if (shown_) return {};
    shown_ = true;
    std::string out;
    int row = 0;
    // At least 1, because the width may be 0, as when Tty::Size fails, and a negative one would
    // turn huge as a size_t.
    for (const std::string& line :
         NoticeLines(needed_, static_cast<std::size_t>(std::max(columns_, 1))))
      out += CursorTo(0, row++) + line;
    return out;
  }

 private:
  int columns_;
  WindowSize needed_;
  bool shown_ = false;
};

}  // namespace

// The place of the picture is worked out here once, from `size`, and the view keeps it for life.
// Kitty and Sixel are placed in pixels, the other pictures in cells.
std::unique_ptr<View> MakeView(const Display& display, WindowSize size) {
  switch (display.form) {
    case Form::Kitty:
      return std::make_unique<KittyView>(PlacePixels(size, display.cell));
    case Form::Sixel:
      return std::make_unique<SixelView>(PlacePixels(size, display.cell), display.cell.height);
    case Form::Sextants:
      return std::make_unique<SextantView>(display.depth,
                                           PlaceCells(display.form, size, display.cell));
    case Form::HalfBlocks:
    case Form::TextCells:
    case Form::AsciiText:
      return std::make_unique<CellView>(display.form, display.depth,
                                        PlaceCells(display.form, size, display.cell));
    case Form::TooSmall:
      break;
  }
  return std::make_unique<NoticeView>(size.columns, display.needed);
}

}  // namespace console::terminal
