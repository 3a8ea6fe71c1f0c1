// The lessons command: makes or refreshes the student's own lesson folder,
// links the module files of the shared lesson folder into it, and starts the
// launcher there under the console.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_link/config_file.h"
#include "console_link/install_paths.h"
#include "lessons/failure_reason.h"
#include "lessons/options.h"
#include "lessons/shared_folder.h"
#include "lessons/student_folder.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

int Fail(const std::string& message, int status = kFailed) {
  std::fprintf(stderr, "lessons: %s\n", message.c_str());
  return status;
}

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Replaces the command by the console running `program` with `arguments`,
// after the console options given on the command line. Returns only on failure.
// The console runs under this command's name, so that what it suggests on a
// failure is in the words the student used.
void StartUnderConsole(const std::filesystem::path& console, const lessons::Options& options,
                       std::vector<std::string> program) {
  std::vector<char*> arguments{const_cast<char*>("lessons")};
  for (const std::string& option : options.consoleOptions)
    arguments.push_back(const_cast<char*>(option.c_str()));
  for (std::string& word : program) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  ::execv(console.c_str(), arguments.data());
}

// One line for the lessons that will not start, so a lab admin sees what to copy.
void WarnOfMissing(const lessons::SharedFolder& shared, const lessons::Refreshed& refreshed) {
  if (refreshed.missing.empty()) return;
  std::string names;
  for (const console_link::ModuleFile& module : refreshed.missing)
    names += (names.empty() ? "" : ", ") + std::string(module.name) + " (" + module.letter + ")";
  std::string line = "the shared lesson folder " + shared.folder.string() + " has no " + names +
                     ": those choices will report error 53";
  if (!refreshed.wrongCase.empty())
    line += "; it holds " + refreshed.wrongCase.front() + ", but module file names are upper case";
  std::fprintf(stderr, "lessons: %s\n", line.c_str());
}

// The same for the student, on the lessons' screen before the title: what
// will not start, why, and what to do.
std::string MissingNotice(const lessons::SharedFolder& shared,
                          const lessons::Refreshed& refreshed) {
  const std::size_t count = refreshed.missing.size();
  std::string names;
  for (std::size_t i = 0; i < count; ++i) {
    const console_link::ModuleFile& module = refreshed.missing[i];
    names += (i == 0           ? ""
              : i + 1 == count ? " and "
                               : ", ") +
             std::string(module.name) + " (" + module.letter + ")";
  }
  const bool one = count == 1;
  std::string text = "The shared lesson folder " + shared.folder.string() + " does not hold " +
                     names + (one ? ", so that choice" : ", so those choices") +
                     " of the menu will not start.";
  if (!refreshed.wrongCase.empty())
    text += " It holds " + refreshed.wrongCase.front() + ", but module file names are upper case.";
  return text + " Ask your teacher to put " + (one ? "it" : "them") +
         " there. The other choices start as usual.";
}

// One line for each module file an entry of the student's folder is in the way of.
void WarnOfInTheWay(const std::filesystem::path& student, const lessons::Refreshed& refreshed) {
  for (const lessons::Refreshed::InTheWay& item : refreshed.inTheWay)
    std::fprintf(stderr,
                 "lessons: %s in your lesson folder is in the way (%s): move it away for "
                 "choice %c to start\n",
                 (student / item.module.name).c_str(),
                 lessons::FailureReason(item.error, student / item.module.name).c_str(),
                 item.module.letter);
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = lessons::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) return Fail(parsed.error().Text() + "\nTry 'lessons --help'.", kBadUsage);
  const lessons::Options& options = *parsed;
  if (options.help) {
    std::fputs(lessons::kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("lessons " LESSONS_VERSION);
    return 0;
  }

  const std::filesystem::path programs = console_link::OwnFile().parent_path();
  const std::filesystem::path parts =
      (programs / console_link::PartsFromPrograms()).lexically_normal();
  const std::filesystem::path console = programs / "console";
  // Started from the desktop, nobody reads stderr: a failure is shown on the
  // lessons' screen as well.
  auto failure = [&](const std::string& message) {
    Fail(message);
    if (options.onScreen)
      StartUnderConsole(console, options, {(parts / "lessons-notice").string(), message});
    return kFailed;
  };

  const lessons::Environment environment{
      .shared = Variable("LESSONS_SHARED"),
      .home = Variable("HOME"),
      .configHome = Variable("XDG_CONFIG_HOME"),
      .configDirs = Variable("XDG_CONFIG_DIRS"),
      .dataHome = Variable("XDG_DATA_HOME"),
  };
  auto chosen = lessons::ChooseSharedFolder(options, environment, parts / "demo",
                                            console_link::ReadConfigFile);
  if (!chosen) return failure(chosen.error().Text());
  const lessons::SharedFolder& shared = *chosen;

  const auto student = lessons::StudentFolder(environment);
  if (!student)
    return failure("no lesson folder of your own: neither XDG_DATA_HOME nor HOME is set");
  auto refreshed = lessons::RefreshStudentFolder(*student, shared);
  if (!refreshed) return failure(refreshed.error());
  WarnOfMissing(shared, *refreshed);
  WarnOfInTheWay(*student, *refreshed);

  const std::filesystem::path launcher = parts / "launcher";
  if (::access(console.c_str(), X_OK) != 0 || ::access(launcher.c_str(), X_OK) != 0)
    return Fail("cannot start the lessons: " + console.string() + " or " + launcher.string() +
                " is missing");
  if (::fchdir(refreshed->folder) != 0)
    return failure("cannot enter " + student->string() + ": " +
                   lessons::FailureReason(console_link::SystemError::Last("fchdir"), *student));
  // The notice hands over to the launcher through a link in the student's
  // folder; where none can be laid out, the warning above must do.
  if (!refreshed->missing.empty()) {
    if (auto linked = lessons::LinkLauncher(refreshed->folder, launcher))
      StartUnderConsole(console, options,
                        {(parts / "lessons-notice").string(), "--then-launcher",
                         MissingNotice(shared, *refreshed)});
    else
      std::fprintf(stderr, "lessons: cannot link %s into your lesson folder: %s\n",
                   launcher.c_str(), lessons::FailureReason(linked.error(), *student).c_str());
  }
  StartUnderConsole(console, options, {launcher.string()});
  return Fail("cannot start " + console.string() + ": " +
              lessons::FailureReason(console_link::SystemError::Last("execv"), console));
}
