/*
 * Shows two fixed pages of text, each on a cleared screen. A page prints its first paragraph,
 * pauses, prints the second below it, pauses again and then holds until the space bar is pressed.
 * WaitForSpaceBar discards waiting keys first, so a key pressed during a pause does not skip the
 * page.
 */
#include <array>
#include <span>
#include <string_view>

#include "launcher/steps.h"
#include "services/screen.h"

namespace launcher {
namespace {

// Lines printed one below the other, from a text position on.
struct Paragraph {
  int row;
  int column;
  // A view, not a copy: the line arrays must outlive the paragraph, which the constants at
  // namespace level do.
  std::span<const std::string_view> lines;
};

constexpr PlacedText kSeriesName{2, 10, "Korvalindemaxion"};
// Same column and same 16 characters as the name, so the rule spans it exactly.
constexpr PlacedText kSeriesNameUnderline{3, 10, "================"};

constexpr std::array<std::string_view, 7> kPurposeLines{
    "The purpose of this series of",       "programs is to provide medical",
    "students, nurses, and physiology",    "students with an outline of the ",
    "elements of the distribution, ",      "measurement, composition and function",
    "of the body water and electrolytes.",
};
constexpr Paragraph kPurpose{5, 1, kPurposeLines};
constexpr double kPurposePause = 3.25;

constexpr std::array<std::string_view, 6> kImportanceLines{
    "It is a subject of great practical", "importance, particularly should the",
    "physician be faced with acute life", "threatening situations, caused when",
    "electrolyte balance is severely",    "disturbed.",
};
// The seven lines of kPurpose fill rows 5 to 11, so starting at 13 leaves row 12 blank;
// lengthening that paragraph means moving this row too.
constexpr Paragraph kImportance{13, 1, kImportanceLines};
constexpr double kImportancePause = 1.55;

constexpr std::array<std::string_view, 7> kNeglectLines{
    "The subject tends to be relegated to",
    "a few lectures in the curriculum and",
    "often does not get the emphasis it",
    "deserves. Consequently its importance",
    "is not realised until the student is",
    "faced with the reality of emergency",
    "medicine.",
};
constexpr Paragraph kNeglect{2, 1, kNeglectLines};
constexpr double kNeglectPause = 3.25;

constexpr std::array<std::string_view, 7> kPackageLines{
    "This package of programs allows",
    "the student to cover the principles",
    "at his/her own speed, to repeat parts",
    "if so required and to test",
    "understanding and knowledge",
    "acquisition by means of a multi-",
    "choice questionnaire.",
};
// Seven lines from row 12 end at row 18, above the prompt text on row 22.
constexpr Paragraph kPackage{12, 1, kPackageLines};
constexpr double kPackagePause = 1.0;

void PrintParagraph(const Paragraph& paragraph) {
  // Only the first line is positioned; each later one starts where the line end of PrintLine
  // leaves the cursor.
  services::SetTextPosition(paragraph.row, paragraph.column);
  for (const std::string_view line : paragraph.lines) {
    services::PrintLine(line);
  }
}

void ShowFirstPage() {
  services::ClearScreen();
  PrintPlaced(kSeriesName);
  PrintPlaced(kSeriesNameUnderline);
  PrintParagraph(kPurpose);
  services::Pause(kPurposePause);
  PrintParagraph(kImportance);
  services::Pause(kImportancePause);
  WaitForSpaceBar();
}

void ShowSecondPage() {
  services::ClearScreen();
  PrintParagraph(kNeglect);
  services::Pause(kNeglectPause);
  PrintParagraph(kPackage);
  services::Pause(kPackagePause);
  WaitForSpaceBar();
}

}  // namespace

void ShowIntroPages() {
  ShowFirstPage();
  ShowSecondPage();
}

}  // namespace launcher
