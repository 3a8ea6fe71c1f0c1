/*
 * Works out which form of picture to draw from the environment, the window size and the terminal's
 * answers. The environment is gathered first, because both the queries and the final choice depend
 * on it. The answers come back mixed with typed keys and are split into recognised replies and
 * leftover key bytes. The choice itself keeps no state, so it can be made again after a resize
 * from the same replies.
 */
#include "console/terminal/probe.h"

#include <charconv>
#include <vector>

#include "console/terminal/layout.h"
#include "console_link/protocol.h"

namespace console::terminal {
namespace {

// A one-pixel RGB picture offered to the graphics protocol's query action: only
// terminals that speak the protocol answer it.
constexpr std::string_view kGraphicsQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kCellSizeQuery = "\x1b[16t";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// Used where the terminal reports no pixel sizes at all.
constexpr CellPixels kAssumedCell{10, 20};

constexpr int kSixelAttribute = 4;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Splits at semicolons and reads the leading digits of each field; a field that is empty or too
// large for an int counts as 0. So "6;;10" gives 6, 0, 10.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  while (!parameters.empty()) {
    int value = 0;
    auto [end, error] =
        std::from_chars(parameters.data(), parameters.data() + parameters.size(), value);
    numbers.push_back(error == std::errc() ? value : 0);
    auto next = parameters.find(';');
    if (next == std::string_view::npos) break;
    parameters.remove_prefix(next + 1);
  }
  return numbers;
}

// A control sequence: Esc [, parameter bytes, intermediate bytes, one final byte.
struct ControlSequence {
  std::string_view parameters;
  char final = 0;
  std::size_t length = 0;  // 0 while it is not complete
};

// Expects `s` to begin with Esc [, which the scan skips. A sequence cut short or holding a byte
// out of place gives final byte 0, which matches no reply, so ParseReplies treats its bytes as
// keys.
ControlSequence ReadControlSequence(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  std::size_t parametersEnd = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size() || s[i] < 0x40 || s[i] > 0x7E) return {};
  return {s.substr(2, parametersEnd - 2), s[i], i + 1};
}

// The window's own pixel size wins over the reported cell. Requiring at least one pixel per cell
// keeps both quotients above zero, as PixelsNeed divides by them. 1920 pixels over 240 columns
// give cells 8 wide.
CellPixels CellOf(const Replies& replies, WindowSize size) {
  if (size.columns > 0 && size.rows > 0 && size.xPixels >= size.columns &&
      size.yPixels >= size.rows)
    return {size.xPixels / size.columns, size.yPixels / size.rows};
  if (replies.cell && replies.cell->width > 0 && replies.cell->height > 0) return *replies.cell;
  return kAssumedCell;
}

// COLORTERM is tested before TERM, and "256col" before the prefixes, so "vte-256color" is not
// caught by "vt".
ColourDepth DepthOf(const Environment& environment) {
  if (environment.colourTerm == "truecolor" || environment.colourTerm == "24bit")
    return ColourDepth::TrueColour;
  std::string_view term = environment.term;
  if (EndsWith(term, "-direct")) return ColourDepth::TrueColour;
  if (term.find("256col") != std::string_view::npos) return ColourDepth::Indexed256;
  if (term == "linux" || StartsWith(term, "vt") || StartsWith(term, "ansi") ||
      StartsWith(term, "cons") || EndsWith(term, "-color") || EndsWith(term, "-8color") ||
      EndsWith(term, "-16color"))
    return ColourDepth::Indexed16;
  return ColourDepth::Indexed256;
}

bool HoldsPixelPicture(WindowSize size, CellPixels cell) {
  PixelArea area = PlacePixels(size, cell);
  return area.width >= console_link::kWidth && area.height >= console_link::kWidth * 3 / 4;
}

// The least terminal, in cells, that holds the pixel picture.
WindowSize PixelsNeed(CellPixels cell) {
  // Rounds up to whole cells: 645 pixels in 10-pixel cells take (645 + 9) / 10 = 65. The extra row
  // is the last one, which PlacePixels leaves free.
  return {(console_link::kWidth + cell.width - 1) / cell.width,
          (console_link::kWidth * 3 / 4 + cell.height - 1) / cell.height + 1};
}

}  // namespace

Environment EnvironmentFrom(const char* term, const char* colourTerm, const char* tmux,
                            const char* screen, bool utf8, FormChoice form) {
  Environment environment;
  environment.term = term ? term : "";
  environment.colourTerm = colourTerm ? colourTerm : "";
  // An empty variable counts as unset. TERM is checked too, so a multiplexer still shows where its
  // own variable was not passed on.
  bool multiplexed = (tmux && *tmux) || (screen && *screen) ||
                     StartsWith(environment.term, "screen") || StartsWith(environment.term, "tmux");
  environment.multiplexer = multiplexed ? Multiplexer::Present : Multiplexer::None;
  environment.utf8 = utf8;
  environment.form = form;
  return environment;
}

