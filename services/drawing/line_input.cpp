#include "services/drawing/line_input.h"

#include <string>

#include "console_link/pc_keys.h"

namespace services::drawing {
namespace {

constexpr char kEnter = console_link::kEnterCode;
constexpr char kBackspace = console_link::kBackspaceCode;
constexpr char kEscape = console_link::kEscCode;
constexpr char kLeftScan = static_cast<char>(console_link::Scan::Left);
constexpr int kLastColumn = 40;

bool IsErase(std::string_view key) {
  if (key.size() == 1) return key[0] == kBackspace;
  return key.size() == 2 && key[0] == '\0' && key[1] == kLeftScan;
}

}  // namespace

void LineInput::Begin(std::string_view prompt) {
  line_.clear();
  text_.Print(std::string(prompt) + "? ");
  text_.InvertCell();
}

bool LineInput::Take(std::string_view key) {
  if (key.empty()) return false;
  text_.InvertCell();
  if (key.size() == 1 && key[0] == kEnter) {
    text_.EndOfLine();
    return true;
  }
  if (IsErase(key)) {
    EraseLast();
  } else if (key.size() == 1 && key[0] == kEscape) {
    while (!line_.empty()) EraseLast();
  } else if (line_.size() < kMaxLength) {
    // A key without a character of its own stands for code 0.
    const char character = key.size() == 1 ? key[0] : '\0';
    line_ += character;
    text_.Print(std::string_view(&character, 1));
  }
  text_.InvertCell();
  return false;
}

// Steps back one cell, across the wrap to the end of the row above when at
// column 1 (the top-left cell has nothing before it), and blanks it.
void LineInput::EraseLast() {
  if (line_.empty()) return;
  line_.pop_back();
  if (text_.column() > 1) {
    text_.SetPosition(text_.row(), text_.column() - 1);
  } else {
    text_.SetPosition(text_.row() - 1, kLastColumn);
  }
  text_.PaintCell(' ');
}

}  // namespace services::drawing
