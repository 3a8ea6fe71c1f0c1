#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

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
    std::optional<std::string> shared;
    int errorLine;  // 0: no error
  } cases[] = {
      {"empty", "", std::nullopt, 0},
      {"comments and blanks", "# a class\n\n   \n", std::nullopt, 0},
      {"one line", "shared = /srv/lessons\n", "/srv/lessons", 0},
      {"no blanks, no newline", "shared=/srv/a b", "/srv/a b", 0},
      {"the last line wins", "shared = /a\nshared = /b\r\n", "/b", 0},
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

TEST(LessonsSharedFolder, OptionThenVariableThenUserThenSystemConfigThenDemo) {
  std::map<fs::path, std::string> files;
  auto read = [&](const fs::path& file) -> std::optional<std::string> {
    auto found = files.find(file);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  lessons::Options options;
  lessons::Environment environment{.home = "/home/anna", .configDirs = "relative:/etc/lab"};
  auto chosen = [&] {
    auto result = lessons::ChooseSharedFolder(options, environment, "/demo", read);
    return result->folder.string();
  };
  EXPECT_EQ(chosen(), "/demo");
  files["/etc/lab/lessons/lessons.conf"] = "shared = /srv/system\n";
  EXPECT_EQ(chosen(), "/srv/system");
  files["/home/anna/.config/lessons/lessons.conf"] = "shared = /srv/user\n";
  EXPECT_EQ(chosen(), "/srv/user");
  environment.shared = "/srv/variable";
  EXPECT_EQ(chosen(), "/srv/variable");
  options.shared = "/srv/option";
  EXPECT_EQ(chosen(), "/srv/option");

  options.shared.reset();
  environment.shared.reset();
  files["/home/anna/.config/lessons/lessons.conf"] = "shared: /srv\n";
  auto bad = lessons::ChooseSharedFolder(options, environment, "/demo", read);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().find("/home/anna/.config/lessons/lessons.conf line 1"), 0u);
}

TEST(LessonsStudentFolder, FromTheDataHomeElseTheHome) {
  EXPECT_EQ(lessons::StudentFolder({.home = "/home/ben", .dataHome = "/data"}), "/data/lessons");
  EXPECT_EQ(lessons::StudentFolder({.home = "/home/ben", .dataHome = "data"}),
            "/home/ben/.local/share/lessons");
  EXPECT_EQ(lessons::StudentFolder({}), std::nullopt);
}

// A refresh links what the shared folder holds, removes links to what it no
// longer holds, and keeps the record and the student's other files.
TEST(LessonsStudentFolder, RefreshLinksWhatTheSharedFolderHolds) {
  TempFolder temp;
  const fs::path shared = temp.path() / "shared";
  const fs::path student = temp.path() / "home" / "lessons";
  fs::create_directories(shared);
  fs::create_directories(student);
  for (const char* name : {"ORVANDE.KVX", "TELSIR.KVX", "prandel.kvx"})
    std::ofstream(shared / name);
  std::ofstream(student / "HAVRISK.DAT") << "record";
  std::ofstream(student / "ORVANDE.KVX") << "an old copy";
  fs::create_symlink(shared / "MABRUNE.KVX", student / "MABRUNE.KVX");

  auto result = lessons::RefreshStudentFolder(student, {shared, "--shared"});
  ASSERT_TRUE(result);
  lessons::Refreshed& refreshed = *result;
  ::close(refreshed.folder);
  EXPECT_EQ(refreshed.missing.size(), 5u);
  EXPECT_EQ(refreshed.wrongCase, std::vector<std::string>{"prandel.kvx"});
  EXPECT_EQ(fs::read_symlink(student / "ORVANDE.KVX"), shared / "ORVANDE.KVX");
  EXPECT_EQ(fs::read_symlink(student / "TELSIR.KVX"), shared / "TELSIR.KVX");
  EXPECT_FALSE(fs::is_symlink(student / "MABRUNE.KVX"));
  EXPECT_FALSE(fs::exists(student / "PRANDEL.KVX"));
  std::ifstream record(student / "HAVRISK.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(record), {}), "record");
  EXPECT_EQ(std::distance(fs::directory_iterator(student), fs::directory_iterator()), 3);
}

TEST(LessonsStudentFolder, NoModuleFileOrNoFolderIsAnError) {
  TempFolder temp;
  fs::create_directories("empty");
  auto none = lessons::RefreshStudentFolder(temp.path() / "student", {temp.path() / "empty", "x"});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("holds none of the module files ORVANDE.KVX"), std::string::npos);
  auto gone = lessons::RefreshStudentFolder(temp.path() / "student", {temp.path() / "gone", "x"});
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("is not there"), std::string::npos);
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
  for (const lessons::ModuleFile& module : lessons::kModuleFiles)
    std::ofstream(shared / module.name);
  for (int round = 0; round < kRounds; ++round) {
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> runs;
    for (int run = 0; run < kRuns; ++run) {
      const pid_t child = ::fork();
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
      failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    EXPECT_EQ(failed, 0) << "in round " << round;
  }
  for (const lessons::ModuleFile& module : lessons::kModuleFiles)
    EXPECT_EQ(fs::read_symlink(student / module.name), shared / module.name);
  EXPECT_EQ(std::distance(fs::directory_iterator(student), fs::directory_iterator()),
            static_cast<long>(lessons::kModuleFiles.size()))
      << "nothing left behind";
}

}  // namespace
