/*
 * Asks for a name on a fresh screen until one is long enough, then keeps it shortened and in
 * capitals.
 */
#include <string>
#include <string_view>

#include "launcher/decisions.h"
#include "launcher/steps.h"
#include "services/screen.h"

namespace launcher {
namespace {

constexpr std::string_view kNameHeading = "Please enter at least 7 letters:";
constexpr std::string_view kBlankLine = "";
constexpr std::string_view kNamePrompt = "What is your name ";

void AskForName() {
  services::ClearScreen();
  services::PrintLine(kNameHeading);
  services::PrintLine(kBlankLine);
}

}  // namespace

void EnterStudentName(std::string& studentName) {
  while (!IsLongEnoughName(studentName)) {
    AskForName();
    // Typing "Abc, Defghi" yields only "Abc", three characters, so the question is asked again.
    studentName = NameField(services::InputLine(kNamePrompt));
  }
  studentName = KeptName(studentName);
}

}  // namespace launcher
