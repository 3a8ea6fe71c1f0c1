#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console::common {

// `text` in lines of at most `width` characters, broken at spaces; a word
// longer than a line is cut.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width);

}  // namespace console::common
