/*
 * Tests the file functions against real files in temporary folders: existence checks, creating,
 * copying and deleting trees, moving to the trash and recognising a trash folder. Most of the
 * effort goes into deletion, where the tests check the result code and also that files which must
 * survive are still there with their content. Some tests change the state of the whole process,
 * such as HOME or the limit on open files, so they depend on not running beside other tests in the
 * same process.
 */
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"
#include "platform/tests/TrashHome.h"

namespace fs = std::filesystem;

namespace {

using namespace MyApp;
using plat::test::ScopedEnv;
using plat::test::TempDir;

std::wstring W(const std::string& s) {
  return Utf8ToWide(std::string_view(s));
}

void Touch(const std::string& path, const std::string& text = "x") {
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // next call. Missing parent folders are not created.
  std::ofstream(path) << text;
}

// Returns the first line, or an empty string for a missing file, so comparing with non-empty text
// also proves that the file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

TEST(FileSystem, ExistenceTests) {
  TempDir tmp;
  Touch(tmp / "f.txt");
  EXPECT_TRUE(FileExists(W(tmp / "f.txt").c_str()));
  EXPECT_TRUE(FileExistsA((tmp / "f.txt").c_str()));
  // Folders count as existing too; IsDirectory is what tells them apart from files.
  EXPECT_TRUE(FileExists(W(tmp.path()).c_str()));
  EXPECT_FALSE(FileExists(W(tmp / "none").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_TRUE(IsDirectory(W(tmp.path()).c_str()));
  EXPECT_FALSE(IsDirectory(W(tmp / "f.txt").c_str()));
}

TEST(FileSystem, CreateDirectoryTreeMakesEachMissingLevel) {
  TempDir tmp;
  fs::create_directory(tmp / "one");
  // One level exists and two are missing, and the trailing slash must not get in the way.
  const std::wstring deep = W(tmp / "one/two/three/");
  EXPECT_EQ(CreateDirectoryTree(deep.c_str()), plat::S_OK);
  EXPECT_TRUE(fs::is_directory(tmp / "one/two/three"));
  // Existing folders: success, nothing changes.
  EXPECT_EQ(CreateDirectoryTree(deep.c_str()), plat::S_OK);
  EXPECT_EQ(CreateDirectoryTree(L"/"), plat::S_OK);
  // A file in the way.
  Touch(tmp / "file");
  // A file cannot serve as a parent folder, so this fails and does not replace the file.
  EXPECT_EQ(CreateDirectoryTree(W(tmp / "file/sub").c_str()), plat::E_FAIL);
  EXPECT_EQ(CreateDirectoryTree(nullptr), plat::E_FAIL);
}

TEST(FileSystem, DeleteFolderTreeRemovesEverythingButFollowsNoLink) {
  TempDir tmp;
  fs::create_directories(tmp / "tree/a/b");
  fs::create_directories(tmp / "outside/keep");
  Touch(tmp / "tree/top.txt");
  Touch(tmp / "tree/a/b/deep.txt");
  Touch(tmp / "outside/keep/precious.txt", "precious");
  // One link to a folder and one to a file lie inside the tree. Deletion has to remove the links
  // themselves; walking through the first would empty the folder outside.
  fs::create_directory_symlink(tmp / "outside", tmp / "tree/a/link-to-outside");
  fs::create_symlink(tmp / "outside/keep/precious.txt", tmp / "tree/file-link");

  EXPECT_EQ(DeleteFolderTree(W(tmp / "tree").c_str()), plat::S_OK);
  EXPECT_FALSE(fs::exists(tmp / "tree"));
  EXPECT_EQ(Read(tmp / "outside/keep/precious.txt"), "precious");

  // The link itself is not a folder to delete.
  fs::create_directory_symlink(tmp / "outside", tmp / "dirlink");
  EXPECT_EQ(DeleteFolderTree(W(tmp / "dirlink").c_str()), plat::E_FAIL);
  EXPECT_TRUE(fs::exists(tmp / "outside/keep/precious.txt"));
}

TEST(FileSystem, DeleteFolderTreeRefusesDangerousOrWrongTargets) {
  TempDir tmp;
  fs::create_directories(tmp / "home/user/Pictures");
  Touch(tmp / "home/user/Pictures/p.jpg");
  Touch(tmp / "plain.txt");
  // HOME points into the temporary folder, so the home folder rules can be tried without going
  // near the real one.
  ScopedEnv home("HOME", (tmp / "home/user").c_str());

  const std::wstring refused[] = {
      L"/",
      L"//",
      L"\\\\server\\share\\photos",
      L"\\rooted\\photos",
      L"/a",                 // shorter than four characters with its separator
      W(tmp / "home/user"),  // the home folder
      W(tmp / "home/user/"),
      W(tmp / "home"),  // a folder that holds it
      W(tmp / "home/user/../user"),
      W(tmp / "plain.txt"),  // not a folder
      W(tmp / "missing"),
      L"/proc",  // a mount point
  };
  // Different spellings of one folder, with a trailing slash or with "..", must be refused alike.
  // The path is printed on failure because the loop hides which entry it was.
  for (const auto& p : refused)
    EXPECT_EQ(DeleteFolderTree(p.c_str()), plat::E_FAIL) << WideToUtf8(std::wstring_view(p));
  EXPECT_EQ(DeleteFolderTree(nullptr), plat::E_FAIL);
  // A refusal must come before anything is removed, so the picture is still there after all the
  // attempts.
  EXPECT_TRUE(fs::exists(tmp / "home/user/Pictures/p.jpg"));
  // Below the home folder is fine.
  EXPECT_EQ(DeleteFolderTree(W(tmp / "home/user/Pictures").c_str()), plat::S_OK);
}

TEST(FileSystem, DeleteFolderTreeRefusesSystemFoldersAndOtherUsersFolders) {
  // The system folders are checked by name (nothing is deleted to find out).
  const struct {
    const char* path;
    bool refused;
  } cases[] = {
      {"/", true},
      {"/usr", true},
      {"/usr/local/share/app", true},
      {"/etc", true},
      {"/etc/ssl", true},
      {"/boot/grub", true},
      {"/var", true},
      {"/opt", true},
      {"/home", true},
      {"/srv", true},
      {"/tmp", true},
      {"/root", true},
      {"/tmp/photos", false},
      {"/var/tmp/photos", false},
      {"/home/ann/Pictures", false},
      {"/opt/app/cache", false},
      {"/srv/share/album", false},
      {"/usrx", false},
  };
  // /usr and /etc are refused along with what lies below them, while /tmp, /opt, /srv and /home
  // are refused themselves but allow the deeper folders listed. "/usrx" is allowed, so names are
  // compared by whole path components and not by leading characters.
  for (const auto& c : cases) EXPECT_EQ(SystemFolderRefused(c.path), c.refused) << c.path;

  // A folder of another user is left whole. Only root can give a folder away.
  if (geteuid() == 0) {
    TempDir tmp;
    fs::create_directories(tmp / "theirs/sub");
    Touch(tmp / "theirs/sub/photo.jpg");
    ASSERT_EQ(chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(DeleteFolderTree(W(tmp / "theirs").c_str()), plat::E_FAIL);
    EXPECT_TRUE(fs::exists(tmp / "theirs/sub/photo.jpg"));
    // With the owner set back to root the same tree can be deleted, which shows that ownership
    // alone caused the refusal.
    ASSERT_EQ(chown((tmp / "theirs").c_str(), 0, 0), 0);
    EXPECT_EQ(DeleteFolderTree(W(tmp / "theirs").c_str()), plat::S_OK);
  }
}

TEST(FileSystem, DeleteFolderTreeReportsAPartialDeletion) {
  TempDir tmp;
  // Nested deeper than the process may hold folders open: the innermost levels cannot be reached.
  std::string deep = tmp / "tree";
  for (int i = 0; i < 40; ++i) deep += "/d";
  fs::create_directories(deep);
  Touch(deep + "/leaf.txt");

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // New descriptors take the lowest free numbers, and the limit caps those numbers.
  const int firstFree = dup(0);
  ASSERT_GE(firstFree, 0);
  close(firstFree);
  rlimit tight = old;
  // The limit is one above the highest number allowed. If the first free one is 5, the limit
  // becomes 13 and 5 to 12 remain, which is 8 open descriptors for a tree of more than 40 levels.
  // The hard limit is kept so that the old value can be restored.
  tight.rlim_cur = static_cast<rlim_t>(firstFree + 8);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const HRESULT hr = DeleteFolderTree(W(tmp / "tree").c_str());
  // Restored before the checks, since later steps need descriptors of their own.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);

  // Running out of descriptors must show as a failure, and the unreachable leaf must still exist.
  EXPECT_EQ(hr, plat::E_FAIL);
  EXPECT_TRUE(fs::exists(deep + "/leaf.txt"));
  // With room to work the same tree goes completely.
  EXPECT_EQ(DeleteFolderTree(W(tmp / "tree").c_str()), plat::S_OK);
  EXPECT_FALSE(fs::exists(tmp / "tree"));
}

TEST(FileSystem, DeleteFileOrFolder) {
  TempDir tmp;
  Touch(tmp / "f.txt");
  fs::create_directories(tmp / "dir/sub");
  Touch(tmp / "dir/sub/x");
  EXPECT_TRUE(DeleteFileOrFolder(W(tmp / "f.txt").c_str(), 0, 1, nullptr));
  EXPECT_FALSE(fs::exists(tmp / "f.txt"));
  // A folder goes with all its content, and the trailing slash is accepted.
  EXPECT_TRUE(DeleteFileOrFolder(W(tmp / "dir/").c_str(), 0, 1, nullptr));
  EXPECT_FALSE(fs::exists(tmp / "dir"));
  // Already gone counts as deleted.
  EXPECT_TRUE(DeleteFileOrFolder(W(tmp / "f.txt").c_str(), 0, 1, nullptr));
  EXPECT_FALSE(DeleteFileOrFolder(L"", 0, 1, nullptr));
  EXPECT_FALSE(DeleteFileOrFolder(nullptr, 0, 1, nullptr));
}

TEST(FileSystem, DeleteToTrash) {
  const std::string root = plat::test::TrashHome::Root();
  const std::string trash = plat::test::TrashHome::Trash();
  Touch(root + "/photo-b.jpg", "pixels");
  // The second argument is 1 here, which moves the file to the trash; with 0, as in the test
  // above, it is deleted outright.
  EXPECT_TRUE(DeleteFileOrFolder(W(root + "/photo-b.jpg").c_str(), 1, 1, nullptr));
  EXPECT_FALSE(fs::exists(root + "/photo-b.jpg"));
  EXPECT_EQ(Read(trash + "/files/photo-b.jpg"), "pixels");
  EXPECT_TRUE(IsRecycleBinFolder(W(trash + "/files").c_str()));
  EXPECT_TRUE(IsRecycleBinFolder(W(trash).c_str()));

  // When the trash cannot take it, the file stays; it is never deleted instead.
  Touch(root + "/photo-c.jpg", "pixels");
  {
    // The inner scope ends the blocking right after the one call that must fail.
    plat::test::BlockedTrash blocked;
    EXPECT_FALSE(DeleteFileOrFolder(W(root + "/photo-c.jpg").c_str(), 1, 1, nullptr));
  }
  EXPECT_EQ(Read(root + "/photo-c.jpg"), "pixels");
}

TEST(FileSystem, CopyFileOrFolder) {
  TempDir tmp;
  fs::create_directories(tmp / "src/sub");
  Touch(tmp / "src/a.txt", "A");
  Touch(tmp / "src/sub/b.txt", "B");
  fs::create_directory(tmp / "dest");

  // Into an existing folder under the source's name.
  EXPECT_TRUE(CopyFileOrFolder(W(tmp / "src/a.txt").c_str(), W(tmp / "dest").c_str(), nullptr));
  EXPECT_EQ(Read(tmp / "dest/a.txt"), "A");
  // To a new name with missing parents, then over a file that is in the way.
  EXPECT_TRUE(
      CopyFileOrFolder(W(tmp / "src/sub/b.txt").c_str(), W(tmp / "dest/new/deeper/c.txt").c_str(), nullptr));
  EXPECT_EQ(Read(tmp / "dest/new/deeper/c.txt"), "B");
  EXPECT_TRUE(
      CopyFileOrFolder(W(tmp / "src/a.txt").c_str(), W(tmp / "dest/new/deeper/c.txt").c_str(), nullptr));
  EXPECT_EQ(Read(tmp / "dest/new/deeper/c.txt"), "A");
  // A whole tree.
  EXPECT_TRUE(CopyFileOrFolder(W(tmp / "src").c_str(), W(tmp / "dest").c_str(), nullptr));
  EXPECT_EQ(Read(tmp / "dest/src/sub/b.txt"), "B");
  // Never into itself, never from nothing.
  EXPECT_FALSE(CopyFileOrFolder(W(tmp / "src").c_str(), W(tmp / "src/sub").c_str(), nullptr));
  EXPECT_FALSE(CopyFileOrFolder(W(tmp / "none").c_str(), W(tmp / "dest").c_str(), nullptr));
  EXPECT_FALSE(CopyFileOrFolder(L"", W(tmp / "dest").c_str(), nullptr));
}

TEST(FileSystem, RecycleBinFolderIsNamedByDesktopIni) {
  TempDir tmp;
  fs::create_directories(tmp / "bin");
  fs::create_directories(tmp / "other");
  // The shell writes desktop.ini as UTF-16LE with a byte-order mark.
  const std::u16string text = u"[.ShellClassInfo]\r\nCLSID={645ff040-5081-101b-9f08-00aa002f954e}\r\n";
  std::ofstream out(tmp / "bin/desktop.ini", std::ios::binary);
  out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
  // Writes the low byte first, so '[' becomes 5B 00.
  for (char16_t c : text) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  // Closing flushes the stream; otherwise the function could read an incomplete file.
  out.close();
  // Has the right class id but under another section, so it must not count.
  std::ofstream(tmp / "other/desktop.ini") << "[.ShellClassInfo]\nIconResource=x.dll,0\n"
                                           << "[Other]\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\n";
  EXPECT_TRUE(IsRecycleBinFolder(W(tmp / "bin").c_str()));
  EXPECT_FALSE(IsRecycleBinFolder(W(tmp / "other").c_str()));
  EXPECT_FALSE(IsRecycleBinFolder(W(tmp.path()).c_str()));
  EXPECT_FALSE(IsRecycleBinFolder(nullptr));
  fs::create_directories(tmp / (".Trash-" + std::to_string(getuid())) + "/files");
  // The per-user trash folder is recognised by its name and layout, with no desktop.ini in it.
  EXPECT_TRUE(IsRecycleBinFolder(W(tmp / (".Trash-" + std::to_string(getuid()))).c_str()));
}

}  // namespace
