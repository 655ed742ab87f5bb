// The filter's about box without a desktop: where it is placed, what it draws (the picture, the
// notice, the version line and their fallbacks), and the modal run on the headless window system,
// closed by a click, Enter or Escape, the editor's window disabled meanwhile.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/VersionInfo.h"
#include "platform/tests/TempDir.h"
#include "plugin/shell/AboutBox.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {
namespace {

TEST(AboutBoxPlace, CentredAThirdDownAndKeptOnTheScreen) {
  struct Case {
    const char* what;
    AboutBox parent;
    bool systemMenu;
    int32_t x, y;
  };
  const Case cases[] = {
      {"the desktop", {0, 0, 1280, 1024}, false, (1280 - 451) / 2 - 12, (1024 - 172) / 3},
      {"with a system menu the whole button width",
       {0, 0, 1280, 1024},
       true,
       (1280 - 451) / 2 - 18,
       (1024 - 172) / 3},
      {"an owner smaller than the box", {100, 100, 300, 200}, false, 88, 100},
      {"an owner near the right edge", {1000, 0, 1400, 300}, false, 1280 - 451, 42},
      {"an owner near the bottom", {0, 900, 1280, 1024}, false, (1280 - 451) / 2 - 12, 1024 - 172},
      {"a screen smaller than the box", {0, 0, 300, 100}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t screenWidth = c.parent.right < 1000 && c.parent.bottom < 150 ? 300 : 1280;
    const int32_t screenHeight = screenWidth == 300 ? 100 : 1024;
    int32_t x = -1, y = -1;
    CentreDialog(c.parent, kAboutWidth, kAboutHeight, screenWidth, screenHeight, c.systemMenu, &x, &y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

TEST(AboutBoxVersion, FromTheLibrarysRecordElseOneOrNothing) {
  plat::test::TempDir dir;
  std::ofstream(dir / "plain.so") << "no version record in here";
  const plat::VersionRecord own = plat::OwnVersion();
  const std::string ownText = "Version: " + std::to_string(own.major) + "." + std::to_string(own.minor) +
                              "." + std::to_string(own.build) + "." + std::to_string(own.revision);
  EXPECT_EQ(AboutVersionText(dir / "missing.so"), "");
  EXPECT_EQ(AboutVersionText(""), "");
  EXPECT_EQ(AboutVersionText(dir / "plain.so"), "Version: 1.0.0.0");
  EXPECT_EQ(AboutVersionText("/proc/self/exe"), ownText);
}

struct Ink {
  int32_t dark = 0;    // pixels of the text's colour (or near it)
  int32_t ground = 0;  // pixels of the given ground colour
};
Ink Count(const std::vector<uint8_t>& bgra, int32_t left, int32_t top, int32_t right, int32_t bottom,
          uint32_t ground) {
  Ink ink;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const uint8_t* p = &bgra[(static_cast<size_t>(y) * kAboutWidth + x) * 4];
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++ink.dark;
      if (p[0] == (ground & 0xFF) && p[1] == ((ground >> 8) & 0xFF) && p[2] == (ground >> 16)) ++ink.ground;
    }
  return ink;
}

TEST(AboutBoxPicture, TheLinesLieWhereTheyBelongOnTheirGrounds) {
  std::vector<uint8_t> picture;
  ASSERT_TRUE(ReadAboutPicture(ABOUT_PICTURE, &picture));
  const std::vector<uint8_t> box = DrawAboutBox(ABOUT_PICTURE, "Version: 3.1.0.0");
  ASSERT_EQ(box.size(), static_cast<size_t>(kAboutWidth) * kAboutHeight * 4);
  // The notice: 50 characters about 5 pixels wide, on the notice's ground, within the box.
  const Ink notice =
      Count(box, kNoticeX, kNoticeY, kAboutWidth, kNoticeY + kAboutFontHeight, kNoticeBackground);
  EXPECT_GT(notice.dark, 150);
  EXPECT_GT(notice.ground, 1000);
  EXPECT_EQ(Count(box, kNoticeX + 50 * kAboutFontAverageWidth + 2, kNoticeY, kAboutWidth,
                  kNoticeY + kAboutFontHeight, kNoticeBackground)
                .dark,
            0);
  const Ink version =
      Count(box, kVersionX, kVersionY, kVersionX + 100, kVersionY + kAboutFontHeight, kVersionBackground);
  EXPECT_GT(version.dark, 40);
  EXPECT_GT(version.ground, 300);
  // Outside the two lines the picture stays as it is; without a version only the notice is drawn.
  EXPECT_TRUE(std::equal(box.begin(), box.begin() + kVersionY * kAboutWidth * 4, picture.begin()));
  const std::vector<uint8_t> noticeOnly = DrawAboutBox(ABOUT_PICTURE, "");
  EXPECT_TRUE(
      std::equal(noticeOnly.begin(), noticeOnly.begin() + kNoticeY * kAboutWidth * 4, picture.begin()));
  EXPECT_GT(
      Count(noticeOnly, kNoticeX, kNoticeY, kAboutWidth, kNoticeY + kAboutFontHeight, kNoticeBackground).dark,
      150);
}

TEST(AboutBoxPicture, OnlyAWholeBitmapOfTheBoxsSizeIsTaken) {
  plat::test::TempDir dir;
  std::ifstream in(ABOUT_PICTURE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  std::ofstream(dir / "cut.bmp", std::ios::binary) << bytes.substr(0, bytes.size() - 100);
  std::string wide = bytes;
  wide[18] = 1;  // 257 wide
  std::ofstream(dir / "wide.bmp", std::ios::binary) << wide;
  std::vector<uint8_t> out;
  for (const char* name : {"cut.bmp", "wide.bmp", "missing.bmp"})
    EXPECT_FALSE(ReadAboutPicture(dir / name, &out)) << name;
  // Without its picture the box is the notice's ground with the lines on it.
  const std::vector<uint8_t> plain = DrawAboutBox(dir / "missing.bmp", "");
  EXPECT_EQ(Count(plain, 0, 0, kAboutWidth, kNoticeY, kNoticeBackground).ground, kAboutWidth * kNoticeY);
}

// The modal run on the headless desktop: the box appears centred on the owner (or the screen), the
// owner is disabled while it shows, and the input closes it.
TEST(AboutBoxRun, AClickAnywhereOrAKeyClosesIt) {
  for (const char* how : {"click", "Escape", "Enter"}) {
    plat::HeadlessWindowSystem system(1280, 1024);
    std::vector<int> enabled;
    int32_t x = -1, y = -1;
    const plat::HeadlessWindowSystem::Screen* screen = nullptr;
    const bool ran = RunAboutBox(
        system, 0, [&](bool on) { enabled.push_back(on); },
        [&](plat::NativeWindow* window) {
          window->GetClientOrigin(&x, &y);
          screen = plat::HeadlessWindowSystem::GetScreen(window);
          EXPECT_TRUE(screen && screen->presents > 0 && screen->width == kAboutWidth) << how;
          const std::string h = how;
          if (h == "click") {
            system.MoveMouse(x + 440, y + 160);  // a corner, far from the text
            system.PressButton(0);
          } else {
            system.KeyDown(h == "Enter" ? plat::VK_RETURN : plat::VK_ESCAPE);
          }
        });
    EXPECT_TRUE(ran) << how;
    EXPECT_EQ(x, (1280 - 451) / 2 - 12) << how;
    EXPECT_EQ(y, (1024 - 172) / 3) << how;
    EXPECT_EQ(enabled, (std::vector<int>{0, 1})) << how;
  }
}

// Through the entry point: the about record's window is the owner it disables and enables again, the
// result stays noErr.
TEST(AboutBoxRun, TheAboutSelectorRunsItForTheEditorsWindow) {
  plat::HeadlessWindowSystem system(1280, 1024);
  static std::vector<std::pair<void*, int32_t>> calls;
  calls.clear();
  PSPlatformData platform{};
  platform.hwnd = reinterpret_cast<void*>(uintptr_t{0x4a0001});
  platform.setWindowEnabled = [](void* hwnd, int32_t on) { calls.emplace_back(hwnd, on); };
  PSAboutRecord about{&platform, nullptr};
  bool shown = false;
  AboutBoxSeam seam{&system, [&](plat::NativeWindow*) {
                      shown = true;
                      system.KeyDown(plat::VK_ESCAPE);
                    }};
  SetAboutBoxSeam(&seam);
  intptr_t data = 0;
  int16_t result = 0;
  ENTRYPOINT(kFilterSelectorAbout, &about, &data, &result);
  SetAboutBoxSeam(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(result, kNoErr);
  EXPECT_EQ(data, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(platform.hwnd, 0));
  EXPECT_EQ(calls[1], std::make_pair(platform.hwnd, 1));
}

}  // namespace
}  // namespace LumetrixShell
