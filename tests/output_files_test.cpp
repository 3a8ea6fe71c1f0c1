#include "services/system/output_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_contents.h"
#include "services/system/error_numbers.h"
#include "temp_folder.h"

namespace services::system {
namespace {

namespace fs = std::filesystem;

TEST(OutputFiles, EachWriteReachesTheFileAtOnce) {
  TempFolder folder;
  { std::ofstream("HAVRISK.DAT") << "an older, longer record\r\n"; }
  OutputFiles files;
  ASSERT_EQ(files.Open("HAVRISK.DAT", 1), kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "");
  ASSERT_EQ(files.Write(1, "\"A\","), kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "\"A\",");
  ASSERT_EQ(files.Write(1, "12\r\n"), kNoError);
  ASSERT_EQ(files.Close(1), kNoError);
  EXPECT_EQ(Contents("HAVRISK.DAT"), "\"A\",12\r\n");
}

TEST(OutputFiles, FailuresGiveTheirErrorNumbers) {
  TempFolder folder;
  OutputFiles files;

  { std::ofstream("READONLY.DAT") << "kept"; }
  fs::permissions("READONLY.DAT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(files.Open("READONLY.DAT", 1), kAccessDenied);
  EXPECT_EQ(Contents("READONLY.DAT"), "kept");

  fs::create_directory("FOLDER.DAT");
  EXPECT_EQ(files.Open("FOLDER.DAT", 1), kAccessDenied);

  EXPECT_EQ(files.Open("NOWHERE/X.DAT", 1), kPathNotFound);

  fs::create_symlink("/dev/full", "FULL.DAT");
  ASSERT_EQ(files.Open("FULL.DAT", 1), kNoError);
  EXPECT_EQ(files.Write(1, "x"), kDiskFull);
  EXPECT_EQ(files.Close(1), kNoError);

  EXPECT_EQ(files.Write(2, "x"), kBadArgument) << "file 2 was never opened";
  EXPECT_EQ(files.Open("A.DAT", 0), kBadArgument);
}

TEST(OutputFiles, CreatingInADirectoryThatIsGoneIsPathNotFound) {
  TempFolder folder;
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove("../gone");
  OutputFiles files;
  EXPECT_EQ(files.Open("HAVRISK.DAT", 1), kPathNotFound);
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
  OutputFiles files;
  ErrorNumber result = files.Open("HAVRISK.DAT", 1);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, kNoFileHandle);
}

}  // namespace
}  // namespace services::system
