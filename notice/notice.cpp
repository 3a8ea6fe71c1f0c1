// Shows a failure of the lessons command on the lessons' own screen, for a
// start from the desktop, where no terminal shows what it writes to stderr.
// Ends at a key, with the lessons command's failure status.
#include <sstream>
#include <string>

#include "services/screen.h"
#include "services/system.h"

namespace {

// Short of the 40 columns, so that a full line never wraps by itself.
constexpr std::size_t kLineLength = 39;

// Breaks the text between words; a word longer than a line is broken by the screen.
void PrintWrapped(const std::string& text) {
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > kLineLength) {
      services::screen::PrintLine(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  services::screen::PrintLine(line);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kFailed = 1;
  services::system::StartProgram();
  services::screen::SetGraphicsMode();
  for (int text = 1; text < argc; ++text) PrintWrapped(argv[text]);
  services::screen::PrintLine("");
  services::screen::PrintLine("Press a key to close.");
  while (services::screen::PollKey().empty()) {
  }
  return kFailed;
}
