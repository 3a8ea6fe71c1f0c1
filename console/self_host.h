#pragma once

namespace console {

// For a program started without a console: forks, and hosts the program in
// the parent with the default backend. Returns only in the child.
void HostThisProgram();

}  // namespace console
