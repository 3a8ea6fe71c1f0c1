#pragma once

#include <string>

// What the terminal description database says of a terminal type.
namespace console::terminal {

enum class CursorAddressing { Yes, No, Unknown };

// Whether a terminal of that TERM can place the cursor anywhere; Unknown where
// the database does not describe it.
CursorAddressing CursorAddressingOf(const std::string& term);

}  // namespace console::terminal
