/*
 * Drives a line of typed input key by key and checks three things that must agree: the stored
 * line, the characters drawn in the pixels, and the place of the block cursor. The fixture's Start
 * draws the prompt, Type feeds keys that must not end the line, and Take returns true only for
 * Enter in these tests. Rows and columns count from 1, with 40 columns to a row.
 */
#include "services/drawing/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text_cells.h"

namespace {

using services::drawing::LineInput;
using services::drawing::TextScreen;
using text_cells::Padded;

constexpr std::string_view kPrompt = "What is your name ";
// Begin adds "? " to the 18 characters of the prompt, which makes 20 cells, so typing starts in
// column 21.
constexpr std::string_view kShownPrompt = "What is your name ? ";

// Key strings as the keyboard hands them over.
const std::string kBackspace = "\b";
// The length is given because the key starts with a zero byte, at which a plain literal would end.
const std::string kLeft("\0K", 2);
const std::string kEscape = "\x1b";
const std::string kEnter = "\r";

struct NamedKey {
  const char* label;
  std::string key;
};

class LineInputTest : public testing::Test {
 protected:
  void SetUp() override { Start(); }

  // A blank screen with the prompt on row 3.
  void Start() {
    // Cleared in place, since text_ goes on drawing into this same array.
    pixels_ = {};
    ASSERT_TRUE(text_.SetPosition(3, 1));
    input_.Begin(kPrompt);
  }

  // Each character one key press; none of them may end the line.
  void Type(std::string_view keys) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    for (char key : keys) ASSERT_FALSE(input_.Take(std::string_view(&key, 1)));
  }

  std::string RowText(int row) const { return text_cells::RowText(pixels_, row); }

  // The block cursor over an empty cell is a cell of colour 3 only, at the cursor.
  void ExpectBlockAt(int row, int column) const {
    // Cell 3,21 covers pixel rows 16 to 23 and pixel columns 160 to 167.
    EXPECT_EQ(text_.row(), row);
    EXPECT_EQ(text_.column(), column);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(pixels_[(row - 1) * 8 + y][(column - 1) * 8 + x], 3) << x << "," << y;
      }
    }
  }

  // The order of these three members matters: each is built from the one before it.
  console_link::Pixels pixels_{};
  TextScreen text_{pixels_, {[] {}, [] {}}};
  LineInput input_{text_};
};

TEST_F(LineInputTest, PromptIsFollowedByAQuestionMarkAndTheBlockCursor) {
  EXPECT_EQ(RowText(3).substr(0, 20), kShownPrompt);
  ExpectBlockAt(3, 21);
  EXPECT_EQ(input_.line(), "");
}

TEST_F(LineInputTest, PromptThatDoesNotFitTheRowStartsOnTheNext) {
  pixels_ = {};
  // Twenty cells from column 30 would run to column 49, past the end of the row.
  ASSERT_TRUE(text_.SetPosition(3, 30));
  input_.Begin(kPrompt);
  EXPECT_EQ(RowText(3), Padded(""));
  EXPECT_EQ(RowText(4).substr(0, 20), kShownPrompt);
  ExpectBlockAt(4, 21);
}

TEST_F(LineInputTest, TypedKeysEchoUnderTheBlockUntilEnterRemovesIt) {
  Type("Ann Lee");
  EXPECT_EQ(input_.line(), "Ann Lee");
  // Only 27 cells are compared, because the 28th holds the block. After Enter the whole row is
  // compared, which shows that the block is gone.
  EXPECT_EQ(RowText(3).substr(0, 27), std::string(kShownPrompt) + "Ann Lee");
  ExpectBlockAt(3, 28);

  EXPECT_TRUE(input_.Take(kEnter));
  EXPECT_EQ(RowText(3), Padded(std::string(kShownPrompt) + "Ann Lee"));
  EXPECT_EQ(text_.row(), 4);
  EXPECT_EQ(text_.column(), 1);
  EXPECT_EQ(input_.line(), "Ann Lee");
}

