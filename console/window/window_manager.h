#pragma once

#include <SDL2/SDL.h>

namespace console::window {

// Whether a window manager runs on the window's display. Only a window manager
// makes SDL's desktop full screen fill the screen; displays other than X always
// have one.
bool HasWindowManager(SDL_Window* window);

}  // namespace console::window
