/*
 * Checks the folder made for a run: private to its owner, filled with links to the lessons but
 * without a link to an existing record, and removed without harm to what the links point at.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "console/web/run_folder.h"
#include "temp_folder.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(WebRunFolder, LinksTheLessonsButNotTheRecord) {
  TempFolder temp;
  fs::create_directory("lessons");
  fs::create_directory("runs");
  Write("lessons/launcher", "program");
  Write("lessons/TELSIR.KVX", "module");
  Write("lessons/HAVRISK.DAT", "someone else's record");
  Write("lessons/havrisk.dat", "someone else's record");
  auto folder = MakeRunFolder("lessons", temp.path() / "runs");
  ASSERT_TRUE(folder) << folder.error().Text();
  EXPECT_EQ(folder->parent_path(), temp.path() / "runs");
  EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_symlink(*folder / "launcher"));
  // The link holds a full path though "lessons" was given as a relative one; a relative target
  // would be looked up from the run's folder.
  EXPECT_EQ(fs::read_symlink(*folder / "TELSIR.KVX"), temp.path() / "lessons/TELSIR.KVX");
  EXPECT_FALSE(fs::exists(*folder / "HAVRISK.DAT"));
  EXPECT_FALSE(fs::exists(*folder / "havrisk.dat"));

  // With no link of this name in the folder, the write makes a new file and leaves the lessons'
  // record alone.
  Write(*folder / "HAVRISK.DAT", "this run's record");
  // A folder left by the program makes removal need to go deeper than the top level.
  fs::create_directory(*folder / "left");
  RemoveRunFolder(*folder);
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_TRUE(fs::exists("lessons/TELSIR.KVX"));
  EXPECT_TRUE(fs::exists("lessons/HAVRISK.DAT"));
}

TEST(WebRunFolder, SaysWhyItCannotBeMade) {
  TempFolder temp;
  fs::create_directory("lessons");
  auto folder = MakeRunFolder("lessons", temp.path() / "missing");
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().Text().find("missing"), std::string::npos);
}

}  // namespace
}  // namespace console::web
