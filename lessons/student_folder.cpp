#include "lessons/student_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console_link/install_paths.h"
#include "lessons/failure_reason.h"

namespace lessons {
namespace {

constexpr const char* kFolderName = "lessons";

using console_link::kModuleFiles;
using console_link::ModuleFile;
using console_link::Result;
using console_link::SystemError;

std::string Failure(const std::string& what, const std::filesystem::path& path,
                    const SystemError& error) {
  return what + " " + path.string() + ": " + FailureReason(error, path);
}

// What the student can do about a folder of their own that they may not use.
std::string RightsAdvice(const std::filesystem::path& student) {
  return "; give yourself the rights to it with 'chmod 700 " + student.string() +
         "', or remove it to have it made again";
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

// Replaces the entry `name` in `folder` by a link to `target` in one rename,
// so a student never sees a half-made entry and no existing link is followed.
// The temporary name is this process's own, so runs started together never
// take each other's.
Result<void> Link(int folder, const std::filesystem::path& target, std::string_view name) {
  const std::string temporary = "." + std::string(name) + "." + std::to_string(::getpid()) + ".new";
  ::unlinkat(folder, temporary.c_str(), 0);
  if (::symlinkat(target.c_str(), folder, temporary.c_str()) != 0)
    return SystemError::Last("symlinkat");
  if (::renameat(folder, temporary.c_str(), folder, std::string(name).c_str()) == 0) return {};
  const SystemError error = SystemError::Last("renameat");
  ::unlinkat(folder, temporary.c_str(), 0);
  return error;
}

std::vector<std::string> NamedInOtherCase(const std::filesystem::path& shared,
                                          const std::vector<ModuleFile>& missing) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(shared, error)) {
    const std::string name = entry.path().filename().string();
    for (const ModuleFile& module : missing)
      if (Upper(name) == module.name) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A failure that no entry of the folder causes: the folder itself may not be written.
bool FolderUnwritable(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Opens the student's folder after checking that it is the student's own, and
// closes it to everybody else.
Result<int, std::string> OpenOwnFolder(const std::filesystem::path& student) {
  const uid_t self = ::geteuid();
  struct stat entry {};
  // Another user could swap the folder there for one of their own: in a folder
  // that is theirs, or in one anyone may write without the sticky bit.
  const bool parentRead = ::stat(student.parent_path().c_str(), &entry) == 0;
  if (parentRead && entry.st_uid != self && entry.st_uid != 0 &&
      (entry.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "your lesson folder " + student.string() +
           " lies in a folder that another user owns and others may write; set XDG_DATA_HOME "
           "to a folder of your own";
  if (parentRead && (entry.st_mode & S_IWOTH) != 0 && (entry.st_mode & S_ISVTX) == 0)
    return "your lesson folder " + student.string() +
           " lies in a folder that anyone may write and that has no sticky bit; set "
           "XDG_DATA_HOME to a folder of your own";
  if (::lstat(student.c_str(), &entry) != 0)
    return Failure("cannot open your lesson folder", student, SystemError::Last("lstat"));
  if (S_ISLNK(entry.st_mode) && entry.st_uid != self)
    return "your lesson folder " + student.string() +
           " is a link made by another user; remove it and start the lessons again";
  const int folder = ::open(student.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    const SystemError error = SystemError::Last("open");
    return Failure("cannot open your lesson folder", student, error) +
           (error.number == EACCES ? RightsAdvice(student) : "");
  }
  if (::fstat(folder, &entry) != 0 || entry.st_uid != self) {
    ::close(folder);
    return "your lesson folder " + student.string() +
           " belongs to another user; remove it or set XDG_DATA_HOME to a folder of your own";
  }
  constexpr mode_t kOthers = S_IRWXG | S_IRWXO;
  if ((entry.st_mode & kOthers) != 0 && ::fchmod(folder, entry.st_mode & S_IRWXU) != 0) {
    const SystemError error = SystemError::Last("fchmod");
    ::close(folder);
    return Failure("cannot make private your lesson folder", student, error);
  }
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> StudentFolder(const Environment& environment) {
  auto absolute = [](const std::optional<std::string>& folder) {
    return folder && !folder->empty() && folder->front() == '/';
  };
  if (absolute(environment.dataHome))
    return std::filesystem::path(*environment.dataHome) / kFolderName;
  if (absolute(environment.home))
    return std::filesystem::path(*environment.home) / ".local" / "share" / kFolderName;
  return std::nullopt;
}

console_link::Result<Refreshed, std::string> RefreshStudentFolder(
    const std::filesystem::path& student, const SharedFolder& shared) {
  std::error_code error;
  if (!std::filesystem::is_directory(shared.folder, error))
    return "the shared lesson folder " + shared.folder.string() + " (from " + shared.chosenBy +
           ") is not there";
  Refreshed refreshed;
  for (const ModuleFile& module : kModuleFiles)
    if (!std::filesystem::exists(shared.folder / module.name, error))
      refreshed.missing.push_back(module);
  if (refreshed.missing.size() == kModuleFiles.size()) {
    std::string message = "the shared lesson folder " + shared.folder.string() + " (from " +
                          shared.chosenBy + ") holds none of the module files";
    for (const ModuleFile& module : kModuleFiles) message += " " + std::string(module.name);
    const auto others = NamedInOtherCase(shared.folder, refreshed.missing);
    if (!others.empty())
      message += "; it holds " + others.front() + ", but module file names are upper case";
    return message;
  }
  refreshed.wrongCase = NamedInOtherCase(shared.folder, refreshed.missing);

  std::filesystem::create_directories(student.parent_path(), error);
  if (::mkdir(student.c_str(), 0700) != 0 && errno != EEXIST)
    return Failure("cannot make your lesson folder", student, SystemError::Last("mkdir"));
  auto opened = OpenOwnFolder(student);
  if (!opened) return opened.error();
  refreshed.folder = *opened;
  // A module missing from the shared folder is linked too: choosing it then
  // says where it is missing from, and it starts once the folder holds it.
  for (const ModuleFile& module : kModuleFiles) {
    if (auto linked = Link(refreshed.folder, shared.folder / module.name, module.name); !linked) {
      if (!FolderUnwritable(linked.error().number)) {
        refreshed.inTheWay.push_back({module, linked.error()});
        continue;
      }
      ::close(refreshed.folder);
      const std::string reason = FailureReason(linked.error(), student / module.name);
      if (linked.error().number == EROFS)
        return "your lesson folder " + student.string() + " cannot be written (" + reason +
               "); set XDG_DATA_HOME to a folder on a disk that can be written";
      return "your lesson folder " + student.string() + " cannot be written (" + reason + ")" +
             RightsAdvice(student);
    }
  }
  return refreshed;
}

Result<void> LinkLauncher(int folder, const std::filesystem::path& launcher) {
  return Link(folder, launcher, console_link::kLauncherLink);
}

}  // namespace lessons
