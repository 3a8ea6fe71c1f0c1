#include <cstdint>
#include <string>

#include "launcher/steps.h"
#include "services/screen.h"

namespace launcher {
namespace {

// What the run keeps from one step to the next; nothing else survives a step.
struct RunVariables {
  std::string choice;
  std::string studentName;
  std::int16_t topicIndex = 0;
  std::string topicName;
};

}  // namespace

void RunLauncher() {
  RunVariables run;
  services::SetGraphicsMode();
  services::ClearScreen();
  ShowTitleScreen();
  ShowIntroPages();
  SelectLesson(run.choice);
  HandOverOnInspectionKey(run.choice);
  EchoChoice(run.choice);
  EndOnFinish(run.choice);
  run.studentName.clear();
  EnterStudentName(run.studentName);
  WriteLessonRecord(run.choice, run.studentName, run.topicIndex, run.topicName);
  LaunchModule(run.choice);
}

}  // namespace launcher
