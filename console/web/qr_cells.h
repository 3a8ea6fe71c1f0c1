#pragma once

#include <string>
#include <string_view>

// A QR code in a terminal's text cells, so that a phone can scan a URL off a
// projected terminal: two rows of modules to a line of half blocks, light
// on dark in colours of its own whatever the terminal's, with the quiet zone
// round it.
namespace console::web {

// The lines of the code for `text`, each ended by a new line; empty where
// it is too long for a QR code.
std::string QrCells(std::string_view text);

}  // namespace console::web
