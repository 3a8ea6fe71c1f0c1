#pragma once

#include <optional>
#include <string>

#include "console/terminal/image.h"

// Pictures for terminals that speak the graphics protocol with PNG payloads.
namespace console::terminal {

// The picture as a PNG with a four-colour palette; nothing when it cannot be made.
std::optional<std::string> EncodeIndexedPng(const IndexedImage& image);

// Transmits a PNG and shows it at the cursor in place of the last picture with
// the same id, without moving the cursor and asking for no answer.
std::string KittyPicture(const std::string& png, int id);

// Removes every picture this program showed.
std::string KittyRemoveAll();

}  // namespace console::terminal
