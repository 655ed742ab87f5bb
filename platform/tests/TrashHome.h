#pragma once
// GLib reads HOME and XDG_DATA_HOME once per process. Tests that use the trash therefore share one
// home folder of their own, set up before the first test runs and removed after the last one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace plat::test {

class TrashHome : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lmx-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    Root() = pattern;
    std::filesystem::create_directories(pattern + "/home/.local/share");
    setenv("HOME", (pattern + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/home/.local/share").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
  }
  // A folder on the same file system as the trash, for the files to trash.
  static std::string& Root() {
    static std::string root;
    return root;
  }
  static std::string Trash() { return Root() + "/home/.local/share/Trash"; }
};

inline const bool kTrashHomeRegistered = (testing::AddGlobalTestEnvironment(new TrashHome), true);

// Makes the trash impossible to create for the life of the object: a regular file stands in its place.
class BlockedTrash {
 public:
  BlockedTrash() {
    std::error_code ec;
    std::filesystem::rename(TrashHome::Trash(), TrashHome::Trash() + ".away", ec);
    moved_ = !ec;
    FILE* f = std::fopen(TrashHome::Trash().c_str(), "w");
    if (f) std::fclose(f);
  }
  ~BlockedTrash() {
    std::error_code ec;
    std::filesystem::remove(TrashHome::Trash(), ec);
    if (moved_) std::filesystem::rename(TrashHome::Trash() + ".away", TrashHome::Trash(), ec);
  }
  BlockedTrash(const BlockedTrash&) = delete;
  BlockedTrash& operator=(const BlockedTrash&) = delete;

 private:
  bool moved_ = false;
};

}  // namespace plat::test
