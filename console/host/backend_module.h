#pragma once

#include "console/host/backend.h"

// The window backend is a module of its own, among the installation's parts,
// and loaded only when a window is wanted: runs without one never load SDL.
namespace console::host {

inline constexpr const char* kWindowModuleFile = "console-window.so";
inline constexpr const char* kWindowModuleEntry = "MakeWindowBackendInModule";

}  // namespace console::host

// The window backend, where a graphical display can be opened.
extern "C" console::host::BackendResult MakeWindowBackendInModule();
