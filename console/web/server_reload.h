#pragma once

#include "console_link/system_error.h"

// A reload: the server runs the program file now installed in its place, in
// its own process, so that its runs stay its children. The listening socket
// goes over to it, named in an environment variable, so that no connection is
// refused; the runs' hosts, whose channels close, wait for it to take them back.
namespace console::web {

inline constexpr const char* kListenerVariable = "LESSONS_WEB_LISTENER";

// Runs the installed program again, with this one's arguments, handing it
// `listener`; returns only where it cannot.
console_link::Refusal RunAgain(int listener);

// Lets reloads in, once the server waits for them: the program run again
// starts with them held back.
void TakeReloads();

// The listening socket a reloading server handed over, or -1; the variable
// that names it is cleared, so that no run inherits it.
int InheritedListener();

}  // namespace console::web
