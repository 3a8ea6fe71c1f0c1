#pragma once

#include <SDL2/SDL.h>

#include <optional>
#include <span>

#include "console/host/poll_until.h"

struct _XDisplay;

namespace console::window {

// The window's thread waits on SDL's X connection itself, together with the
// descriptors it watches. SDL's own wait is woken from other threads, and from
// inside itself as it takes an event, by an event sent to the window over a
// second X connection, which nothing orders against the first: one sent just
// before the window is destroyed may reach the server after it, and Xlib ends
// the process on that BadWindow error as SDL closes the connection. Without
// SDL's wait nothing is ever sent over that connection.
class X11Wait {
 public:
  // The wait on the window's X connection; none where the display is not X.
  static std::optional<X11Wait> Of(SDL_Window* window);

  // Sends what is drawn, then waits until an X event is in, one of `fds` is
  // readable or `deadline` has passed. Events Xlib has read already end it at once.
  void Until(std::span<const int> fds, host::Moment deadline) const;

 private:
  explicit X11Wait(_XDisplay* display) : display_(display) {}

  _XDisplay* display_;
};

}  // namespace console::window
