#include "services/numbers/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace services::numbers {
namespace {

constexpr int kSignificantDigits = 16;
// Decimal exponents written in plain positional notation: 0.1 up to below 1e16.
constexpr int kLowestPlainExponent = -1;
constexpr int kHighestPlainExponent = kSignificantDigits - 1;

// A positive value rounded to 16 significant digits: d.ddd... times 10 to the
// exponent, with the digits' trailing zeros dropped.
struct Rounded {
  std::string digits;
  int exponent = 0;
};

Rounded Round(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, value);
  // "d.ddddddddddddddde+XX"
  const std::string text = buffer;
  const std::size_t e = text.find('e');
  Rounded rounded{text.substr(0, 1) + text.substr(2, e - 2), std::atoi(text.c_str() + e + 1)};
  rounded.digits.erase(rounded.digits.find_last_not_of('0') + 1);
  return rounded;
}

std::string Plain(const Rounded& r) {
  if (r.exponent < 0) return "." + r.digits;
  const auto integerDigits = static_cast<std::size_t>(r.exponent) + 1;
  if (r.digits.size() <= integerDigits) {
    return r.digits + std::string(integerDigits - r.digits.size(), '0');
  }
  return r.digits.substr(0, integerDigits) + "." + r.digits.substr(integerDigits);
}

// "5.492549321979919E-002"; a single digit stands without a point, as in the
// plain form: "5E-002".
std::string Exponent(const Rounded& r) {
  std::string text = r.digits.substr(0, 1);
  if (r.digits.size() > 1) text += "." + r.digits.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%03d", r.exponent < 0 ? '-' : '+',
                std::abs(r.exponent));
  return text + exponent;
}

}  // namespace

std::string NumberDigits(double value) {
  if (value == 0) return "0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "Inf";
  if (value < 0) return "-" + NumberDigits(-value);
  const Rounded rounded = Round(value);
  const bool plain =
      rounded.exponent >= kLowestPlainExponent && rounded.exponent <= kHighestPlainExponent;
  return plain ? Plain(rounded) : Exponent(rounded);
}

std::string NumberText(double value) {
  if (value < 0) return NumberDigits(value) + " ";
  return " " + NumberDigits(value) + " ";
}

}  // namespace services::numbers
