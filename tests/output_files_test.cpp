#include "services/files/output_files.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "as_nobody.h"
#include "file_contents.h"
#include "services/errors/error_numbers.h"
#include "temp_folder.h"

namespace services::files {
namespace {

namespace fs = std::filesystem;

// The names in the folder, sorted.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFiles, TheNewContentsReplaceTheFileWholeAtClose) {
  TempFolder folder;
  { std::ofstream("HAVRISK.DAT") << "an older, longer record\r\n"; }
  fs::permissions("HAVRISK.DAT", fs::perms::owner_read | fs::perms::owner_write);
  services::files::OutputFiles files;
  ASSERT_EQ(files.Open("HAVRISK.DAT", 1), services::errors::kNoError);
  ASSERT_EQ(files.Write(1, "\"A\","), services::errors::kNoError);
  ASSERT_EQ(files.Write(1, "12\r\n"), services::errors::kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "an older, longer record\r\n");
  ASSERT_EQ(files.Close(1), services::errors::kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "\"A\",12\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"HAVRISK.DAT"});
  EXPECT_EQ(fs::status("HAVRISK.DAT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A new record gets the mode the user's umask leaves of 0666, not the
// temporary file's 0600.
TEST(OutputFiles, ANewRecordHasTheModeOfTheUmask) {
  TempFolder folder;
  const mode_t saved = ::umask(022);
  services::files::OutputFiles files;
  const services::errors::ErrorNumber opened = files.Open("HAVRISK.DAT", 1);
  ::umask(saved);
  ASSERT_EQ(opened, services::errors::kNoError);
  ASSERT_EQ(files.Close(1), services::errors::kNoError);
  struct stat after {};
  ASSERT_EQ(::stat("HAVRISK.DAT", &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0644u);
}

// A record with a second name is written in place, so both names show the
// new record, and no name is left behind.
TEST(OutputFiles, AHardLinkedRecordChangesUnderBothNames) {
  TempFolder folder;
  { std::ofstream("HAVRISK.DAT") << "the old record\r\n"; }
  fs::create_hard_link("HAVRISK.DAT", "COPY.DAT");
  services::files::OutputFiles files;
  ASSERT_EQ(files.Open("HAVRISK.DAT", 1), services::errors::kNoError);
  ASSERT_EQ(files.Write(1, "new\r\n"), services::errors::kNoError);
  ASSERT_EQ(files.Close(1), services::errors::kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "new\r\n");
  EXPECT_EQ(Contents("COPY.DAT"), "new\r\n");
  EXPECT_EQ(fs::hard_link_count("HAVRISK.DAT"), 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"COPY.DAT", "HAVRISK.DAT"}));
}

TEST(OutputFiles, NothingIsWrittenThroughALink) {
  TempFolder folder;
  { std::ofstream("target") << "kept"; }
  fs::create_symlink("target", "LINK.DAT");
  fs::create_symlink("nowhere", "DANGLING.DAT");
  services::files::OutputFiles files;
  for (const char* name : {"LINK.DAT", "DANGLING.DAT"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(files.Open(name, 1), services::errors::kNoError);
    ASSERT_EQ(files.Write(1, "new"), services::errors::kNoError);
    ASSERT_EQ(files.Close(1), services::errors::kNoError);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_EQ(Contents(name), "new");
  }
  EXPECT_EQ(Contents("target"), "kept");
  EXPECT_FALSE(fs::exists("nowhere"));
}

TEST(OutputFiles, FailuresGiveTheirErrorNumbersAndKeepTheOldFile) {
  TempFolder folder;
  services::files::OutputFiles files;

  { std::ofstream("READONLY.DAT") << "kept"; }
  fs::permissions("READONLY.DAT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(files.Open("READONLY.DAT", 1), services::errors::kAccessDenied);
  EXPECT_EQ(Contents("READONLY.DAT"), "kept");

  fs::create_directory("FOLDER.DAT");
  EXPECT_EQ(files.Open("FOLDER.DAT", 1), services::errors::kAccessDenied);
  ASSERT_EQ(::mkfifo("FIFO.DAT", 0666), 0);
  EXPECT_EQ(files.Open("FIFO.DAT", 1), services::errors::kAccessDenied)
      << "and no wait for a reader";

  EXPECT_EQ(files.Open("NOWHERE/X.DAT", 1), services::errors::kPathNotFound);

  EXPECT_EQ(files.Write(2, "x"), services::errors::kBadArgument) << "file 2 was never opened";
  EXPECT_EQ(files.Open("A.DAT", 0), services::errors::kBadArgument);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FIFO.DAT", "FOLDER.DAT", "READONLY.DAT"}));
}

TEST(OutputFiles, AWriteThatFailsHalfWayKeepsTheOldFile) {
  TempFolder folder;
  { std::ofstream("HAVRISK.DAT") << "the old record\r\n"; }
  services::files::OutputFiles files;
  ASSERT_EQ(files.Open("HAVRISK.DAT", 1), services::errors::kNoError);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 4;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  services::errors::ErrorNumber written = files.Write(1, "\"JOHNSMITH\"");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(written, services::errors::kDiskFull);
  files.DiscardAll();
  EXPECT_EQ(Contents("HAVRISK.DAT"), "the old record\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"HAVRISK.DAT"});
}

// Writes a record as the unprivileged user: the error number of the first
// failure, and "locked" where the file was locked while open.
std::string WriteAsNobody(const std::string& name) {
  return AsNobody([&] {
    services::files::OutputFiles files;
    int error = files.Open(name, 1).number();
    bool locked = false;
    if (error == 0) {
      int other = ::open(name.c_str(), O_RDONLY);
      locked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (other >= 0) ::close(other);
      if (int wrote = files.Write(1, "new\r\n").number(); wrote != 0) error = wrote;
      if (int closed = files.Close(1).number(); closed != 0) error = closed;
    }
    return std::to_string(error) + (locked ? " locked" : "");
  });
}

// On a shared machine the user's own rights decide: a record that the user
// may not write is refused whatever the folder allows, and one that the user
// may write is written in place, under a lock, where the folder does not let
// it be replaced; another user's record stays theirs even where it could be.
TEST(OutputFiles, TheUsersOwnRightsDecide) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    const char* label;
    fs::perms folder;
    std::optional<fs::perms> record;  // a root-owned record, or none
    int error;
    bool inPlace;
  };
  constexpr fs::perms kRw = fs::perms::owner_read | fs::perms::owner_write;
  constexpr fs::perms kAllRead =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const Case cases[] = {
      {"root's record of mode 644 in a folder of mode 777", fs::perms::all, kRw | kAllRead, 75,
       false},
      {"a writable record in a folder the user cannot write",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
       0, true},
      {"another user's writable record in a sticky folder", fs::perms::all | fs::perms::sticky_bit,
       fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
       0, false},
      {"another user's writable record in a folder of mode 777", fs::perms::all,
       fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
       0, false},
      {"no record in a folder the user cannot write", fs::perms::owner_all | fs::perms::others_exec,
       std::nullopt, 75, false},
  };
  TempFolder temp;
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = temp.CaseFolder(c.folder);
    const std::string record = folder / "HAVRISK.DAT";
    if (c.record) {
      std::ofstream(record) << "the old record\r\n";
      fs::permissions(record, *c.record);
    }
    const std::string result = WriteAsNobody(record);
    EXPECT_EQ(result, std::to_string(c.error) + (c.inPlace ? " locked" : ""))
        << "in place, under a lock, where the folder keeps the file from being replaced";
    if (c.record) {
      struct stat after {};
      ASSERT_EQ(::stat(record.c_str(), &after), 0);
      EXPECT_EQ(after.st_uid, 0u) << "the record still belongs to root";
      EXPECT_EQ(Contents(record), c.error == 0 ? "new\r\n" : "the old record\r\n");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              c.record ? 1 : 0);
  }
}

TEST(OutputFiles, CreatingInADirectoryThatIsGoneIsPathNotFound) {
  TempFolder folder;
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove("../gone");
  services::files::OutputFiles files;
  EXPECT_EQ(files.Open("HAVRISK.DAT", 1), services::errors::kPathNotFound);
}

TEST(OutputFiles, NoFreeHandleIsErrorSixtySeven) {
  TempFolder folder;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor: every one below it is taken, so a limit there leaves none.
  int lowestFree = ::dup(0);
  ::close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  services::files::OutputFiles files;
  services::errors::ErrorNumber result = files.Open("HAVRISK.DAT", 1);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, services::errors::kNoFileHandle);
}

}  // namespace
}  // namespace services::files
