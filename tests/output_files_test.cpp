#include "services/files/output_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
