/*
 * Reads the version record out of the running test program and compares it with the one compiled
 * in, then checks that files without a usable record give no value. The program's own binary
 * serves both tests: intact in the first, and as the source of damaged copies in the second.
 */
#include "platform/VersionInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Folders.h"
#include "platform/tests/TempDir.h"

namespace {

using plat::test::TempDir;

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(VersionInfo, TheRecordCompiledInIsReadBackFromTheBinary) {
  const plat::VersionRecord own = plat::OwnVersion();
  EXPECT_EQ(own.company, "Velmora, Inc.");
  EXPECT_EQ(own.product, "Velmora Lumetrix+");
  // A record whose numbers were all left at zero fails here.
  EXPECT_GT(own.major + own.minor + own.build, 0);

  const auto file = plat::ReadFileVersion(plat::ExecutablePath());
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->major, own.major);
  EXPECT_EQ(file->minor, own.minor);
  EXPECT_EQ(file->build, own.build);
  EXPECT_EQ(file->revision, own.revision);
  EXPECT_EQ(file->company, own.company);
  EXPECT_EQ(file->product, own.product);
}

TEST(VersionInfo, FilesWithoutARecordAnswerNothing) {
  TempDir tmp;
  EXPECT_FALSE(plat::ReadFileVersion("").has_value());
  EXPECT_FALSE(plat::ReadFileVersion(tmp / "missing").has_value());
  std::ofstream(tmp / "text.txt") << "not a binary at all";
  EXPECT_FALSE(plat::ReadFileVersion(tmp / "text.txt").has_value());

  // Damaged copies of a real binary: cut short, or with the section table pointing past the end.
  const std::vector<char> exe = ReadAll(plat::ExecutablePath());
  ASSERT_GT(exe.size(), 4096u);
  // Keeps the ELF header but cuts off whatever it refers to beyond the first 4096 bytes.
  WriteAll(tmp / "head", std::vector<char>(exe.begin(), exe.begin() + 4096));
  EXPECT_FALSE(plat::ReadFileVersion(tmp / "head").has_value());
  std::vector<char> bad = exe;
  // In a 64-bit ELF header these eight bytes hold the file offset of the section table. Filled
  // with 0x7F they give a huge offset that is still positive as a signed number.
  for (int i = 0; i < 8; ++i) bad[0x28 + i] = static_cast<char>(0x7F);
  WriteAll(tmp / "bad", bad);
  EXPECT_FALSE(plat::ReadFileVersion(tmp / "bad").has_value());
  // Starts again from the intact image, so that only the section count is damaged.
  bad = exe;
  bad[0x3C] = static_cast<char>(0xFF);  // more sections than the file holds
  bad[0x3D] = static_cast<char>(0x7F);
  WriteAll(tmp / "many", bad);
  EXPECT_FALSE(plat::ReadFileVersion(tmp / "many").has_value());
}

}  // namespace
