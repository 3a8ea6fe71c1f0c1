#pragma once

// Which screen the console shows the program on: the options choose it, and
// the backend factory makes it.
namespace console {

enum class BackendKind { Default, Headless, Terminal, Window };

}  // namespace console
