#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

using plat::test::ScopedEnv;
using plat::test::TempDir;

// GLib reads HOME and XDG_DATA_HOME once per process; ctest runs every case in a process of its own.

TEST(Trash, MovesTheFileIntoTheUsersTrash) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path().c_str());
  ScopedEnv data("XDG_DATA_HOME", (tmp / "data").c_str());
  const std::string file = tmp / "photo.jpg";
  std::ofstream(file) << "pixels";
  std::string error;
  ASSERT_TRUE(plat::MoveToTrash(file, &error)) << error;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(tmp / "data/Trash/files/photo.jpg"));
  EXPECT_TRUE(fs::exists(tmp / "data/Trash/info/photo.jpg.trashinfo"));
}

TEST(Trash, LeavesTheFileWhereItIsWhenTrashingIsImpossible) {
  TempDir tmp;
  // The trash folder cannot be made below a regular file, whoever runs the test.
  std::ofstream(tmp / "blocker") << "x";
  ScopedEnv home("HOME", tmp.path().c_str());
  ScopedEnv data("XDG_DATA_HOME", (tmp / "blocker/data").c_str());
  const std::string file = tmp / "keep.txt";
  std::ofstream(file) << "precious";
  std::string error;
  EXPECT_FALSE(plat::MoveToTrash(file, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");

  EXPECT_FALSE(plat::MoveToTrash(tmp / "missing.txt"));
  EXPECT_FALSE(plat::MoveToTrash(""));
}

}  // namespace
