/*
 * Shows the menu, polls the keyboard until a key normalises to an accepted choice, and then acts
 * on it. Choices "@" and "G" are dealt with before the name entry; "A" to "F" pass on to it and to
 * the lesson record.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "launcher/decisions.h"
#include "launcher/steps.h"
#include "services/screen.h"
#include "services/system.h"

namespace launcher {
namespace {

constexpr std::array<std::string_view, 11> kMenuLines{
    "Please select by letter from:",
    "",
    "    A. Body Fluids",
    "    B. Osmosis and Osmotic Pressure",
    "    C. Capillaries",
    "    D. Composition",
    "    E. Movement between Compartments",
    "    F. MCQ",
    "    G. Finish",
    "",
    "Your choice? (A-G)",
};

// Keys above this one are shifted down by kCaseShift, once.
constexpr std::string_view kLastUnshiftedKey = "Z";
// The accepted choices run from the first up to, not including, the limit.
constexpr std::string_view kFirstChoice = "@";
constexpr std::string_view kChoiceLimit = "H";

constexpr std::string_view kInspectionChoice = "@";
constexpr std::string_view kFinishChoice = "G";

unsigned char Code(char character) {
  return static_cast<unsigned char>(character);
}

void ShowMenu() {
  services::ClearScreen();
  for (const std::string_view line : kMenuLines) {
    services::PrintLine(line);
  }
}

// Each polled key is normalised once and replaces the previous one.
void ReadChoice(std::string& choice) {
  // An empty choice, as when no key is waiting, sorts before "@" and keeps the loop polling; a
  // choice already accepted on entry would skip the keyboard altogether.
  while (!IsMenuChoice(choice)) {
    choice = services::PollKey();
    choice = NormaliseMenuKey(choice);
  }
}

}  // namespace

bool ComesBefore(std::string_view left, std::string_view right) {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return Code(a) < Code(b); });
}

std::string NormaliseMenuKey(std::string key) {
  if (ComesBefore(kLastUnshiftedKey, key)) {
    // A key that sorts after "Z" cannot be empty, so key[0] exists. "b" (98) becomes "B" (66) and
    // "`" (96) becomes "@" (64); further characters are dropped.
    return std::string(1, static_cast<char>(Code(key[0]) - kCaseShift));
  }
  return key;
}

bool IsMenuChoice(std::string_view key) {
  return !ComesBefore(key, kFirstChoice) && ComesBefore(key, kChoiceLimit);
}

void SelectLesson(std::string& choice) {
  ShowMenu();
  DrainKeyboard();
  ReadChoice(choice);
}

void HandOverOnInspectionKey(std::string_view choice) {
  if (choice == kInspectionChoice) {
    LaunchModule(choice);
  }
}

void EchoChoice(std::string_view choice) {
  services::PrintLine(choice);
}

void EndOnFinish(std::string_view choice) {
  // Ending here keeps "G" from reaching WriteLessonRecord, where its code 71 would give lesson 7,
  // which has no topic.
  if (choice == kFinishChoice) {
    services::EndProgram();
  }
}

}  // namespace launcher
