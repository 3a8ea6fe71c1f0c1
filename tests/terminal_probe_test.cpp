/*
 * Covers the path from asking a terminal what it can do to choosing how to draw. Queries are built
 * from the environment, the reply bytes are parsed into capabilities and leftover keys, and both
 * are combined with the window size to pick a form, a colour depth and a cell size. The tests feed
 * literal bytes and environment values, so no real terminal is needed. Most are tables of cases
 * whose label is traced when a check fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/terminal/probe.h"

namespace {

using namespace console::terminal;

// This query goes last. A terminal answers in order, so its reply marks the point after which no
// earlier query can still be answered.
constexpr const char* kDeviceAttributes = "\x1b[c";
constexpr const char* kGraphicsQuery = "\x1b_G";

TEST(TerminalProbe, ReadsTheRepliesUpToTheDeviceAttributes) {
  struct Case {
    const char* label;
    std::string bytes;
    bool fenced, sixel, kitty;
    std::optional<CellPixels> cell;
    std::string keys;
  };
  // The first number in the attributes reply is a class, so only a 4 after it means sixel. The
  // size reply gives height before width: 6;16;8 becomes a cell 8 wide and 16 high. A graphics
  // error still counts as support, because only a terminal that knows the protocol sends one.
  // Bytes behind the fence are handed back as keys, even when they look like a reply, while an
  // unfinished reply yields no keys.
  const Case cases[] = {
      {"no answer yet", "", false, false, false, {}, ""},
      {"sixel in the attributes", "\x1b[?64;1;2;4;6;9;15;22c", true, true, false, {}, ""},
      {"no sixel", "\x1b[?62;22c", true, false, false, {}, ""},
      {"4 as the class only", "\x1b[?4;6c", true, false, false, {}, ""},
      {"cell size", "\x1b[6;16;8t\x1b[?62c", true, false, false, CellPixels{8, 16}, ""},
      {"graphics reply first", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, {}, ""},
      {"graphics error reply first",
       "\x1b_Gi=31;ENOENT:bad\x1b\\\x1b[?62c",
       true,
       false,
       true,
       {},
       ""},
      {"graphics reply after the fence",
       "\x1b[?62c\x1b_Gi=31;OK\x1b\\",
       true,
       false,
       false,
       {},
       "\x1b_Gi=31;OK\x1b\\"},
      {"keys typed around the replies", "a\x1b[A\x1b[?62;4cb", true, true, false, {}, "a\x1b[Ab"},
      {"partial graphics reply", "\x1b_Gi=31;O", false, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Replies replies = ParseReplies(c.bytes);
    EXPECT_EQ(replies.fenced, c.fenced);
    EXPECT_EQ(replies.sixel, c.sixel);
    EXPECT_EQ(replies.kitty, c.kitty);
    EXPECT_EQ(replies.cell, c.cell);
    EXPECT_EQ(replies.keys, c.keys);
  }
}

TEST(TerminalProbe, AsksForGraphicsOnlyWhereNothingElseTakesTheQuery) {
  struct Case {
    const char* label;
    Environment environment;
    bool graphicsQuery;
  };
  // The third argument marks tmux and the fourth screen; a null stands for a variable that is not
  // set.
  const Case cases[] = {
      {"plain terminal", EnvironmentFrom("xterm-256color", nullptr, nullptr, nullptr), true},
      {"tmux", EnvironmentFrom("tmux-256color", nullptr, "default,1,0", nullptr), false},
      {"screen", EnvironmentFrom("screen", nullptr, nullptr, "12.pts-0"), false},
      {"linux console", EnvironmentFrom("linux", nullptr, nullptr, nullptr), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string queries = ProbeQueries(c.environment);
    // Only the introducer is searched for, so the query's own keys can change without touching
    // this test.
    EXPECT_EQ(queries.find(kGraphicsQuery) != std::string::npos, c.graphicsQuery);
    EXPECT_TRUE(queries.ends_with(kDeviceAttributes));
  }
}

TEST(TerminalProbe, ChoosesTheFormFromRepliesEnvironmentAndSize) {
  // The reply sets build on one another: all are fenced, which means the terminal has finished
  // answering.
  Replies none;
  none.fenced = true;
  Replies sixel = none;
  sixel.sixel = true;
  Replies kitty = none;
  kitty.kitty = true;
  Replies both = sixel;
  both.kitty = true;
  Environment plain = EnvironmentFrom("xterm-256color", nullptr, nullptr, nullptr);
  Environment tmux = EnvironmentFrom("tmux-256color", nullptr, "default,1,0", nullptr);
  Environment ascii = EnvironmentFrom("xterm-256color", nullptr, nullptr, nullptr, false);
  // Requests are made inside tmux on purpose. Sixel is not chosen there unasked, even with a sixel
  // reply, so these cases show that an explicit request overrides that.
  auto asked = [](FormChoice form, bool utf8 = true) {
    return EnvironmentFrom("tmux-256color", nullptr, "default,1,0", nullptr, utf8, form);
  };
  Environment askText = asked(FormChoice::Text), askSextants = asked(FormChoice::Sextants),
              askHalfBlocks = asked(FormChoice::HalfBlocks), askSixel = asked(FormChoice::Sixel),
              askKitty = asked(FormChoice::Kitty),
              askHalfBlocksAscii = asked(FormChoice::HalfBlocks, false);

  // The replies and environment are held by reference, so the named objects above must outlive the
  // table.
  struct Case {
    const char* label;
    const Replies& replies;
    const Environment& environment;
    WindowSize size;
    Form form;
  };
  // Half blocks put two pixels in a cell, one above the other, so a 320 x 200 picture needs 320 x
  // 100 cells; one column or row less falls back to text, which needs 40 x 25. An explicit request
  // does not fall back for lack of room: it gives TooSmall. A missing UTF-8 locale is different,
  // as half blocks then become ASCII text.
  const Case cases[] = {
      {"graphics protocol", kitty, plain, {80, 25, 800, 500}, Form::Kitty},
      {"sixel", sixel, plain, {80, 25, 800, 500}, Form::Sixel},
      {"both: the graphics protocol", both, plain, {80, 25, 800, 500}, Form::Kitty},
      {"sixel, too few pixels", sixel, plain, {80, 25, 320, 200}, Form::TextCells},
      {"sixel, cell size assumed", sixel, plain, {80, 25, 0, 0}, Form::Sixel},
      {"sixel through tmux", sixel, tmux, {80, 25, 800, 500}, Form::TextCells},
      {"half blocks", none, plain, {320, 100, 0, 0}, Form::HalfBlocks},
      {"one column short of half blocks: text", none, plain, {319, 100, 0, 0}, Form::TextCells},
      {"one row short of half blocks: text", none, plain, {320, 99, 0, 0}, Form::TextCells},
      {"200 x 60: text, never sextants unasked", none, plain, {200, 60, 0, 0}, Form::TextCells},
      {"80 x 25", none, plain, {80, 25, 0, 0}, Form::TextCells},
      {"not UTF-8: ASCII text", none, ascii, {400, 120, 0, 0}, Form::AsciiText},
      {"not UTF-8: pixels still", sixel, ascii, {80, 25, 800, 500}, Form::Sixel},
      {"asked: text", kitty, askText, {400, 120, 4000, 2400}, Form::TextCells},
      {"asked: sextants", none, askSextants, {80, 25, 0, 0}, Form::Sextants},
      {"asked: sextants, too small", none, askSextants, {39, 25, 0, 0}, Form::TooSmall},
      {"asked: half blocks", none, askHalfBlocks, {320, 100, 0, 0}, Form::HalfBlocks},
      {"asked: half blocks, too small", none, askHalfBlocks, {200, 60, 0, 0}, Form::TooSmall},
      {"asked: half blocks, not UTF-8",
       none,
       askHalfBlocksAscii,
       {320, 100, 0, 0},
       Form::AsciiText},
      {"asked: sixel through tmux, unanswered", none, askSixel, {80, 25, 800, 500}, Form::Sixel},
      {"asked: kitty, too few pixels", none, askKitty, {80, 25, 320, 200}, Form::TooSmall},
      {"40 x 25", none, plain, {40, 25, 0, 0}, Form::TextCells},
      {"too narrow", none, plain, {39, 25, 0, 0}, Form::TooSmall},
      {"too short", none, tmux, {80, 24, 0, 0}, Form::TooSmall},
      {"no size known", none, plain, {0, 0, 0, 0}, Form::TooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ChooseDisplay(c.replies, c.environment, c.size).form, c.form);
  }
  // The size needed belongs to the form asked for, so 200 x 60 is answered with 320 x 100 and not
  // with the smaller size that text needs.
  EXPECT_EQ(ChooseDisplay(none, askHalfBlocks, {200, 60, 0, 0}).needed, (WindowSize{320, 100}));
}

TEST(TerminalProbe, FormNames) {
  EXPECT_EQ(FormNamed("auto"), FormChoice::Auto);
  EXPECT_EQ(FormNamed("halfblocks"), FormChoice::HalfBlocks);
  EXPECT_EQ(FormNamed("kitty"), FormChoice::Kitty);
  // Names match by exact case, and an empty name is refused instead of being taken as "auto".
  EXPECT_EQ(FormNamed("Text"), std::nullopt);
  EXPECT_EQ(FormNamed(""), std::nullopt);
}

TEST(TerminalProbe, ChoosesColoursFromTheEnvironment) {
  struct Case {
    const char* label;
    const char* term;
    const char* colourTerm;
    ColourDepth depth;
  };
  // A colour variable or a "-direct" terminal name gives 24-bit colour. Without either, the name
  // decides: "xterm" alone gets 256 colours, but "xterm-color" gets 16.
  const Case cases[] = {
      {"truecolor", "xterm-256color", "truecolor", ColourDepth::TrueColour},
      {"24bit", "xterm", "24bit", ColourDepth::TrueColour},
      {"direct colour terminfo", "xterm-direct", nullptr, ColourDepth::TrueColour},
      {"256 colours", "xterm-256color", nullptr, ColourDepth::Indexed256},
      {"plain xterm", "xterm", nullptr, ColourDepth::Indexed256},
      {"linux console", "linux", nullptr, ColourDepth::Indexed16},
      {"8-colour terminfo", "xterm-color", nullptr, ColourDepth::Indexed16},
      {"vt220", "vt220", nullptr, ColourDepth::Indexed16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Environment environment = EnvironmentFrom(c.term, c.colourTerm, nullptr, nullptr);
    EXPECT_EQ(ChooseDisplay({}, environment, {80, 25, 0, 0}).depth, c.depth);
  }
}

TEST(TerminalProbe, MeasuresCellsWhereTheTerminalTells) {
  Environment plain = EnvironmentFrom("xterm", nullptr, nullptr, nullptr);
  Replies reported;
  reported.cell = CellPixels{7, 15};
  struct Case {
    const char* label;
    const Replies& replies;
    WindowSize size;
    CellPixels cell;
  };
  // Window pixels divided by cells win over the reply: 720 / 80 is 9 and 450 / 25 is 18. With 40 x
  // 20 pixels both divisions give 0, so the reply is used, and 10 x 20 is the last resort. The
  // empty replies in the last case are a temporary that lives as long as the table.
  const Case cases[] = {
      {"window pixels", reported, {80, 25, 720, 450}, {9, 18}},
      {"reply when the window has no pixels", reported, {80, 25, 0, 0}, {7, 15}},
      {"reply when the window has too few pixels", reported, {80, 25, 40, 20}, {7, 15}},
      {"assumed", {}, {80, 25, 0, 0}, {10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ChooseDisplay(c.replies, plain, c.size).cell, c.cell);
  }
}

}  // namespace
