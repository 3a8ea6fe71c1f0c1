// Shows a failure of the lessons command on the lessons' own screen, for a
// start from the desktop, where no terminal shows what it writes to stderr.
// Ends at a key, with the lessons command's failure status. Given
// --then-launcher first, it shows a warning instead and at a key hands over to
// the launcher, linked in the current folder under its fixed name.
#include <sstream>
#include <string>
#include <string_view>

#include "console_link/install_paths.h"
#include "console_link/text_grid.h"
#include "services/screen.h"
#include "services/system.h"

int main(int argc, char** argv) {
  constexpr int kFailed = 1;
  services::StartProgram();
  services::SetGraphicsMode();
  int first = 1;
  const bool thenLauncher = argc > 1 && std::string_view(argv[1]) == "--then-launcher";
  if (thenLauncher) ++first;
  // The words of the arguments, each printed with its space: the screen starts
  // a text that does not fit on the rest of the row on a new row, so rows break
  // between words, and a blank cell follows the last word of each row.
  // The lessons command's one-line failures start in lower case with no full
  // stop, as on stderr; on the screen they read as a sentence.
  std::string text;
  for (int at = first; at < argc; ++at) text += std::string(at == first ? "" : " ") + argv[at];
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (!text.empty() && text.find_last_of(".!?") != text.size() - 1) text += '.';
  std::istringstream words(text);
  for (std::string word; words >> word;) services::Print(word + ' ');
  // On the bottom row, which does not scroll, however long the text is.
  services::SetTextPosition(console_link::kTextRows, 1);
  services::Print(thenLauncher ? "Press a key to go on to the lessons." : "Press a key to close.");
  while (services::PollKey().empty()) {
  }
  if (thenLauncher) services::HandOver(console_link::kLauncherLink);
  return kFailed;
}
