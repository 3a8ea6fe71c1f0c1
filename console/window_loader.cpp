/*
 * Loads the window backend from a shared module found relative to the program's own file, then
 * calls the module's entry function; a step that fails returns a sentence saying why instead of a
 * backend.
 */
#include "console/window_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "console/host/backend_module.h"
#include "console_link/install_paths.h"

namespace console {

bool HasGraphicalDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

host::BackendResult MakeWindowBackend() {
  if (!HasGraphicalDisplay())
    return std::string("no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  const std::filesystem::path module =
      (console_link::OwnFile().parent_path() / console_link::PartsFromPrograms() /
       console::host::kWindowModuleFile)
          .lexically_normal();
  std::error_code error;
  // With an error code passed, a path that cannot be examined counts as missing rather than
  // throwing.
  if (!std::filesystem::exists(module, error))
    return "no window: the window module " + module.string() + " is missing";
  // Never unloaded: the backend's code must outlive it.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::string("cannot load the window backend: ") + ::dlerror();
  // dlsym gives a bare address, so the type comes from the shared declaration; the module must
  // define the entry with that same signature.
  auto make = reinterpret_cast<decltype(&MakeWindowBackendInModule)>(
      ::dlsym(handle, console::host::kWindowModuleEntry));
  if (make == nullptr) return "the window backend is not in " + module.string();
  return make();
}

}  // namespace console
