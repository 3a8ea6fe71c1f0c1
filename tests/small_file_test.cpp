#include "console_link/small_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCap = 64;

// Whatever stands in the place of a small file gets its text or one line,
// at once: a pipe with no writer and an endless device are never waited on.
TEST(SmallFile, ReadsARegularFileAndRefusesAllElseInOneLine) {
  struct Case {
    const char* label;
    std::function<fs::path()> make;  // lays out the case, gives the path to read
    std::optional<std::string> text;
    const char* why;  // what the refusal ends with, where there is one
  };
  const Case cases[] = {
      {"a regular file",
       [] {
         std::ofstream("file") << "a = b\n";
         return fs::path("file");
       },
       "a = b\n", nullptr},
      {"empty",
       [] {
         std::ofstream("empty");
         return fs::path("empty");
       },
       "", nullptr},
      {"exactly the cap",
       [] {
         std::ofstream("full") << std::string(kCap, 'x');
         return fs::path("full");
       },
       std::string(kCap, 'x'), nullptr},
      {"over the cap",
       [] {
         std::ofstream("large") << std::string(kCap + 1, 'x');
         return fs::path("large");
       },
       std::nullopt, ": it is larger than 64 bytes"},
      {"a FIFO",
       [] {
         EXPECT_EQ(::mkfifo("fifo", 0600), 0);
         return fs::path("fifo");
       },
       std::nullopt, ": it is a pipe (FIFO)"},
      {"a folder",
       [] {
         fs::create_directory("folder");
         return fs::path("folder");
       },
       std::nullopt, ": it is a folder"},
      {"a device", [] { return fs::path("/dev/zero"); }, std::nullopt, ": it is a device"},
      {"a socket",
       [] {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, "socket");
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return fs::path("socket");
       },
       std::nullopt, ": it is a socket"},
      {"missing", [] { return fs::path("missing"); }, std::nullopt, ": No such file or directory"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = c.make();
    auto read = console_link::ReadSmallFile(path, kCap, "the test file");
    if (c.text) {
      ASSERT_TRUE(read) << read.error().Text();
      EXPECT_EQ(*read, *c.text);
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text(), "cannot read the test file " + path.string() + c.why);
  }
}

// Only a file that is not there is passed over; one that is there but cannot be read is said.
TEST(SmallFile, IfThereTellsAMissingFileFromAnUnreadableOne) {
  TempFolder temp;
  std::ofstream("file") << "x";
  fs::create_directory("folder");
  auto missing = console_link::ReadSmallFileIfThere("missing", kCap, "");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  auto underAFile = console_link::ReadSmallFileIfThere("file/inside", kCap, "");
  ASSERT_TRUE(underAFile);
  EXPECT_FALSE(*underAFile);
  auto found = console_link::ReadSmallFileIfThere("file", kCap, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "x");
  auto folder = console_link::ReadSmallFileIfThere("folder", kCap, "");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "cannot read folder: it is a folder");
}

TEST(SmallFile, SizesAsTheMessagesSayThem) {
  EXPECT_EQ(console_link::SizeText(1 << 20), "1 MiB");
  EXPECT_EQ(console_link::SizeText(64 * 1024), "64 KiB");
  EXPECT_EQ(console_link::SizeText(1000), "1000 bytes");
}

}  // namespace
