/*
 * Breaks text greedily into lines: each word joins the current line if it still fits with its
 * space, and otherwise starts a new one.
 */
#include "console/common/wrap.h"

namespace console::common {

std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  std::string line;
  while (!text.empty()) {
    auto space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // Any line before is already pushed here, so the pieces keep their order: at width 5, "ab
    // cdefghijk" gives "ab", "cdefg" and "hijk".
    for (; word.size() > width; word.remove_prefix(width))
      lines.emplace_back(word.substr(0, width));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace console::common
