/*
 * Joins the failed call's name to strerror's text for the saved errno.
 */
#include "console_link/system_error.h"

#include <cstring>

namespace console_link {

std::string SystemError::Text() const {
  return std::string(call) + ": " + std::strerror(number);
}

}  // namespace console_link
