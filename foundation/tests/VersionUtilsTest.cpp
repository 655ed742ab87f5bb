/*
 * Checks the version text of a file and the data folder built from its version record, comparing
 * both with what the platform layer reports for the running program.
 */
#include "foundation/VersionUtils.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/StringUtils.h"
#include "platform/Folders.h"
#include "platform/VersionInfo.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::ScopedEnv;
using plat::test::TempDir;

// The running test program serves as a file that is sure to exist and is expected to carry a
// version record.
std::wstring Exe() {
  return Utf8ToWide(std::string_view(plat::ExecutablePath()));
}

std::wstring Numbers(const plat::VersionRecord& v, bool revision) {
  std::wstring s =
      std::to_wstring(v.major) + L"." + std::to_wstring(v.minor) + L"." + std::to_wstring(v.build);
  if (revision) s += L"." + std::to_wstring(v.revision);
  return s;
}

TEST(VersionUtils, FileVersionTextOfABinary) {
  const auto own = plat::OwnVersion();
  // The start value 99 shows whether the outputs are written.
  uint32_t major = 99, minor = 99, build = 99, revision = 99;
  EXPECT_EQ(GetFileVersionText(Exe().c_str(), &major, &minor, &build, &revision), Numbers(own, true));
  EXPECT_EQ(major, own.major);
  EXPECT_EQ(minor, own.minor);
  EXPECT_EQ(build, own.build);
  EXPECT_EQ(revision, own.revision);
  EXPECT_EQ(GetFileVersionText(Exe().c_str(), nullptr, nullptr, nullptr, nullptr), Numbers(own, true));

  TempDir tmp;
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // it is examined.
  std::ofstream(tmp / "notes.txt") << "text";
  const std::wstring notes = Utf8ToWide(std::string_view(tmp / "notes.txt"));
  EXPECT_EQ(GetFileVersionText(notes.c_str(), &major, nullptr, nullptr, nullptr), L"");
  EXPECT_EQ(GetFileVersionText(nullptr, nullptr, nullptr, nullptr, nullptr), L"");
  EXPECT_EQ(GetFileVersionText(L"", nullptr, nullptr, nullptr, nullptr), L"");
}

TEST(VersionUtils, PerUserDataFolderFromTheVersionRecord) {
  // Fixes the base folder, so the expected paths don't depend on who runs the test.
  ScopedEnv data("XDG_DATA_HOME", "/home/u/.local/share");
  const auto own = plat::OwnVersion();
  // Company "Velmora, Inc." is cut at its comma; the product name keeps its space.
  EXPECT_EQ(GetFileVersionPath(Exe().c_str(), true),
            L"/home/u/.local/share/Velmora/Velmora Lumetrix+/" + Numbers(own, false) + L"/");
  EXPECT_EQ(GetFileVersionPath(Exe().c_str(), false), L"/home/u/.local/share/Velmora/Velmora Lumetrix+/");
  // Without a readable record the base folder comes back alone and has no closing slash, unlike
  // the full paths above.
  EXPECT_EQ(GetFileVersionPath(nullptr, true), L"/home/u/.local/share");
  EXPECT_EQ(GetFileVersionPath(L"/nonexistent/file", true), L"/home/u/.local/share");
}

}  // namespace
