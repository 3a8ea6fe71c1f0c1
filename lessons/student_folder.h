#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console_link/module_files.h"
#include "console_link/system_error.h"
#include "lessons/shared_folder.h"

namespace lessons {

// The student's own lesson folder: lessons/ in $XDG_DATA_HOME, or in
// ~/.local/share where that is not set; none without an absolute home.
std::optional<std::filesystem::path> StudentFolder(const Environment& environment);

// What a refresh found missing in the shared folder.
struct Refreshed {
  // The student's folder, open, to start the lessons in.
  int folder = -1;
  // The module files the shared folder does not hold.
  std::vector<console_link::ModuleFile> missing;
  // The shared folder's entries named like a missing one in other case.
  std::vector<std::string> wrongCase;
  // The module files that could not be linked because an entry of the
  // student's folder is in the way, and why.
  struct InTheWay {
    console_link::ModuleFile module;
    console_link::SystemError error;
  };
  std::vector<InTheWay> inTheWay;
};

// Makes the student's folder where it is missing, readable by the student
// alone; an existing one must belong to the student, and is closed to others.
// A link to it must be the student's own, and it must not lie in a folder
// that another user owns and others may write. Links into it, under its fixed
// name, each module file that the shared folder holds; an entry in the way of
// one is reported and the others are linked. A link of a module file the
// shared folder no longer holds is removed; the lesson record and everything
// else stay. The error names what is missing or what failed.
console_link::Result<Refreshed, std::string> RefreshStudentFolder(
    const std::filesystem::path& student, const SharedFolder& shared);

// Links `launcher` into the student's open `folder` under the fixed name
// console_link::kLauncherLink, replacing what stood there, so that a program
// on the run-time started there can hand over to it.
console_link::Result<void> LinkLauncher(int folder, const std::filesystem::path& launcher);

}  // namespace lessons
