#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/screen.h"

// The lesson launcher: the steps of the program, the variables they share and
// the pure decisions behind the menu, the name entry and the topic lookup.
namespace launcher {

// The four variables of the run; every step reads and sets these.
extern std::string choice;
extern std::string studentName;
extern std::int16_t topicIndex;
extern std::string topicName;

// The whole run, from the graphics mode to the hand-over or the end.
void RunLauncher();

// The steps, in the order of the run.
void ShowTitleScreen();
void DrawFlaskLogo();
void ShowIntroPages();
void SelectLesson();
void HandOverOnInspectionKey();
void EchoChoice();
void EndOnFinish();
void EnterStudentName();
void WriteLessonRecord();
void LaunchInspectionModule();
void LaunchLessonModule();

// Throws away every key waiting, then shows the prompt and waits for the space bar.
void WaitForSpaceBar();
// Polls until no key is left waiting.
void DrainKeyboard();

// A text at a text position, printed there and followed by the end of the line.
struct PlacedText {
  int row;
  int column;
  std::string_view text;
};

inline void PrintPlaced(const PlacedText& placed) {
  services::screen::SetTextPosition(placed.row, placed.column);
  services::screen::PrintLine(placed.text);
}

// String order of the run: unsigned character codes, byte by byte, and on a
// common beginning the shorter string first.
bool ComesBefore(std::string_view left, std::string_view right);

// The menu's one mapping of a polled key: a key above "Z" becomes the
// character whose code is 32 less than that of its first character.
std::string NormaliseMenuKey(std::string key);
// Whether a normalised key ends the menu: from "@" up to, not including, "H".
bool IsMenuChoice(std::string_view key);

// The name taken from a typed line: a quoted text, or the text up to the first comma.
std::string NameField(std::string_view line);
// Whether a name field is long enough to end the name request.
bool IsLongEnoughName(std::string_view name);
// The name as kept for the record: cut to its longest length, then upper-cased.
std::string KeptName(std::string name);
// Letters a to z and the seven small accented letters that have capitals.
std::string UpperCase(std::string text);

// The topic word of a lesson number, 1 to 6 for lessons A to F.
std::string_view LookUpTopic(int lessonNumber);

}  // namespace launcher
