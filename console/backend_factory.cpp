#include "console/backend_factory.h"

#include <unistd.h>

#include <cstdio>

#include "console/headless/headless.h"
#include "console/terminal/terminal.h"
#include "console/window_loader.h"

namespace console {

std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string& why) {
  switch (kind) {
    case BackendKind::Headless:
      return MakeHeadlessBackend();
    case BackendKind::Terminal:
      return MakeTerminalBackend(why);
    case BackendKind::Window:
      return MakeWindowBackend(why);
    case BackendKind::Default:
      break;
  }
  if (auto window = MakeWindowBackend(why)) return window;
  // A window was wanted: say why there is none before showing the lessons elsewhere.
  if (HasGraphicalDisplay()) std::fprintf(stderr, "console: %s\n", why.c_str());
  if (::isatty(STDOUT_FILENO))
    if (auto terminal = MakeTerminalBackend(why)) return terminal;
  return MakeNoDisplayBackend();
}

}  // namespace console
