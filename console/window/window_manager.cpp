/*
 * Asks the X server whether the root window carries the property a window manager sets there; a
 * window that is not on X, or that SDL cannot describe, counts as managed.
 */
#include "console/window/window_manager.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace console::window {

// A running window manager names its check window on the root window.
bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* display = info.info.x11.display;
  // True means the atom is only looked up, not created: None shows that no client has set the
  // property.
  Atom check = ::XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = ::XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
               count == 1;
  if (data != nullptr) ::XFree(data);
  return found;
}

}  // namespace console::window
