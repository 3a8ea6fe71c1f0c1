#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console_link/system_error.h"

// Reading a small file a user names or a folder holds: a setting, a token, a
// script. It is opened without waiting, so that a pipe of that name with no
// writer cannot hold the program, and only a regular file no larger than the
// caller's cap is read.
namespace console_link {

// The whole of the regular file at `path`, or one line saying why not, such as
// "cannot read the token file t: it is a pipe (FIFO)"; `what` names the file
// for the reader ("the token file"), or is empty where the path says enough.
Result<std::string, Refusal> ReadSmallFile(const std::filesystem::path& path, std::size_t largest,
                                           std::string_view what);

// The same for a file that may be absent: none where nothing of that name is there.
Result<std::optional<std::string>, Refusal> ReadSmallFileIfThere(const std::filesystem::path& path,
                                                                 std::size_t largest,
                                                                 std::string_view what);

// "1 MiB", "64 KiB", "100 bytes": a cap as the messages say it.
std::string SizeText(std::size_t bytes);

}  // namespace console_link
