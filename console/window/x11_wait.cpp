#include "console/window/x11_wait.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <vector>

namespace console::window {

std::optional<X11Wait> X11Wait::Of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Wait(info.info.x11.display);
}

void X11Wait::Until(std::span<const int> fds, host::Moment deadline) const {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  polled.push_back({ConnectionNumber(display_), POLLIN, 0});
  // Drawing reads the replies it waits for, and the events that came before
  // them into Xlib's queue, where the connection no longer shows them.
  if (::XEventsQueued(display_, QueuedAfterFlush) > 0) deadline = std::chrono::steady_clock::now();
  host::PollUntil(polled, deadline);
}

}  // namespace console::window
