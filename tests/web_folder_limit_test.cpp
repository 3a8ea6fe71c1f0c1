#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/web/host_containment.h"
#include "console/web/host_folder_watch.h"
#include "temp_folder.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1 << 20;

void WriteFile(const fs::path& file, std::size_t bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(bytes, 'x');
}

// What grows a folder is told of, in a folder made after the watch began too;
// what only reads it is not, so that a run whose program reads wakes nothing.
TEST(WebFolderWatch, TellsOfWhatGrowsTheFolderAndNotOfReading) {
  TempFolder temp;
  const fs::path folder = temp.path() / "run";
  fs::create_directories(folder / "old");
  WriteFile(folder / "kept", 100);
  WriteFile(temp.path() / "outside", 100);
  FolderWatch watch(folder);
  ASSERT_GE(watch.Descriptor(), 0);
  watch.Measure();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool grows;
  };
  const std::vector<Case> cases = {
      {"reading a file", [&] { std::ifstream(folder / "kept").get(); }, false},
      {"listing a folder", [&] { fs::directory_iterator{folder / "old"}; }, false},
      {"appending to a file", [&] { WriteFile(folder / "kept", 10); }, true},
      {"a new file", [&] { WriteFile(folder / "new", 0); }, true},
      {"extending a file", [&] { fs::resize_file(folder / "kept", 8 * kMiB); }, true},
      {"a file moved in", [&] { fs::rename(temp.path() / "outside", folder / "moved"); }, true},
      {"a file in a subfolder", [&] { WriteFile(folder / "old" / "file", 10); }, true},
      {"a new folder", [&] { fs::create_directory(folder / "made"); }, true},
      {"a file in the new folder, once measured",
       [&] {
         watch.Measure();
         watch.TakeChanges();
         WriteFile(folder / "made" / "file", 10);
       },
       true},
  };
  for (const Case& c : cases) {
    watch.TakeChanges();
    c.act();
    EXPECT_EQ(watch.TakeChanges(), c.grows) << c.what;
  }
}

TEST(WebFolderWatch, MeasuresBlocksAndWhatHolesCouldTake) {
  TempFolder temp;
  const fs::path folder = temp.path() / "run";
  fs::create_directory(folder);
  for (int i = 0; i < 3; ++i) WriteFile(folder / ("empty" + std::to_string(i)), 0);
  FolderWatch watch(folder);
  FolderTaken empty = watch.Measure();
  EXPECT_EQ(empty.size, 3u * 4096);
  EXPECT_EQ(empty.reachable, empty.size);
  fs::resize_file(folder / "empty0", 64 * kMiB);
  FolderTaken holes = watch.Measure();
  EXPECT_LT(holes.size, kMiB);
  EXPECT_GE(holes.reachable, 64 * kMiB);
}

// A process of the run, which the containment ends with the rest of the run.
class WebFolderLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path() / "run";
    fs::create_directory(folder_);
    RunConfinement confinement;
    confinement.limits.folderMiB = 1;
    containment_.emplace(confinement, folder_);
    program_ = ::fork();
    ASSERT_GE(program_, 0);
    if (program_ == 0)
      while (true) ::pause();
  }
  void TearDown() override {
    if (program_ > 0 && !Ended()) ::kill(program_, SIGKILL);
    containment_.reset();
  }

  // Whether the program is ended within a long while.
  bool EndedSoon() {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
      if (Ended()) return true;
    return false;
  }
  bool Ended() {
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) != program_) return false;
    program_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempFolder temp_;
  fs::path folder_;
  std::optional<RunContainment> containment_;
  pid_t program_ = -1;
};

TEST_F(WebFolderLimit, EndsTheRunWhoseFolderGrowsPastItsLimit) {
  WriteFile(folder_ / "under", kMiB / 2);
  fs::create_directory(folder_ / "made");
  for (int i = 0; i < 4; ++i) WriteFile(folder_ / "made" / std::to_string(i), kMiB / 4);
  EXPECT_TRUE(EndedSoon());
}

// The pages of a file with holes fill as a program writes into its mapping,
// with no change told of.
TEST_F(WebFolderLimit, EndsTheRunThatFillsAFileWithHolesThroughItsMapping) {
  int fd = ::open((folder_ / "holes").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 2 * kMiB), 0);
  void* mapped = ::mmap(nullptr, 2 * kMiB, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  // Long enough for the look that the new file brings to find it small.
  std::this_thread::sleep_for(300ms);
  std::memset(mapped, 'x', 2 * kMiB);
  EXPECT_TRUE(EndedSoon());
  ::munmap(mapped, 2 * kMiB);
}

}  // namespace
}  // namespace console::web
