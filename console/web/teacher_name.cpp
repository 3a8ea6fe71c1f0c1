#include "console/web/teacher_name.h"

namespace console::web {

// The server does not take the runs' records in yet: no run is named.
std::optional<std::string> NameOf(const Run&) {
  return std::nullopt;
}

}  // namespace console::web
