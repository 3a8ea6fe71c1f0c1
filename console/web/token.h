#pragma once

#include <optional>
#include <string>
#include <string_view>

// The secret a browser shows to use a lesson server that others can reach.
namespace console::web {

// 128 bits from the system's random source, as 32 hex digits; null if that
// source cannot be read.
std::optional<std::string> NewToken();

// Compares in a time that does not depend on where the two first differ.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace console::web
