#pragma once

#include <string_view>

#include "console/host/backend.h"
#include "console/terminal/probe.h"

namespace console::terminal {

// The command that started the console when the student started the lessons.
inline constexpr std::string_view kLessonsCommand = "lessons";

// The screen in this terminal, in that form, where there is one that can show
// it. A failure suggests what to do in the words of `command`, the command the
// user started.
host::BackendResult MakeTerminalBackend(FormChoice form = FormChoice::Auto,
                                        std::string_view command = "console");

}  // namespace console::terminal
