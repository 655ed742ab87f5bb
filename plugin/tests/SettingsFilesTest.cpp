#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/SettingsFiles.h"

namespace MyApp {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFiles, Names) {
  EXPECT_TRUE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDEF.ini"));
  EXPECT_FALSE(IsSettingsFileName("0123456789abcdef0123456789ABCDEF.ini"));
  EXPECT_FALSE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDE.ini"));
  EXPECT_FALSE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDEF.txt"));
}

// Only the newest few of the edition's own settings files stay; other files are never touched.
TEST(SettingsFiles, OlderOnesAreRemoved) {
  const fs::path folder = fs::temp_directory_path() / ("lx-settings-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto write = [&](const std::string& name, const char* text, int age) {
    std::ofstream(folder / name) << text;
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(age));
    return (folder / name).string();
  };
  const char* settings = "[CustomInfo]\nStyleType=0\nActionID=0\nCustomName=LastPSDIY\n";
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string(31, 'A') + "23456789"[i];
    files.push_back(write(name + ".ini", settings, 10 - i));  // files[7] is the newest
  }
  const std::string current = write(std::string(32, '0') + ".ini", settings, 100);  // just saved, oldest time
  const std::string style = write(std::string(32, '9') + ".ini", "[CustomInfo]\nCustomName=Mine\n", 50);
  const std::string other = write("notes.ini", settings, 60);
  fs::create_symlink(files[0], folder / (std::string(32, '1') + ".ini"));

  EXPECT_EQ(RemoveOldSettingsFiles(folder.string(), current, 5), 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::exists(files[i]), i >= 4) << i;
  EXPECT_TRUE(fs::exists(current));
  EXPECT_TRUE(fs::exists(style));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_symlink(folder / (std::string(32, '1') + ".ini")));
  EXPECT_EQ(RemoveOldSettingsFiles(folder.string(), current, 5), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace MyApp
