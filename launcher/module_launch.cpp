#include <string_view>

#include "console_link/module_files.h"
#include "launcher/steps.h"
#include "services/system.h"

namespace launcher {

// The hand-over replaces the program, so the first match is the last thing it does.
void LaunchModule(std::string_view choice) {
  for (const console_link::ModuleFile& module : console_link::kModuleFiles) {
    if (choice == std::string_view(&module.letter, 1)) {
      services::HandOver(module.name);
    }
  }
}

}  // namespace launcher
