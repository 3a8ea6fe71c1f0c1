#pragma once

#include <string>

// Pictures for terminals that speak the graphics protocol with PNG payloads.
namespace console::terminal {

// Transmits a PNG and shows it at the cursor in place of the last picture with
// the same id, without moving the cursor and asking for no answer.
std::string KittyPicture(const std::string& png, int id);

// Removes every picture this program showed.
std::string KittyRemoveAll();

}  // namespace console::terminal
