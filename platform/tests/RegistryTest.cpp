/*
 * Writes a small registry text file, points an environment variable at it and checks what
 * RegistryKey finds there. The variable must be set before a key is opened; TearDown unsets it and
 * removes the file, so nothing leaks into the next test. Names match without regard to case, and
 * sections may be written with either kind of slash.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class RegistryTest : public testing::Test {
 protected:
  void Write(const std::string& text) {
    // The process id keeps test programs that run at the same time from writing the same file.
    path_ = std::filesystem::temp_directory_path() / ("plat-registry-" + std::to_string(::getpid()) + ".ini");
    // The temporary stream closes at the end of the statement, so the text is complete on disk
    // before a key is opened.
    std::ofstream(path_) << text;
    ::setenv("LUMETRIX_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LUMETRIX_REGISTRY");
    // The path is empty when a test never called Write.
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  std::filesystem::path path_;
};

TEST_F(RegistryTest, KeysValuesAndSubkeyOrder) {
  Write(
      "; plug-ins\n"
      "[SOFTWARE\\Maker\\plug_in\\B2]\r\n"
      "MAIN_TYPE = dword:01000000\n"
      "path=\"/opt/x/lib b.so\"\n"
      "bad line without equals\n"
      "[software/maker/plug_in/A1]\n"
      "Priority=dword:3\n"
      "Huge=dword:123456789\n"
      "[SOFTWARE\\Maker\\plug_in\\B2\\deeper]\n"
      "[broken\n"
      "orphan=1\n");
  auto root = plat::RegistryKey::Open("SOFTWARE\\MAKER\\plug_in\\");
  ASSERT_NE(root, nullptr);
  std::string name;
  // Subkeys come in file order and in lower case. The "deeper" section lies below B2 and adds no
  // entry of its own at this level.
  EXPECT_TRUE(root->EnumSubKey(0, 32, &name));
  EXPECT_EQ(name, "b2");
  EXPECT_TRUE(root->EnumSubKey(1, 32, &name));
  EXPECT_EQ(name, "a1");
  EXPECT_FALSE(root->EnumSubKey(2, 32, &name));
  EXPECT_FALSE(root->EnumSubKey(0, 2, &name));  // "b2" and its terminator need 3

  auto b2 = root->OpenSubKey("B2");
  ASSERT_NE(b2, nullptr);
  uint32_t v = 0;
  EXPECT_TRUE(b2->QueryDword("main_type", &v));
  EXPECT_EQ(v, 0x01000000u);
  std::string text;
  EXPECT_TRUE(b2->QueryString("PATH", 260, &text));
  EXPECT_EQ(text, "/opt/x/lib b.so");
  EXPECT_FALSE(b2->QueryString("path", 15, &text));  // 15 bytes + terminator do not fit
  EXPECT_FALSE(b2->QueryDword("path", &v));          // a string, not an integer
  EXPECT_FALSE(b2->QueryString("MAIN_TYPE", 260, &text));

  auto a1 = root->OpenSubKey("a1");
  ASSERT_NE(a1, nullptr);
  EXPECT_TRUE(a1->QueryDword("PRIORITY", &v));
  EXPECT_EQ(v, 3u);
  EXPECT_FALSE(a1->QueryDword("Huge", &v));  // more than eight digits: a string
  EXPECT_EQ(root->OpenSubKey("C3"), nullptr);
  EXPECT_EQ(plat::RegistryKey::Open("SOFTWARE\\Nobody"), nullptr);
  EXPECT_NE(plat::RegistryKey::Open("software"), nullptr);  // a key above sections exists
}

TEST_F(RegistryTest, MissingFileMeansNoKeys) {
  ::setenv("LUMETRIX_REGISTRY", "/nonexistent/registry.ini", 1);
  EXPECT_EQ(plat::RegistryKey::Open("SOFTWARE"), nullptr);
  EXPECT_EQ(plat::RegistryFilePath(), "/nonexistent/registry.ini");
}

}  // namespace
