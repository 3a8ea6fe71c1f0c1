#include <string_view>

#include "launcher/steps.h"
#include "services/screen.h"

namespace launcher {
namespace {

using services::Colour;
using services::Point;

// The box behind the prompt; the prompt's cells leave a rim of it showing.
struct Box {
  Point corner;
  Point opposite;
  Colour colour;
};
constexpr Box PromptBox{{220, 165}, {315, 178}, Colour::LightRed};
constexpr PlacedText kPrompt{22, 29, "Press S-Bar"};
constexpr std::string_view kSpaceBar = " ";

void ShowPrompt() {
  services::FilledBox(PromptBox.corner, PromptBox.opposite, PromptBox.colour);
  PrintPlaced(kPrompt);
}

// Extended keys are two characters long, so none of them equals the space.
void AwaitSpaceBar() {
  while (services::PollKey() != kSpaceBar) {
  }
}

}  // namespace

void DrainKeyboard() {
  while (!services::PollKey().empty()) {
  }
}

void WaitForSpaceBar() {
  DrainKeyboard();
  ShowPrompt();
  AwaitSpaceBar();
}

}  // namespace launcher
