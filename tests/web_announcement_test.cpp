/*
 * Checks how a change of the text screen becomes spoken words and a message for the page, and how
 * screen text is read from pixels or carried over the channel. Screen builds the states before and
 * after, Announce picks what to say, and Words turns that into lines. For page messages Apply
 * plays the receiver: it decodes the bytes onto the old screen, and the tests compare the outcome
 * with the new one. PageText and Apply must agree on the byte layout, so a change to one needs the
 * other.
 */
#include <gtest/gtest.h>

#include <map>

#include "console/common/screen_text.h"
#include "console/web/announcement.h"
#include "console/web/page_protocol.h"
#include "console/web/text_message.h"
#include "services/drawing/line_input.h"

namespace console::web {
namespace {

using common::Cell;
using common::ScreenLines;
using Bytes = std::vector<std::uint8_t>;

// Rows not named stay as a fresh ScreenLines has them, so a case lists only the rows that matter.
// Rows and columns count from 0.
ScreenLines Screen(std::map<int, std::string> rows, std::optional<Cell> cursor = std::nullopt) {
  ScreenLines lines;
  for (auto& [row, text] : rows) lines.rows[row] = text;
  lines.cursor = cursor;
  return lines;
}

// The text fills columns 0 to 21, so the cursor at 22 stands just past the o.
const ScreenLines kPrompt = Screen({{2, "What is your name ? jo"}}, Cell{2, 22});

struct Change {
  const char* label;
  ScreenLines before;
  ScreenLines after;
  std::string said;
};

// Letters added at a row's end are said alone, one erased letter is said itself, and several
// become "erased". A row changed in another way is read whole, as when Score: 1 becomes Score: 2.
// Shortening counts as rubbing out only when no other row changes, and rows that a scroll merely
// moved stay unsaid.
TEST(WebAnnouncement, SaysWhatIsNewOnce) {
  const Change changes[] = {
      {"a new page, top to bottom, blank rows left out", Screen({{0, "Title"}, {5, "old line"}}),
       Screen(
           {{1, "Please select by letter from:"}, {3, "    A. Body Fluids"}, {10, "Your choice?"}}),
       "Please select by letter from:\nA. Body Fluids\nYour choice?\n"},
      {"one changed row", Screen({{0, "Title"}, {4, "Score: 1"}}),
       Screen({{0, "Title"}, {4, "Score: 2"}}), "Score: 2\n"},
      {"a letter typed at a row's end", Screen({{2, "What is your name ?"}}, Cell{2, 20}),
       Screen({{2, "What is your name ? j"}}, Cell{2, 21}), "j\n"},
      {"letters typed in one frame", Screen({{2, "What is your name ?"}}, Cell{2, 20}), kPrompt,
       "jo\n"},
      {"a backspace says the erased letter", kPrompt,
       Screen({{2, "What is your name ? j"}}, Cell{2, 21}), "o\n"},
      {"more than one letter rubbed out", kPrompt,
       Screen({{2, "What is your name ?"}}, Cell{2, 20}), "erased\n"},
      {"two rows change and one gets shorter: it is read again, not rubbed out",
       Screen({{0, "Score: 1"}, {2, "What is your name ? jo"}}),
       Screen({{0, "Score: 2"}, {2, "What is your name ?"}}), "Score: 2\nWhat is your name ?\n"},
      {"a row cut shorter while another changes is read again",
       Screen({{2, "What is your name ? jo"}, {4, "Score: 1"}}),
       Screen({{2, "What is your name ? j"}, {4, "Score: 2"}}),
       "What is your name ? j\nScore: 2\n"},
      {"a cursor move only", kPrompt, Screen({{2, "What is your name ? jo"}}, Cell{5, 0}), ""},
      {"the same row drawn again", kPrompt, kPrompt, ""},
      {"a cleared screen", kPrompt, Screen({}), ""},
      {"a scroll says only the new bottom row", Screen({{0, "one"}, {23, "two"}, {24, "three"}}),
       Screen({{22, "two"}, {23, "three"}, {24, "four"}}), "four\n"},
      {"characters beyond the code page's first half",
       Screen({{2, "What is your name ? Zo\u00eb"}}),
       Screen({{2, "What is your name ? Zo\u00eb\u00fc"}}), "\u00fc\n"},
  };
  // Words needs the new screen too, because an announcement may point into a row instead of
  // holding its text.
  for (const Change& change : changes)
    EXPECT_EQ(Words(Announce(change.before, change.after), change.after), change.said)
        << change.label;
}

// The page's side of a text message: its rows and cursor, and what it says.
struct PageSide {
  ScreenLines lines;
  std::string said;
};

// Where each character of UTF-8 `text` starts, then its end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  // Bytes of the form 10xxxxxx continue a character and are skipped. Zoë is the bytes 5A 6F C3 AB,
  // so it gives 0, 1, 2 and then the end, 4.
  for (std::size_t at = 0; at < text.size(); ++at)
    if ((static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
  // With the end included, keeping a whole row or none of its tail needs no special case.
  starts.push_back(text.size());
  return starts;
}

// Reads kind, cursor row, cursor column and row count, then the rows, then what to say until the
// message ends. A row is its number, in the Changes form the counts of characters kept at its
// start and end, then a length and the new bytes. For a typed o, the bytes 2, 21, 0, 1, o keep 21
// characters of row 2 and add one; the closing 2, 21 says row 2 from position 21. The message must
// not be empty.
PageSide Apply(ScreenLines shown, const Bytes& message) {
  bool changes = message[0] == static_cast<std::uint8_t>(PageMessage::TextChanges);
  PageSide page{std::move(shown), {}};
  page.lines.cursor.reset();
  if (message[1] != kNoCursor) page.lines.cursor = Cell{message[1], message[2]};
  std::size_t at = 4;
  for (int row = 0; row < message[3]; ++row) {
    std::string& line = page.lines.rows[message[at++]];
    std::string kept = line, tail;
    if (changes) {
      auto starts = CharacterStarts(line);
      kept = line.substr(0, starts[message[at]]);
      // The last index is the character count, so a count of 0 picks the end and leaves the tail
      // empty.
      tail = line.substr(starts[starts.size() - 1 - message[at + 1]]);
      at += 2;
    }
    // This length counts bytes, while the two counts before it count characters.
    std::string between(message.begin() + at + 1, message.begin() + at + 1 + message[at]);
    at += 1 + message[at];
    line = changes ? kept + between + tail : between;
  }
  std::vector<Spoken> spoken;
  while (at < message.size()) {
    // The marker in place of a row number means that the words themselves follow, as they must for
    // an erased letter.
    if (message[at] == kNoCursor) {
      spoken.push_back(
          {Spoken::kNoRow, 0,
           std::string(message.begin() + at + 2, message.begin() + at + 2 + message[at + 1])});
      at += 2 + message[at + 1];
    } else {
      spoken.push_back({message[at], message[at + 1], {}});
      at += 2;
    }
  }
  // Comes after the rows are updated, since a spoken row number refers to the new text.
  page.said = Words(spoken, page.lines);
  return page;
}

TEST(WebTextMessage, CarriesTheChangedRowsTheCursorAndTheAnnouncement) {
  ScreenLines blank;
  ScreenLines name = Screen({{2, "What is your name ? j"}}, Cell{2, 21});
  EXPECT_TRUE(PageText(name, name).empty());

  PageSide page = Apply(blank, PageText(blank, name));
  EXPECT_EQ(page.lines, name);
  EXPECT_EQ(page.said, "What is your name ? j\n");

  page = Apply(name, PageText(name, kPrompt));
  EXPECT_EQ(page.lines, kPrompt);
  EXPECT_EQ(page.said, "o\n");

  // Losing only the cursor still takes a message: four bytes, with no rows and nothing to say.
  Bytes moved = PageText(kPrompt, Screen({{2, "What is your name ? jo"}}));
  EXPECT_EQ(moved, (Bytes{static_cast<std::uint8_t>(PageMessage::Text), kNoCursor, kNoCursor, 0}));

  page = Apply(kPrompt, PageText(kPrompt, name));
  EXPECT_EQ(page.said, "o\n");
}

TEST(WebTextMessage, ChangesKeepTheUnchangedStartAndEndOfEachRow) {
  const struct {
    const char* label;
    ScreenLines before;
    ScreenLines after;
  } cases[] = {
      {"a new screen over blank rows", {}, kPrompt},
      {"a letter typed", Screen({{2, "What is your name ? j"}}, Cell{2, 21}), kPrompt},
      {"a letter rubbed out", kPrompt, Screen({{2, "What is your name ? j"}}, Cell{2, 21})},
      {"a change inside a row", Screen({{4, "Score: 1 of 9"}}), Screen({{4, "Score: 2 of 9"}})},
      {"a row cleared and another written", Screen({{1, "gone"}, {3, "x"}}),
       Screen({{3, "xyz"}, {5, "new"}})},
      {"a letter of two bytes with the same first byte", Screen({{0, "Zo\u00eb!"}}),
       Screen({{0, "Zo\u00fc!"}})},
      {"letters of three bytes that differ in the middle", Screen({{0, "x\u2591\u2591y"}}),
       Screen({{0, "x\u2591\u2551y"}})},
      {"the same letter twice where one is rubbed out", Screen({{0, "aa"}}), Screen({{0, "a"}})},
  };
  // Matching byte by byte would split letters: ë and ü are C3 AB and C3 BC, and U+2591 and U+2551
  // differ only in their middle byte. From aa to a, the kept start and end may not overlap, or one
  // character of each would give aa again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PageSide rows = Apply(c.before, PageText(c.before, c.after, TextForm::Rows));
    PageSide changes = Apply(c.before, PageText(c.before, c.after, TextForm::Changes));
    EXPECT_EQ(changes.lines, c.after);
    EXPECT_EQ(rows.lines, c.after);
    EXPECT_EQ(changes.said, rows.said);
  }
  // A typed letter is the letter alone, with where it goes and what to say.
  EXPECT_EQ(
      PageText(Screen({{2, "What is your name ? j"}}, Cell{2, 21}), kPrompt, TextForm::Changes),
      (Bytes{static_cast<std::uint8_t>(PageMessage::TextChanges), 2, 22, 1, 2, 21, 0, 1, 'o', 2,
             21}));
}

TEST(WebTextMessage, CrossesTheChannelWhole) {
  ScreenLines lines = Screen({{0, "Zo\u00eb \u2588"}, {24, "last"}}, Cell{24, 39});
  Bytes message = ChannelText(lines);
  EXPECT_EQ(FromChannelText(message), lines);

  Bytes shortOfRows = message;
  shortOfRows.resize(shortOfRows.size() - 6);
  Bytes badCursor = message;
  // Byte 1 is the cursor's row; row 24 is accepted above, and 25 is just past it.
  badCursor[1] = 25;
  Bytes longRow = ChannelText(Screen({{3, std::string(121, 'x')}}));
  for (const Bytes& bad : {shortOfRows, badCursor, longRow, Bytes{}})
    EXPECT_EQ(FromChannelText(bad), std::nullopt);
}

class ScreenLinesTest : public testing::Test {
 protected:
  // Declared before text_, which draws into it, because members are built in the order they stand.
  console_link::Pixels pixels_{};
  services::drawing::TextScreen text_{pixels_, {[] {}, [] {}}};
};

TEST_F(ScreenLinesTest, TakesTheBlockCursorOutOfTheText) {
  services::drawing::LineInput input(text_);
  // Positions count from 1 and cells from 0, so row 3 is read back as rows[2].
  ASSERT_TRUE(text_.SetPosition(3, 1));
  input.Begin("What is your name ");
  input.Take("j");
  input.Take("o");
  pixels_[0][4] = 1;  // a drawn pixel: the cell is no glyph
  ScreenLines lines = common::ReadLines(pixels_);
  EXPECT_EQ(lines.rows[2], "What is your name ? jo");
  EXPECT_EQ(lines.cursor, (Cell{2, 22}));
  EXPECT_EQ(lines.rows[0], "");
}

TEST_F(ScreenLinesTest, ReadsAnInvertedLetterUnderTheCursor) {
  text_.Print("AB");
  ASSERT_TRUE(text_.SetPosition(1, 2));
  text_.InvertCell();
  ScreenLines lines = common::ReadLines(pixels_);
  EXPECT_EQ(lines.rows[0], "AB");
  EXPECT_EQ(lines.cursor, (Cell{0, 1}));

  // Two inverted cells: neither is taken for the cursor.
  ASSERT_TRUE(text_.SetPosition(1, 1));
  // The cell inverted before stays inverted, so now two could be the cursor; neither letter is
  // read and the row comes out empty.
  text_.InvertCell();
  lines = common::ReadLines(pixels_);
  EXPECT_EQ(lines.rows[0], "");
  EXPECT_EQ(lines.cursor, std::nullopt);
}

}  // namespace
}  // namespace console::web
