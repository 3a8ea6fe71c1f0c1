#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/screen.h"

// The steps of the lesson launcher. Each takes the run variables it reads and
// those it sets; `RunLauncher` owns them.
namespace launcher {

// The whole run, from the graphics mode to the hand-over or the end.
void RunLauncher();

// The steps, in the order of the run.
void ShowTitleScreen();
void DrawFlaskLogo();
void ShowIntroPages();
void SelectLesson(std::string& choice);
void HandOverOnInspectionKey(std::string_view choice);
void EchoChoice(std::string_view choice);
void EndOnFinish(std::string_view choice);
void EnterStudentName(std::string& studentName);
void WriteLessonRecord(std::string_view choice, std::string_view studentName,
                       std::int16_t& topicIndex, std::string& topicName);
// Hands over to the module file of the choice's letter; any other choice does nothing.
void LaunchModule(std::string_view choice);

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
  services::SetTextPosition(placed.row, placed.column);
  services::PrintLine(placed.text);
}

}  // namespace launcher