TEST_F(LineInputTest, BackspaceAndLeftEraseBackAcrossTheWrap) {
  const NamedKey keys[] = {{"Backspace", kBackspace}, {"Left", kLeft}};
  for (const auto& [label, erase] : keys) {
    SCOPED_TRACE(label);
    Start();
    // Twenty characters fill row 3 from column 21; the 21st wraps to row 4.
    Type("ABCDEFGHIJKLMNOPQRSTU");
    ExpectBlockAt(4, 2);

    // The first erase removes the U on row 4; the second removes the T in column 40 of row 3, so
    // the cursor has to go back over the wrap.
    EXPECT_FALSE(input_.Take(erase));
    ExpectBlockAt(4, 1);
    EXPECT_FALSE(input_.Take(erase));
    ExpectBlockAt(3, 40);
    EXPECT_EQ(input_.line(), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(RowText(3).substr(0, 39), std::string(kShownPrompt) + "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(RowText(4), Padded(""));
  }
}

TEST_F(LineInputTest, EscapeErasesEverythingBackToWhereTypingBegan) {
  // Twenty of the 45 characters fill row 3 and 25 go on row 4, so Esc has to clear both rows.
  Type(std::string(45, 'e'));
  ASSERT_FALSE(input_.Take(kEscape));
  EXPECT_EQ(input_.line(), "");
  EXPECT_EQ(RowText(3).substr(0, 20), kShownPrompt);
  // Position 21 is column 22; column 21 is left out because the block stands there.
  EXPECT_EQ(RowText(3).substr(21), std::string(19, ' '));
  EXPECT_EQ(RowText(4), Padded(""));
  ExpectBlockAt(3, 21);

  Type("Bo");
  EXPECT_EQ(input_.line(), "Bo");
  EXPECT_EQ(RowText(3).substr(0, 22), std::string(kShownPrompt) + "Bo");
}

TEST_F(LineInputTest, ErasingAnEmptyLineDoesNothing) {
  const NamedKey keys[] = {{"Backspace", kBackspace}, {"Left", kLeft}, {"Esc", kEscape}};
  for (const auto& [label, key] : keys) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(input_.Take(key));
    EXPECT_EQ(input_.line(), "");
    EXPECT_EQ(RowText(3).substr(0, 20), kShownPrompt);
    ExpectBlockAt(3, 21);
  }
}

TEST_F(LineInputTest, KeysBeyond255CharactersAreIgnoredButErasingStillWorks) {
  Type(std::string(300, 'x'));
  EXPECT_EQ(input_.line(), std::string(255, 'x'));
  // 20 prompt and 255 typed characters end on row 9, column 35.
  EXPECT_EQ(RowText(9).substr(0, 35), std::string(35, 'x'));
  // 275 cells are six full rows, 3 to 8, and 35 more on row 9, so the cursor waits in column 36.
  ExpectBlockAt(9, 36);

  EXPECT_FALSE(input_.Take(kBackspace));
  ExpectBlockAt(9, 35);
  // One place is free again: the y takes it and the z is ignored.
  Type("yz");
  EXPECT_EQ(input_.line(), std::string(254, 'x') + "y");
  EXPECT_EQ(RowText(9).substr(0, 35), std::string(34, 'x') + "y");
  ExpectBlockAt(9, 36);
}

TEST_F(LineInputTest, KeysWithoutACharacterAppendCodeZero) {
  struct Case {
    const char* label;
    char scan;
  };
  // Only the second byte differs between these keys, and it must not reach the line. 134 is above
  // the range of a signed char, hence the cast.
  const Case keys[] = {{"Right", 77},  {"Up", 72}, {"Home", 71},
                       {"Delete", 83}, {"F1", 59}, {"F12", static_cast<char>(134)},
                       {"Alt+Q", 16}};
  for (const Case& k : keys) {
    SCOPED_TRACE(k.label);
    Start();
    const char key[] = {'\0', k.scan};
    EXPECT_FALSE(input_.Take(std::string_view(key, 2)));
    EXPECT_EQ(input_.line(), std::string(1, '\0'));
    EXPECT_TRUE(text_cells::CellShows(pixels_, 3, 21, 0));
    ExpectBlockAt(3, 22);
  }
}

TEST_F(LineInputTest, ControlCharactersAreStoredAndActAsTextOutputDoes) {
  struct Case {
    const char* label;
    char key;
    int row;
    int column;
  };
  // The A moves the cursor to column 22, from where Tab goes on to column 25.
  const Case keys[] = {
      {"Tab", '\t', 3, 25},
      {"Ctrl+J: new line", '\n', 4, 1},
      {"Ctrl+K: home", '\v', 1, 1},
  };
  for (const Case& k : keys) {
    SCOPED_TRACE(k.label);
    Start();
    Type("A");
    Type(std::string_view(&k.key, 1));
    EXPECT_EQ(input_.line(), std::string("A") + k.key);
    ExpectBlockAt(k.row, k.column);
  }
}

}  // namespace
