/*
 * Words a failed call for the student and logs its details.
 */
#include "lessons/failure_reason.h"

#include <syslog.h>

#include <cstring>

namespace lessons {

std::string FailureReason(const console_link::SystemError& error,
                          const std::filesystem::path& about) {
  // Copied at once, since a later strerror call may overwrite the text.
  const std::string reason = std::strerror(error.number);
  ::syslog(LOG_USER | LOG_WARNING, "%s %s: %s", error.call, about.c_str(), reason.c_str());
  return reason;
}

}  // namespace lessons
