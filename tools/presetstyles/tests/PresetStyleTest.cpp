/*
 * Guards the committed preset files from two sides: one test regenerates them from their
 * descriptions and compares the bytes, the other reads one back through the style reader and
 * checks chosen fields. A change to the effect table, the file writer or a description shows up
 * here until the presets are regenerated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/edit/StyleFile.h"
#include "platform/tests/TempDir.h"
#include "tools/presetstyles/PresetStyle.h"

namespace {

// Binary mode keeps line endings as they are, so the comparison is byte for byte.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The committed presets are what the descriptions give (regenerate.sh rewrites them).
TEST(PresetStyles, CommittedFilesMatchTheirDescriptions) {
  plat::test::TempDir dir;
  const char* names[] = {"evening", "natural", "slim", "soft-glow"};
  // The ActionID is i + 1, so the order of the names has to match the order in which the committed
  // files were numbered.
  for (int i = 0; i < 4; ++i) {
    std::string error;
    const std::string out = dir / (std::string(names[i]) + ".ini");
    ASSERT_TRUE(presets::WritePresetStyle(std::string(LUMETRIX_STYLES) + "/" + names[i] + ".txt", out, i + 1,
                                          nullptr, &error))
        << error;
    EXPECT_EQ(Read(out), Read(std::string(LUMETRIX_PRESETS) + "/" + names[i] + ".ini")) << names[i];
  }
}

TEST(PresetStyles, EveningSetsItsEffectsAndColours) {
  MyApp::tagStyleParam b = MyApp::tagStyleParam::MakeDefault();
  MyApp::StyleFileHeader h;
  MyApp::StyleFileFindings f;
  ASSERT_TRUE(MyApp::ReadStyleFile(std::string(LUMETRIX_PRESETS) + "/evening.ini", &b, &h, &f));
  // f[0] is evaluated only when the check fails, that is, when there is at least one finding.
  EXPECT_TRUE(f.empty()) << f[0];
  EXPECT_EQ(h.styleType, MyApp::kStyleTypePreset);
  EXPECT_EQ(h.customName, L"Evening makeup");
  EXPECT_TRUE(b.enableSkin && b.enableCleanup && b.enableMakeup);
  EXPECT_TRUE(b.deBlemishEnable && b.deBlemishTotalEnable);
  EXPECT_EQ(b.skinCleanIntensity, 50);
  EXPECT_EQ(b.eyeShadowColorCount, 2);
  EXPECT_EQ(b.eyeShadowColors[0], 0x3D4E6B);  // #6B4E3D as 0x00BBGGRR
  // Red is in the lowest byte: 0x2E20A0 is #A0202E.
  EXPECT_EQ(b.lipstickColor, 0x2E20A0);
  EXPECT_EQ(b.lipGlossIntensity, 30);
  EXPECT_EQ(MyApp::tagStyleParam::HasEnabledEffect(&b), 1);
}

}  // namespace
