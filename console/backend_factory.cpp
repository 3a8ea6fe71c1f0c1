#include "console/backend.h"

namespace console {

std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string& why) {
  switch (kind) {
    case BackendKind::Headless: return MakeHeadlessBackend();
    case BackendKind::Terminal: return MakeTerminalBackend(why);
    case BackendKind::Window: return MakeWindowBackend(why);
    case BackendKind::Default: break;
  }
  std::string windowWhy, terminalWhy;
  if (auto window = MakeWindowBackend(windowWhy)) return window;
  if (auto terminal = MakeTerminalBackend(terminalWhy)) return terminal;
  return MakeNoDisplayBackend();
}

}  // namespace console
