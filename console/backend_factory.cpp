/*
 * Settles which screen backend is made and who reports a failure. A kind asked for by name returns
 * its own result, error included, while the fallback chain prints the window's error itself and
 * moves on.
 */
#include "console/backend_factory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/terminal/terminal.h"
#include "console/window_loader.h"

namespace console {

host::BackendResult MakeBackend(BackendKind kind, terminal::FormChoice form,
                                std::string_view command) {
  if (kind == BackendKind::Terminal) return terminal::MakeTerminalBackend(form, command);
  if (kind == BackendKind::Window) return MakeWindowBackend();
  // Every kind not matched above lands here, Headless included.
  auto window = MakeWindowBackend();
  if (window) return window;
  // A window was wanted: say why there is none before showing the lessons elsewhere.
  if (HasGraphicalDisplay())
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, window.error().c_str());
  // Only standard output is tested, so redirecting it to a file leads to the error below.
  if (::isatty(STDOUT_FILENO)) return terminal::MakeTerminalBackend(form, command);
  const std::string_view instead =
      command == terminal::kLessonsCommand
          ? "start 'lessons' in a terminal, or from the desktop"
          : "try 'console --terminal' in a terminal, or 'console --headless'";
  return "there is no terminal and no graphical display to show the lessons on; " +
         std::string(instead);
}

}  // namespace console
