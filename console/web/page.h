#pragma once

#include <cstddef>

// The page, built into the console from page.html.
namespace console::web {

extern const unsigned char kPage[];
extern const std::size_t kPageSize;

}  // namespace console::web
