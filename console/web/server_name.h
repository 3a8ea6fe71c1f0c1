#pragma once

namespace console::web {

// What the answers' Server header says: no library, no version.
inline constexpr const char* kServerName = "lessons";

}  // namespace console::web
