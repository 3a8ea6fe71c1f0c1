/*
 * Follows the lessons command from its settings to a ready student folder: config text is parsed,
 * the shared folder is chosen among its sources, and RefreshStudentFolder then links the module
 * files into folders made on disk. Success hands back an open folder descriptor, which the caller
 * has to close, and failure hands back the text shown to the student. Tests that need another user
 * or a mount run only as root, and do that part of their work in a child process.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "as_nobody.h"
#include "console_link/module_files.h"
#include "lessons/config_file.h"
#include "lessons/shared_folder.h"
#include "lessons/student_folder.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(LessonsConfig, ParsesTheSharedFolderLine) {
  struct Case {
    const char* label;
    const char* text;
    // No value with errorLine 0 means the text is valid but names no shared folder, which leaves
    // the choice to a weaker source.
    std::optional<std::string> shared;
    int errorLine;  // 0: no error
  } cases[] = {
      {"empty", "", std::nullopt, 0},
      {"comments and blanks", "# a class\n\n   \n", std::nullopt, 0},
      {"one line", "shared = /srv/lessons\n", "/srv/lessons", 0},
      {"no blanks, no newline", "shared=/srv/a b", "/srv/a b", 0},
      {"the last line wins", "shared = /a\nshared = /b\r\n", "/b", 0},
      {"beside the web server's settings", "web = 8080\nshared = /srv\nmax-runs = 4\n", "/srv", 0},
      {"relative", "\nshared = lessons\n", std::nullopt, 2},
      {"unknown key", "folder = /srv\n", std::nullopt, 1},
      {"no equals sign", "# x\nshared /srv\n", std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto parsed = lessons::ParseConfig(c.text);
    if (c.errorLine != 0) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().line, c.errorLine);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, c.shared);
    }
  }
}

// Sources are added from the weakest to the strongest and the earlier ones stay in place, so each
// check shows the new source beating all those before it.
TEST(LessonsSharedFolder, OptionThenVariableThenUserThenSystemConfigThenDemo) {
  std::map<fs::path, std::string> files;
  // Looks files up in the map instead of on disk. It holds the map by reference, so a file added
  // later is seen by the next look-up.
  auto read = [&](const fs::path& file) -> std::optional<std::string> {
    auto found = files.find(file);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  lessons::Options options;
  // The relative entry stands first in the list to show that it does not stop the search from
  // reaching /etc/lab. With no config home given, the user's file is looked for under .config in
  // the home folder.
  lessons::Environment environment{.home = "/home/anna", .configDirs = "relative:/etc/lab"};
  // Reads the result without checking it, so it fits only settings that must succeed; the failing
  // case below calls ChooseSharedFolder itself.
  auto chosen = [&] {
    auto result = lessons::ChooseSharedFolder(options, environment, "/demo", read);
    return result->folder.string();
  };
  EXPECT_EQ(chosen(), "/demo");
  environment.shared = "";
  EXPECT_EQ(chosen(), "/demo") << "LESSONS_SHARED set empty counts as not set";
  environment.shared.reset();
  files["/etc/lab/lessons/lessons.conf"] = "shared = /srv/system\n";
  EXPECT_EQ(chosen(), "/srv/system");
  files["/home/anna/.config/lessons/lessons.conf"] = "shared = /srv/user\n";
  EXPECT_EQ(chosen(), "/srv/user");
  environment.shared = "/srv/variable";
  EXPECT_EQ(chosen(), "/srv/variable");
  options.shared = "/srv/option";
  EXPECT_EQ(chosen(), "/srv/option");

  // Both stronger sources must go, or the user's file would not decide. The system file is still
  // valid, so the error also shows that a bad user file is not passed over for /srv/system.
  options.shared.reset();
  environment.shared.reset();
  files["/home/anna/.config/lessons/lessons.conf"] = "shared: /srv\n";
  auto bad = lessons::ChooseSharedFolder(options, environment, "/demo", read);
  ASSERT_FALSE(bad);
  // A position of 0 means the message starts with the file and the line number.
  EXPECT_EQ(bad.error().Text().find("/home/anna/.config/lessons/lessons.conf line 1"), 0u);
}

TEST(LessonsStudentFolder, FromTheDataHomeElseTheHome) {
  EXPECT_EQ(lessons::StudentFolder({.home = "/home/ben", .dataHome = "/data"}), "/data/lessons");
  for (const char* relative : {"data", "./data", "../data", ""})
    EXPECT_EQ(lessons::StudentFolder({.home = "/home/ben", .dataHome = relative}),
              "/home/ben/.local/share/lessons")
        << "a relative XDG_DATA_HOME is ignored: '" << relative << "'";
  // With neither a home nor a data home there is nothing to build the path from, so no folder is
  // given.
  EXPECT_EQ(lessons::StudentFolder({}), std::nullopt);
}

// A refresh links every module file to the shared folder, those it does not
// hold too, so that choosing one says where it is missing from, and keeps the
// record and the student's other files.
TEST(LessonsStudentFolder, RefreshLinksWhatTheSharedFolderHolds) {
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path student = temp.path() / "home" / "lessons";
  fs::create_directories(shared);
  fs::create_directories(student);
  // File names on Linux are case-sensitive, so prandel.kvx does not count as PRANDEL.KVX and is
  // reported under wrongCase instead.
  for (const char* name : {"ORVANDE.KVX", "TELSIR.KVX", "prandel.kvx"})
    std::ofstream(shared / name);
  // The student folder starts with three kinds of entry: a record that must survive, a plain file
  // that must give way to a link, and a link that already points to the right place although its
  // target does not exist.
  std::ofstream(student / "HAVRISK.DAT") << "record";
  std::ofstream(student / "ORVANDE.KVX") << "an old copy";
  fs::create_symlink(shared / "MABRUNE.KVX", student / "MABRUNE.KVX");

  auto result = lessons::RefreshStudentFolder(student, {shared, "--shared"});
  ASSERT_TRUE(result);
  lessons::Refreshed& refreshed = *result;
  ::close(refreshed.folder);
  // A new entry in kModuleFiles that is not created in the shared folder above raises this number.
  EXPECT_EQ(refreshed.missing.size(), 5u);
  EXPECT_EQ(refreshed.wrongCase, std::vector<std::string>{"prandel.kvx"});
  EXPECT_EQ(fs::read_symlink(student / "ORVANDE.KVX"), shared / "ORVANDE.KVX");
  EXPECT_EQ(fs::read_symlink(student / "TELSIR.KVX"), shared / "TELSIR.KVX");
  EXPECT_EQ(fs::read_symlink(student / "MABRUNE.KVX"), shared / "MABRUNE.KVX");
  EXPECT_EQ(fs::read_symlink(student / "PRANDEL.KVX"), shared / "PRANDEL.KVX");
  // exists follows the link and finds no target, while read_symlink above reads the link itself;
  // together they show a link that is there but leads nowhere.
  EXPECT_FALSE(fs::exists(student / "PRANDEL.KVX"));
  std::ifstream record(student / "HAVRISK.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(record), {}), "record");
  // One record and one link for each module; a work file left behind would make the count too
  // high.
  EXPECT_EQ(std::distance(fs::directory_iterator(student), fs::directory_iterator()),
            1 + static_cast<std::ptrdiff_t>(console_link::kModuleFiles.size()));
}

TEST(LessonsStudentFolder, NoModuleFileOrNoFolderIsAnError) {
  TempFolder temp;
  // The relative path lands in temp.path(), because TempFolder makes its folder the current
  // directory. Without that the first call would report a folder that is not there.
  fs::create_directories("empty");
  auto none = lessons::RefreshStudentFolder(temp.path() / "student", {temp.path() / "empty", "x"});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("holds none of the module files ORVANDE.KVX"), std::string::npos);
  auto gone = lessons::RefreshStudentFolder(temp.path() / "student", {temp.path() / "gone", "x"});
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("is not there"), std::string::npos);
  // Both refusals must come before the student folder is created, so a wrong shared folder leaves
  // no trace in the home.
  EXPECT_FALSE(fs::exists(temp.path() / "student"));
}

// Runs started together for one student all refresh the folder, and it ends whole.
TEST(LessonsStudentFolder, RunsStartedTogetherAllRefreshTheFolder) {
  constexpr int kRuns = 16;
  constexpr int kRounds = 4;
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path student = temp.path() / "lessons";
  fs::create_directories(shared);
  for (const console_link::ModuleFile& module : console_link::kModuleFiles)
    std::ofstream(shared / module.name);
  // The first round starts with no student folder, so the runs also compete to create it; later
  // rounds compete to replace links that exist.
  for (int round = 0; round < kRounds; ++round) {
    // The pipe is a starting gate: each child blocks in read until the last write end is closed,
    // and then all of them go at once.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> runs;
    for (int run = 0; run < kRuns; ++run) {
      const pid_t child = ::fork();
      // The child closes its own copy of the write end, since an open copy would keep the read
      // from ever ending. It leaves through _exit, so neither the destructors nor the test
      // framework copied from the parent run in it, and its exit status carries the result.
      if (child == 0) {
        char go;
        ::close(start[1]);
        (void)::read(start[0], &go, 1);
        ::_exit(lessons::RefreshStudentFolder(student, {shared, "x"}) ? 0 : 1);
      }
      runs.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    int failed = 0;
    for (pid_t run : runs) {
      int status = 0;
      ::waitpid(run, &status, 0);
      // Adds 1 for a run that was killed by a signal as well as for one that returned an error.
      failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    EXPECT_EQ(failed, 0) << "in round " << round;
  }
  for (const console_link::ModuleFile& module : console_link::kModuleFiles)
    EXPECT_EQ(fs::read_symlink(student / module.name), shared / module.name);
  EXPECT_EQ(std::distance(fs::directory_iterator(student), fs::directory_iterator()),
            static_cast<long>(console_link::kModuleFiles.size()))
      << "nothing left behind";
}

// The folder must be the student's own: one of another user, or reached
// through another user's link or folder, is refused; one open to others is
// closed to them.
TEST(LessonsStudentFolder, OnlyAFolderOfTheStudentsOwnIsUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  struct Case {
    const char* label;
    // Each case gets an empty folder of its own to build in. The student folder it returns need
    // not exist yet.
    std::function<fs::path(const fs::path&)>
        make;             // makes the case in a folder, gives the student folder
    const char* refusal;  // what the error says, or none
  };
  const Case cases[] = {
      {"a folder of mode 777 is made private",
       [](const fs::path& in) {
         // The mode is set in a second step because the mode given at creation is narrowed by the
         // process's umask.
         fs::create_directory(in / "lessons");
         fs::permissions(in / "lessons", fs::perms::all);
         return in / "lessons";
       },
       nullptr},
      {"a folder of mode 770 is made private",
       [](const fs::path& in) {
         fs::create_directory(in / "lessons");
         fs::permissions(in / "lessons", fs::perms::owner_all | fs::perms::group_all);
         return in / "lessons";
       },
       nullptr},
      {"a folder of another user",
       [](const fs::path& in) {
         fs::create_directory(in / "lessons");
         EXPECT_EQ(::chown((in / "lessons").c_str(), kNobody, kNobody), 0);
         return in / "lessons";
       },
       "belongs to another user"},
      {"a link of another user",
       [](const fs::path& in) {
         fs::create_directory(in / "elsewhere");
         fs::create_symlink(in / "elsewhere", in / "lessons");
         // lchown changes the owner of the link itself; chown would follow it and give away the
         // folder it points to, which is a different case.
         EXPECT_EQ(::lchown((in / "lessons").c_str(), kNobody, kNobody), 0);
         return in / "lessons";
       },
       "is a link made by another user"},
      {"a link of the student's own is followed",
       [](const fs::path& in) {
         fs::create_directory(in / "elsewhere");
         fs::create_symlink(in / "elsewhere", in / "lessons");
         return in / "lessons";
       },
       nullptr},
      {"inside another user's folder that all may write",
       [](const fs::path& in) {
         fs::create_directory(in / "theirs");
         fs::permissions(in / "theirs", fs::perms::all);
         EXPECT_EQ(::chown((in / "theirs").c_str(), kNobody, kNobody), 0);
         // The lessons folder is not created here, so the refusal must come from the folder above
         // it.
         return in / "theirs" / "lessons";
       },
       "another user owns and others may write"},
      {"inside a folder that all may write without the sticky bit, whoever owns it",
       [](const fs::path& in) {
         // Root runs the test and so owns this folder, which leaves the missing sticky bit as the
         // only ground for refusal.
         fs::create_directory(in / "open");
         fs::permissions(in / "open", fs::perms::all);
         return in / "open" / "lessons";
       },
       "anyone may write and that has no sticky bit"},
      {"inside a sticky folder that all may write",
       [](const fs::path& in) {
         fs::create_directory(in / "sticky");
         // In a folder with the sticky bit, other users cannot rename or remove an entry they do
         // not own, so a lessons folder inside it stays the student's.
         fs::permissions(in / "sticky", fs::perms::all | fs::perms::sticky_bit);
         return in / "sticky" / "lessons";
       },
       nullptr},
  };
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  fs::create_directories(shared);
  std::ofstream(shared / "TELSIR.KVX");
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A numbered folder for each case keeps the entries named lessons apart.
    const fs::path in = temp.path() / std::to_string(++number);
    fs::create_directory(in);
    const fs::path student = c.make(in);
    auto result = lessons::RefreshStudentFolder(student, {shared, "x"});
    if (c.refusal) {
      ASSERT_FALSE(result);
      EXPECT_NE(result.error().find(c.refusal), std::string::npos) << result.error();
      // A refused folder must not have been written to before the check.
      EXPECT_FALSE(fs::exists(student / "TELSIR.KVX"));
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    ::close(result->folder);
    // status follows links, so for the student's own link this looks at the mode of the folder it
    // points to. The sticky case checks the mode of a newly created folder.
    EXPECT_EQ(fs::status(student).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_symlink(student / "TELSIR.KVX"));
  }
}

// An entry in the way of one module file is reported, and the others are linked.
TEST(LessonsStudentFolder, AnEntryInTheWayKeepsOnlyItsOwnLesson) {
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path student = temp.path() / "lessons";
  fs::create_directories(shared);
  // A folder stands where the TELSIR.KVX link should go, and a link cannot replace it. The second
  // folder takes the name .ORVANDE.KVX.new, which must not stop ORVANDE.KVX from being linked.
  fs::create_directories(student / "TELSIR.KVX");
  fs::create_directories(student / ".ORVANDE.KVX.new");
  for (const char* name : {"ORVANDE.KVX", "TELSIR.KVX"}) std::ofstream(shared / name);
  auto result = lessons::RefreshStudentFolder(student, {shared, "x"});
  ASSERT_TRUE(result) << result.error();
  ::close(result->folder);
  ASSERT_EQ(result->inTheWay.size(), 1u);
  EXPECT_EQ(result->inTheWay[0].module.name, "TELSIR.KVX");
  // EISDIR is the error rename gives when the new name is a folder and the old one is not.
  EXPECT_EQ(result->inTheWay[0].error.number, EISDIR);
  EXPECT_EQ(fs::read_symlink(student / "ORVANDE.KVX"), shared / "ORVANDE.KVX");
}

// A folder the student may not use is named in plain words, with what to do,
// and no system call's name; a folder inside a root-owned folder that all may
// write, such as /tmp, is no other user's and is used.
TEST(LessonsStudentFolder, AFolderThatCannotBeUsedIsSaidSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    const char* label;
    fs::perms parent;
    std::optional<fs::perms> student;  // the student's existing folder, or none
    std::string said;                  // how the error starts, after the folder; empty: used
  };
  constexpr fs::perms kReadAndEnter = fs::perms::owner_read | fs::perms::owner_exec;
  // Parents such as /tmp: a world-writable parent without the sticky bit is refused before these.
  constexpr fs::perms kSticky = fs::perms::all | fs::perms::sticky_bit;
  // The text stops just before the folder name; the check in the loop adds the path and the
  // closing quote.
  const std::string advice = "; give yourself the rights to it with 'chmod 700 ";
  const Case cases[] = {
      {"a folder the student may not write", kSticky, kReadAndEnter,
       " cannot be written (Permission denied)" + advice},
      {"a folder of mode 000", kSticky, fs::perms::none, ": Permission denied" + advice},
      {"a new folder inside a root-owned folder of mode 1777", kSticky, std::nullopt, ""},
  };
  TempFolder temp;
  // The other user has to pass through this folder to reach both the shared folder and the case's
  // own folder, so others need read and enter rights on it.
  fs::permissions(temp.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path shared = temp.path() / "shared";
  fs::create_directories(shared);
  std::ofstream(shared / "TELSIR.KVX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path student = temp.CaseFolder(c.parent) / "lessons";
    if (c.student) {
      fs::create_directory(student);
      ASSERT_EQ(::chown(student.c_str(), kNobody, kNobody), 0);
      fs::permissions(student, *c.student);
    }
    // The call has to run as another user, because root is not held back by permission bits and
    // would be able to write to each of these folders.
    const std::string error = AsNobody([&] {
      auto result = lessons::RefreshStudentFolder(student, {shared, "x"});
      return result ? std::string("used") : result.error();
    });
    if (c.said.empty()) {
      EXPECT_EQ(error, "used");
      continue;
    }
    // A folder of mode 000 already fails on opening, while one that can be read and entered opens
    // and fails only on writing, so the two messages begin differently.
    const std::string opening =
        c.student == fs::perms::none ? "cannot open your lesson folder " : "your lesson folder ";
    EXPECT_EQ(error.find(opening + student.string() + c.said + student.string() + "'"), 0u)
        << error;
  }
}

// A folder on a read-only mount cannot be written, and says what to do; it is
// not taken for an entry in the way of each module. Made in a mount namespace
// of a child's own.
TEST(LessonsStudentFolder, AFolderOnAReadOnlyMountIsSaidSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path mounted = temp.path() / "mounted";
  fs::create_directories(shared);
  fs::create_directories(mounted);
  std::ofstream(shared / "TELSIR.KVX");
  // The first function prepares the mount and the second runs only if that worked; an empty string
  // comes back when it did not.
  const std::string error = InChild(
      [&] {
        // The order matters. The child first gets its own mount namespace, then marks all mounts
        // private so that nothing spreads to the rest of the system. The lessons folder must be
        // made before the remount, since nothing can be created afterwards.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("none", mounted.c_str(), "tmpfs", 0, nullptr) == 0 &&
               ::mkdir((mounted / "lessons").c_str(), 0700) == 0 &&
               ::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      },
      [&] {
        auto result = lessons::RefreshStudentFolder(mounted / "lessons", {shared, "x"});
        return result ? std::string("used") : result.error();
      });
  if (error.empty()) GTEST_SKIP() << "no mount namespace to be had here";
  // The advice differs from that for missing rights: chmod cannot help on a read-only disk, so the
  // student is told to choose another place.
  EXPECT_EQ(error, "your lesson folder " + (mounted / "lessons").string() +
                       " cannot be written (Read-only file system); set XDG_DATA_HOME to a "
                       "folder on a disk that can be written");
}

}  // namespace
