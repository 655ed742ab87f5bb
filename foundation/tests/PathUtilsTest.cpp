/*
 * Checks the path helpers as pure text rules, and the folder lookups against environment variables
 * set for the test. The text cases accept both slash and backslash as separators. Empty, null and
 * overlong input gives an empty result or leaves the text alone, and a root is never cut down to
 * nothing.
 */
#include "foundation/PathUtils.h"

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::ScopedEnv;

TEST(PathUtils, PathTextRules) {
  struct Case {
    const wchar_t* path;
    const wchar_t* fileName;
    const wchar_t* baseName;
    const wchar_t* extension;
  } cases[] = {
      {L"/home/u/Photos/IMG_0001.JPG", L"IMG_0001.JPG", L"IMG_0001", L".JPG"},
      {L"/home/u/archive.tar.gz", L"archive.tar.gz", L"archive.tar", L".gz"},
      {L"/home/u/README", L"README", L"README", L""},
      {L"/home/u/Photos/", L"Photos", L"", L""},
      {L"\\UI\\App_MainFrame.xml", L"App_MainFrame.xml", L"App_MainFrame", L".xml"},
      {L"/a.b/c", L"c", L"c", L""},
      {L"/x/my file.a b", L"my file.a b", L"my file", L""},  // an extension holds no space
      {L"/", L"/", L"", L""},
  };
  // A trailing separator is skipped for the file name but not for the base name, so
  // "/home/u/Photos/" gives "Photos" and "". A dot in a folder name starts no extension. Base name
  // and extension need not add up to the file name: "my file.a b" loses its ending in one and
  // reports none in the other.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << c.path);
    EXPECT_EQ(GetPathFileName(c.path), c.fileName);
    EXPECT_EQ(GetFileBaseName(c.path), c.baseName);
    EXPECT_EQ(GetFileExtension(c.path), c.extension);
  }
  EXPECT_EQ(GetFileExtensionA("/x/photo.tiff"), ".tiff");
  EXPECT_EQ(GetPathFileName(nullptr), L"");
}

TEST(PathUtils, RootsAndSeparators) {
  EXPECT_EQ(GetPathRoot(L"/home/u"), L"/");
  EXPECT_EQ(GetPathRoot(L"relative/dir"), L"");
  EXPECT_TRUE(IsRootPath(L"/"));
  EXPECT_TRUE(IsRootPath(L"//"));
  EXPECT_TRUE(IsRootPath(L"\\"));
  EXPECT_FALSE(IsRootPath(L"/home"));
  EXPECT_FALSE(IsRootPath(L""));
  EXPECT_FALSE(IsRootPath(nullptr));

  std::wstring s = L"/a/b";
  AddBackslash(s);
  EXPECT_EQ(s, L"/a/b/");
  AddBackslash(s);
  EXPECT_EQ(s, L"/a/b/");
  RemoveBackslash(s);
  EXPECT_EQ(s, L"/a/b");
  std::wstring empty;
  AddBackslash(empty);
  RemoveBackslash(empty);
  EXPECT_EQ(empty, L"");
  std::wstring root = L"/";
  // The root keeps its separator, since without it the path would become empty.
  RemoveBackslash(root);
  EXPECT_EQ(root, L"/");
}

TEST(PathUtils, RemoveFileSpecCutsTheLastComponent) {
  struct Case {
    const wchar_t* in;
    bool removed;
    const wchar_t* out;
  } cases[] = {
      {L"/a/b/c.txt", true, L"/a/b"}, {L"/a", true, L"/"},       {L"/", false, L"/"},   {L"", false, L""},
      {L"name", true, L""},           {L"/a/b/", true, L"/a/b"}, {L"a\\b", true, L"a"},
  };
  for (const auto& c : cases) {
    std::wstring p = c.in;
    // The path is edited in place and the result tells whether anything was cut. "/a" stops at
    // "/", while a bare "name" becomes empty and still counts as removed.
    EXPECT_EQ(RemoveFileSpec(p), c.removed) << c.in;
    EXPECT_EQ(p, c.out) << c.in;
  }
}

TEST(PathUtils, AppendPathJoinsWithOneSeparator) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* more;
    const wchar_t* joined;
  } cases[] = {
      {L"/opt/app/", L"\\UI\\App_MainFrame.xml", L"/opt/app/UI/App_MainFrame.xml"},
      {L"/opt/app", L"UserConfig.set", L"/opt/app/UserConfig.set"},
      {L"/data", L"Customstyle3\\", L"/data/Customstyle3/"},
      {L"/data/a/b", L"../c/./d", L"/data/a/c/d"},
      {L"/", L"../../etc", L"/etc"},
      {L"/data", L"", L"/data"},
      {L"", L"file.ini", L"file.ini"},
  };
  // For "/data/a/b" and "../c/./d", the ".." takes off b and the "." vanishes, giving
  // "/data/a/c/d". Surplus ".." steps stop at the root. A leading separator in the second part
  // does not restart the path, and a trailing one is kept.
  for (const auto& c : cases)
    EXPECT_EQ(AppendPath(c.folder, c.more), c.joined) << c.folder << " + " << c.more;
  EXPECT_EQ(AppendPath(nullptr, L"x"), L"");
}

TEST(PathUtils, PathsLongerThanTheBufferAreRefused) {
  // The limit includes the terminating null, so kMaxPath - 1 characters still fit and kMaxPath do
  // not.
  const std::wstring longest(kMaxPath - 1, L'a');
  const std::wstring tooLong(kMaxPath, L'a');
  EXPECT_EQ(GetPathFileName(longest.c_str()), longest);
  EXPECT_EQ(GetPathFileName(tooLong.c_str()), L"");
  // A join that does not fit gives nothing rather than a shorter path naming something else.
  const std::wstring folder = L"/" + std::wstring(200, L'd');
  // The joined path would have 201 + 1 + 80 = 282 characters.
  EXPECT_EQ(AppendPath(folder.c_str(), std::wstring(80, L'f').c_str()), L"");
}

TEST(PathUtils, ModuleFoldersAndSpecialFolders) {
  // Fixes the program folder, so the expected paths do not depend on where the test binary lies.
  ScopedEnv program(plat::kProgramDirVariable, "/opt/lumetrix/bin");
  EXPECT_EQ(GetModuleFolderPath(nullptr), L"/opt/lumetrix/bin/");
  EXPECT_EQ(GetModuleFolder(nullptr), L"/opt/lumetrix/bin");
  wchar_t buffer[kMaxPath];
  // Returns the caller's buffer itself, filled with the folder and a closing separator, or null
  // when given no buffer.
  EXPECT_EQ(GetModuleDirectory(nullptr, buffer), buffer);
  EXPECT_STREQ(buffer, L"/opt/lumetrix/bin/");
  EXPECT_EQ(GetModuleDirectory(nullptr, nullptr), nullptr);
  char narrow[kMaxPath];
  EXPECT_STREQ(GetModuleDirectoryA(nullptr, narrow), "/opt/lumetrix/bin/");

  ScopedEnv data("XDG_DATA_HOME", "/srv/user/data");
  // Both application data folders come from the same variable here and so are equal.
  EXPECT_EQ(GetAppDataFolder(), L"/srv/user/data");
  EXPECT_EQ(GetLocalAppDataFolder(), L"/srv/user/data");
  EXPECT_FALSE(GetMyPicturesFolder().empty());
}

}  // namespace
