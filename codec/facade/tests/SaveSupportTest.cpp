// The facade's safe save: a save killed before its rename leaves the old file whole and a
// temporary file that the next save into the folder removes; output == input is recognised
// through hard and symbolic links.
#include "codec/facade/SaveSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "codec/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using codectest::TempDir;
using MyApp::SafeFileWrite;

std::wstring W(const fs::path& p) {
  const std::string s = p.string();
  return std::wstring(s.begin(), s.end());
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SafeFileWrite, AKilledSaveKeepsTheOldFileAndItsLeftoverIsRemovedNextTime) {
  TempDir dir;
  const fs::path target = dir.path / "photo.jpg";
  std::ofstream(target, std::ios::binary) << "the old photo";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SafeFileWrite file(W(target).c_str());
    const std::string bytes(100000, 'n');
    if (file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(Slurp(target), "the old photo");
  fs::path leftover;
  const std::string prefix = ".save-" + std::to_string(child) + "-";
  for (const auto& e : fs::directory_iterator(dir.path)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) leftover = e.path();
  }
  ASSERT_FALSE(leftover.empty());
  EXPECT_EQ(fs::file_size(leftover), 100000u);

  // Names that are not a dead process's temporary file stay: a live process's (init), other
  // shapes, and the user's own files.
  const char* kept[] = {".save-1-1.tmp", ".save-x-1.tmp", ".save-12.tmp", "notes.save-99999999-1.tmp",
                        "photo.jpg.meta-1.tmp"};
  for (const char* name : kept) std::ofstream(dir.path / name) << "keep";
  // The Exif rewrite's temporary file beside a dead save's.
  const fs::path meta = dir.path / (".save-" + std::to_string(child) + "-meta1.tmp");
  std::ofstream(meta) << "partial";

  SafeFileWrite next(W(dir.path / "other.png").c_str());
  ASSERT_TRUE(next.Write(reinterpret_cast<const uint8_t*>("new"), 3));
  ASSERT_TRUE(next.Commit());
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(meta));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir.path / name)) << name;
  EXPECT_EQ(Slurp(dir.path / "other.png"), "new");
  EXPECT_EQ(Slurp(target), "the old photo");
}

TEST(SafeFileWrite, SameFileSeesThroughLinks) {
  TempDir dir;
  const fs::path a = dir.path / "a.png", b = dir.path / "b.png";
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  fs::create_hard_link(a, dir.path / "hard.png");
  fs::create_symlink(a, dir.path / "soft.png");
  EXPECT_TRUE(SafeFileWrite::SameFile(W(a).c_str(), W(a).c_str()));
  EXPECT_TRUE(SafeFileWrite::SameFile(W(a).c_str(), W(dir.path / "." / "a.png").c_str()));
  EXPECT_TRUE(SafeFileWrite::SameFile(W(a).c_str(), W(dir.path / "hard.png").c_str()));
  EXPECT_TRUE(SafeFileWrite::SameFile(W(dir.path / "soft.png").c_str(), W(a).c_str()));
  EXPECT_FALSE(SafeFileWrite::SameFile(W(a).c_str(), W(b).c_str()));
  EXPECT_FALSE(SafeFileWrite::SameFile(W(a).c_str(), W(dir.path / "missing.png").c_str()));
  EXPECT_FALSE(SafeFileWrite::SameFile(nullptr, W(a).c_str()));
}

}  // namespace
