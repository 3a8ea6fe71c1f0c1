#pragma once

#include <string>

namespace services::numbers {

// A number as written to a file: "0", or 16 significant digits without trailing
// zeros, no digit before the point below 1, exponent form ("5.492549321979919E-002")
// below 0.1; a leading "-" for negative values.
std::string NumberDigits(double value);

// A number as printed: a sign position (" " or "-"), the digits, one trailing space.
std::string NumberText(double value);

}  // namespace services::numbers
