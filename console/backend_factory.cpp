#include "console/backend_factory.h"

#include <unistd.h>

#include <cstdio>

#include "console/terminal/terminal.h"
#include "console/window_loader.h"

namespace console {

host::BackendResult MakeBackend(BackendKind kind, terminal::FormChoice form) {
  if (kind == BackendKind::Terminal) return console::MakeTerminalBackend(form);
  if (kind == BackendKind::Window) return MakeWindowBackend();
  auto window = MakeWindowBackend();
  if (window) return window;
  // A window was wanted: say why there is none before showing the lessons elsewhere.
  if (HasGraphicalDisplay()) std::fprintf(stderr, "console: %s\n", window.error().c_str());
  if (::isatty(STDOUT_FILENO)) return console::MakeTerminalBackend(form);
  return std::string(
      "there is no terminal and no graphical display to show the lessons on; "
      "try 'console --terminal' in a terminal, or 'console --headless'");
}

}  // namespace console
