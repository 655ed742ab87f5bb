// Files made new: a name that exists, a link included, is never opened nor followed, and names
// made by CreateUniqueFile cannot be guessed.
#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using plat::test::TempDir;

// A file that cannot be opened gives an empty string, so a missing file fails a comparison with
// expected text just as an emptied one does.
std::string Slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(FileCreateNew, RefusesEveryNameThatExistsAndLeavesWhatItNamesAlone) {
  TempDir dir;
  const std::string victim = dir / "victim";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // anything tries to open it again.
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, dir / "link");
  // The link's target is never made here. An open that followed the link could create it, which
  // the check after the loop would show.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"victim", "link", "dangling"}) {
    const plat::FileHandle f =
        plat::FileOpen(plat::Utf8ToWide(dir / name), plat::FileAccess::Write, plat::FileCreation::CreateNew);
    EXPECT_EQ(f, plat::kInvalidFile) << name;
    // EXPECT_EQ does not stop the test, so a handle that was wrongly given out is still closed.
    if (f != plat::kInvalidFile) plat::FileClose(f);
  }
  EXPECT_EQ(Slurp(victim), "keep me");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));  // the dangling link made nothing
  EXPECT_EQ(plat::FileErrorText(EEXIST), "a file or a link is in the way (refused)");
}

TEST(FileCreateNew, UniqueFilesGetNamesOfTheirOwnAndCopyATargetsMode) {
  TempDir dir;
  const std::string target = dir / "target.jpg";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  std::set<std::wstring> names;
  for (int i = 0; i < 20; ++i) {
    std::wstring path;
    const plat::FileHandle f =
        plat::CreateUniqueFile(plat::Utf8ToWide(dir.path()), L".save-1-", L".tmp", &path);
    ASSERT_NE(f, plat::kInvalidFile);
    ASSERT_TRUE(plat::FileCopyModeOf(f, plat::Utf8ToWide(target)));
    plat::FileClose(f);
    const std::string name = fs::path(plat::WideToUtf8(path)).filename().string();
    EXPECT_EQ(name.rfind(".save-1-", 0), 0u) << name;
    // The prefix has 8 characters, the part made for each file 16 and the suffix 4, so a name is
    // 28 long.
    EXPECT_EQ(name.size(), std::string(".save-1-").size() + 16 + 4) << name;
    EXPECT_EQ(fs::status(plat::WideToUtf8(path)).permissions(), fs::perms(0640)) << name;
    names.insert(path);
  }
  // The set drops repeats, so one name given out twice would leave fewer than 20.
  EXPECT_EQ(names.size(), 20u);
  // A folder that cannot hold the file says why.
  std::wstring none;
  EXPECT_EQ(plat::CreateUniqueFile(plat::Utf8ToWide(dir / "missing"), L"x", L"", &none), plat::kInvalidFile);
  EXPECT_EQ(plat::LastFileError(), ENOENT);
}

}  // namespace
