/*
 * Moves real files to a trash folder that belongs to the tests and checks where they end up, both
 * when trashing works and when it cannot.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/TrashHome.h"

namespace fs = std::filesystem;

namespace {

using plat::test::BlockedTrash;
using plat::test::TrashHome;

// Reads up to the first white space, enough for the one-word contents used here. A missing file
// gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  in >> s;
  return s;
}

TEST(Trash, MovesTheFileIntoTheUsersTrash) {
  const std::string file = TrashHome::Root() + "/photo-a.jpg";
  std::ofstream(file) << "pixels";
  std::string error;
  ASSERT_TRUE(plat::MoveToTrash(file, &error)) << error;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Read(TrashHome::Trash() + "/files/photo-a.jpg"), "pixels");
  EXPECT_TRUE(fs::exists(TrashHome::Trash() + "/info/photo-a.jpg.trashinfo"));
}

TEST(Trash, LeavesTheFileWhereItIsWhenTrashingIsImpossible) {
  const std::string file = TrashHome::Root() + "/keep.txt";
  std::ofstream(file) << "precious";
  {
    // Lasts until the end of the block, where its destructor clears the way for the trash again.
    BlockedTrash blocked;
    std::string error;
    EXPECT_FALSE(plat::MoveToTrash(file, &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Read(file), "precious");
  EXPECT_FALSE(plat::MoveToTrash(TrashHome::Root() + "/missing.txt"));
  EXPECT_FALSE(plat::MoveToTrash(""));
}

}  // namespace
