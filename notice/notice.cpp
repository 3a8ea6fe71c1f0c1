// Shows a failure of the lessons command on the lessons' own screen, for a
// start from the desktop, where no terminal shows what it writes to stderr.
// Ends at a key, with the lessons command's failure status.
#include <sstream>
#include <string>

#include "console_link/text_grid.h"
#include "services/screen.h"
#include "services/system.h"

int main(int argc, char** argv) {
  constexpr int kFailed = 1;
  services::StartProgram();
  services::SetGraphicsMode();
  // The words of the arguments, each printed with its space: the screen starts
  // a text that does not fit on the rest of the row on a new row, so rows break
  // between words, and a blank cell follows the last word of each row.
  for (int text = 1; text < argc; ++text) {
    std::istringstream words(argv[text]);
    for (std::string word; words >> word;) services::Print(word + ' ');
  }
  // On the bottom row, which does not scroll, however long the text is.
  services::SetTextPosition(console_link::kTextRows, 1);
  services::Print("Press a key to close.");
  while (services::PollKey().empty()) {
  }
  return kFailed;
}
