#pragma once

#include <filesystem>
#include <string>

#include "console_link/system_error.h"

namespace lessons {

// Why a system call failed on `about`, in the words a student reads, such as
// "Permission denied". The call's own name goes to the system log only, with
// the path, for whoever looks after the machine.
std::string FailureReason(const console_link::SystemError& error,
                          const std::filesystem::path& about);

}  // namespace lessons
