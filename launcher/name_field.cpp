#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/decisions.h"

// The name taken from a typed line, and the name kept for the record.
namespace launcher {
namespace {

constexpr std::size_t kShortestName = 7;
constexpr std::size_t kLongestName = 25;

// Skipped before the name field: space, tab and line feed.
constexpr std::string_view kLeadingBlanks = " \t\n";
constexpr char kQuote = '"';
constexpr char kFieldEnd = ',';

// Small letters of code page 437 and their capitals, beyond a to z.
constexpr std::array<std::pair<unsigned char, unsigned char>, 7> kAccentedCapitals{{
    {132, 142},  // a umlaut
    {148, 153},  // o umlaut
    {129, 154},  // u umlaut
    {130, 144},  // e acute
    {164, 165},  // n tilde
    {134, 143},  // a ring
    {135, 128},  // c cedilla
}};

char UpperCaseOf(char character) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= 'a' && code <= 'z') {
    return static_cast<char>(code - kCaseShift);
  }
  for (const auto& [small, capital] : kAccentedCapitals) {
    if (code == small) {
      return static_cast<char>(capital);
    }
  }
  return character;
}

// The text up to the first `end`, or the whole text when there is none.
std::string_view TextBefore(std::string_view text, char end) {
  return text.substr(0, text.find(end));
}

}  // namespace

std::string NameField(std::string_view line) {
  const std::size_t start = line.find_first_not_of(kLeadingBlanks);
  if (start == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = line.substr(start);
  if (rest.front() == kQuote) {
    return std::string(TextBefore(rest.substr(1), kQuote));
  }
  return std::string(TextBefore(rest, kFieldEnd));
}

bool IsLongEnoughName(std::string_view name) {
  return name.size() >= kShortestName;
}

std::string KeptName(std::string name) {
  if (name.size() > kLongestName) {
    name.resize(kLongestName);
  }
  return UpperCase(std::move(name));
}

std::string UpperCase(std::string text) {
  std::ranges::transform(text, text.begin(), UpperCaseOf);
  return text;
}

}  // namespace launcher
