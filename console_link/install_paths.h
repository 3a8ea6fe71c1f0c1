#pragma once

#include <filesystem>
#include <string_view>

// The programs people start lie in one folder of an installation (bin), the
// parts they start in another (libexec/lessons), and the build tree is laid out
// the same way. Each program finds the others from its own file, so nothing
// depends on where the installation was built or where it was moved to.
namespace console_link {

// The running program's own file, links resolved; empty when the system
// cannot say.
std::filesystem::path OwnFile();

// The programs' folder from the parts' folder, and the other way round.
std::filesystem::path ProgramsFromParts();
std::filesystem::path PartsFromPrograms();

// The link to the installed launcher that the lessons command lays out in the
// student's lesson folder, for a program on the run-time to hand over to:
// a hand-over starts only files of the current folder.
inline constexpr std::string_view kLauncherLink = "launcher";

}  // namespace console_link
