/*
 * Words an error as call and reason: "open: Permission denied".
 */
#include "link/system_error.h"

#include <cstring>

namespace console::link {

std::string SystemError::Text() const {
  return std::string(call) + ": " + std::strerror(number);
}

}  // namespace console::link