std::optional<FormChoice> FormNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, FormChoice> kNames[] = {
      {"auto", FormChoice::Auto},         {"text", FormChoice::Text},
      {"sextants", FormChoice::Sextants}, {"halfblocks", FormChoice::HalfBlocks},
      {"sixel", FormChoice::Sixel},       {"kitty", FormChoice::Kitty},
  };
  for (const auto& [known, choice] : kNames)
    if (name == known) return choice;
  return std::nullopt;
}

std::string ProbeQueries(const Environment& environment) {
  std::string queries;
  // A multiplexer takes the query for a title, and the Linux console prints it.
  if (environment.multiplexer == Multiplexer::None && environment.term != "linux")
    queries += kGraphicsQuery;
  queries += kCellSizeQuery;
  queries += kDeviceAttributesQuery;
  return queries;
}

// Keeps nothing between calls, so a reply split over two reads is recognised once `bytes` holds
// both halves. A graphics reply without its end stops the parse, and its bytes do not become keys.
Replies ParseReplies(std::string_view bytes) {
  Replies replies;
  while (!bytes.empty() && !replies.fenced) {
    if (StartsWith(bytes, "\x1b_G")) {
      auto end = bytes.find("\x1b\\");
      if (end == std::string_view::npos) return replies;
      replies.kitty = replies.kitty || bytes.substr(0, end).find("i=31") != std::string_view::npos;
      bytes.remove_prefix(end + 2);
      continue;
    }
    if (StartsWith(bytes, "\x1b[")) {
      ControlSequence sequence = ReadControlSequence(bytes);
      if (sequence.final == 'c' && StartsWith(sequence.parameters, "?")) {
        auto attributes = Numbers(sequence.parameters.substr(1));
        // The first number is the terminal's class, not a feature, so it is skipped: "?62;4" lists
        // sixel, "?4" does not.
        for (std::size_t i = 1; i < attributes.size(); ++i)
          replies.sixel = replies.sixel || attributes[i] == kSixelAttribute;
        replies.fenced = true;
        bytes.remove_prefix(sequence.length);
        continue;
      }
      if (sequence.final == 't' && StartsWith(sequence.parameters, "6;")) {
        auto numbers = Numbers(sequence.parameters);
        // The reply gives height before width: "6;20;10" is a cell 10 wide and 20 high.
        if (numbers.size() == 3) replies.cell = CellPixels{numbers[2], numbers[1]};
        bytes.remove_prefix(sequence.length);
        continue;
      }
    }
    // Bytes go over one at a time and in order, so an arrow key's sequence is still whole in
    // `keys`.
    replies.keys.push_back(bytes.front());
    bytes.remove_prefix(1);
  }
  replies.keys += bytes;
  return replies;
}

Display ChooseDisplay(const Replies& replies, const Environment& environment, WindowSize size) {
  Display display;
  display.depth = DepthOf(environment);
  display.cell = CellOf(replies, size);
  bool pixelsFit = HoldsPixelPicture(size, display.cell);
  auto atLeast = [&](WindowSize least) {
    return size.columns >= least.columns && size.rows >= least.rows;
  };
  const WindowSize text{console_link::kTextColumns, console_link::kTextRows};
  const WindowSize halfBlocks{kHalfBlockColumns, kHalfBlockRows};
  // The form where the terminal holds it, else the notice naming the size it needs.
  auto formIf = [&](Form form, bool fits, WindowSize least) {
    display.form = fits ? form : Form::TooSmall;
    display.needed = least;
    return display;
  };
  // Half blocks and sextants are Unicode symbols: without UTF-8 only ASCII text remains.
  Form textForm = environment.utf8 ? Form::TextCells : Form::AsciiText;
  // A pixel form asked for by name is judged by size alone, even inside a multiplexer or without a
  // reply that supports it. A break leads to the text form, also for symbol forms without UTF-8.
  switch (environment.form) {
    case FormChoice::Kitty:
      return formIf(Form::Kitty, pixelsFit, PixelsNeed(display.cell));
    case FormChoice::Sixel:
      return formIf(Form::Sixel, pixelsFit, PixelsNeed(display.cell));
    case FormChoice::HalfBlocks:
      if (!environment.utf8) break;
      return formIf(Form::HalfBlocks, atLeast(halfBlocks), halfBlocks);
    case FormChoice::Sextants:
      if (!environment.utf8) break;
      return formIf(Form::Sextants, atLeast(text), text);
    case FormChoice::Text:
      break;
    case FormChoice::Auto: {
      bool pixels = environment.multiplexer == Multiplexer::None && pixelsFit;
      // The form is already known to fit here, so the needed size stays empty.
      if (pixels && replies.kitty) return formIf(Form::Kitty, true, {});
      if (pixels && replies.sixel) return formIf(Form::Sixel, true, {});
      if (environment.utf8 && atLeast(halfBlocks)) return formIf(Form::HalfBlocks, true, {});
      break;
    }
  }
  return formIf(textForm, atLeast(text), text);
}

}  // namespace console::terminal
