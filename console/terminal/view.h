#pragma once

#include <memory>
#include <string>

#include "console/terminal/probe.h"
#include "console_link/protocol.h"

// The screen as one form of display draws it on the terminal.
namespace console::terminal {

class View {
 public:
  virtual ~View() = default;
  // The bytes that bring the terminal from what this view drew last to `pixels`.
  virtual std::string Draw(const console_link::Pixels& pixels) = 0;
  // The bytes that take this view's pictures off the terminal, where clearing
  // the screen would leave them.
  virtual std::string Remove() { return {}; }
};

// A view for a terminal of that size, cleared just before.
std::unique_ptr<View> MakeView(const Display& display, WindowSize size);

}  // namespace console::terminal
