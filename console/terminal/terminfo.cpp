#include "console/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace console::terminal {

CursorAddressing CursorAddressingOf(const std::string& term) {
  if (term == "dumb") return CursorAddressing::No;
  if (term.empty()) return CursorAddressing::Unknown;
  int found = 0;
  // The descriptor only tells the library where to look up the size: none of it is used.
  if (::setupterm(term.c_str(), STDOUT_FILENO, &found) != OK || found != 1)
    return CursorAddressing::Unknown;
  char* address = ::tigetstr(const_cast<char*>("cup"));
  bool places = address != nullptr && address != reinterpret_cast<char*>(-1);
  ::del_curterm(cur_term);
  return places ? CursorAddressing::Yes : CursorAddressing::No;
}

}  // namespace console::terminal
