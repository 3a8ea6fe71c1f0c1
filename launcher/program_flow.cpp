#include "launcher/launcher.h"
#include "services/screen.h"

namespace launcher {

std::string choice;
std::string studentName;
std::int16_t topicIndex = 0;
std::string topicName;

void RunLauncher() {
  services::screen::SetGraphicsMode();
  services::screen::ClearScreen();
  ShowTitleScreen();
  ShowIntroPages();
  SelectLesson();
  HandOverOnInspectionKey();
  EchoChoice();
  EndOnFinish();
  studentName.clear();
  EnterStudentName();
  WriteLessonRecord();
  LaunchLessonModule();
}

}  // namespace launcher
