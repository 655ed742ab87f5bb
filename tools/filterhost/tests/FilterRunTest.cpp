// The filter module run by the host as an editor runs it, on the stand-in edition (which inverts the
// image): the selectors' order, the image going out and coming back with each side's row layout, the
// selection mask, transparency, cancel, a missing edition, and the settings replayed without a window;
// and the edition library itself replaying without a window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/filterhost/FilterHost.h"

namespace filterhost {
namespace {

namespace fs = std::filesystem;

HostImage Gradient(int32_t width, int32_t height, int32_t planes = 3) {
  HostImage image;
  image.width = width;
  image.height = height;
  image.planes = planes;
  image.pixels.resize(static_cast<size_t>(width) * height * planes);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 5);
  return image;
}

bool IsInverted(const HostImage& before, const HostImage& after) {
  for (size_t i = 0; i < before.pixels.size(); ++i) {
    const bool colour = before.planes == 3 || i % 4 != 3;
    const uint8_t want = colour ? static_cast<uint8_t>(255 - before.pixels[i]) : before.pixels[i];
    if (after.pixels[i] != want) return false;
  }
  return true;
}

// A plug-in folder of its own for each case: the module and, in its "bin" folder, the stand-in edition.
class FilterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::temp_directory_path() /
            ("filterhost-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::create_directories(root_ / "plugin" / "bin");
    fs::create_directories(root_ / "settings");
    fs::copy_file(SHELL_MODULE, root_ / "plugin" / "LumetrixPlusShell64.so");
    ::setenv("LX_STANDIN_SETTINGS", (root_ / "settings").c_str(), 1);
    ::unsetenv("LX_STANDIN_ACTION");
  }
  void TearDown() override {
    ::unsetenv("LX_STANDIN_SETTINGS");
    ::unsetenv("LX_STANDIN_ACTION");
    fs::remove_all(root_);
  }
  void InstallEdition() {
    fs::copy_file(STANDIN_EDITION, root_ / "plugin" / "bin" / "libLumetrixPlusDll.so");
  }
  void Load(FilterHost& host) {
    std::string error;
    ASSERT_TRUE(host.Load((root_ / "plugin" / "LumetrixPlusShell64.so").string(), &error)) << error;
  }
  std::string Settings(const char* name) const { return (root_ / "settings" / name).string(); }
  std::string Replayed() const {
    std::ifstream in(root_ / "settings" / "replayed.txt");
    std::string s;
    std::getline(in, s);
    return s;
  }
  fs::path root_;
};

TEST_F(FilterRun, MenuRunInvertsAndRecordsTheSettings) {
  InstallEdition();
  FilterHost host;
  Load(host);
  const HostImage before = Gradient(5, 4);
  HostImage image = before;
  const char* path = std::getenv("PATH");
  const std::string searchPath = path ? path : "";
  EXPECT_EQ(host.Run(image, RunKind::Menu), kNoErr);
  EXPECT_TRUE(IsInverted(before, image));
  // The edition is loaded by its path: the process's search path stays as it was.
  path = std::getenv("PATH");
  EXPECT_EQ(path ? path : "", searchPath);
  EXPECT_EQ(host.selectors, (std::vector<int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(host.windowEnabled, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(host.displayTiles, 1);
  EXPECT_EQ(host.state.registeredPath, Settings("1.ini"));
  EXPECT_EQ(host.state.recordedName, "1.ini");
}

TEST_F(FilterRun, TransparencyIsKeptAndTheColoursArriveOverWhite) {
  InstallEdition();
  FilterHost host;
  Load(host);
  HostImage image = Gradient(3, 2, 4);
  const uint8_t pixels[6][4] = {{255, 0, 0, 128}, {10, 20, 30, 0}, {1, 2, 3, 255},
                                {9, 9, 9, 255},   {0, 0, 0, 64},   {200, 100, 50, 255}};
  std::memcpy(image.pixels.data(), pixels, sizeof pixels);
  EXPECT_EQ(host.Run(image, RunKind::Menu), kNoErr);
  // The edition saw (255, 126, 126) and white; it gave back their inverse. Transparency is untouched.
  const uint8_t want[3][4] = {{0, 129, 129, 128}, {0, 0, 0, 0}, {254, 253, 252, 255}};
  EXPECT_EQ(std::memcmp(image.pixels.data(), want, sizeof want), 0);
}

TEST_F(FilterRun, SelectionMaskBlendsResultAndSource) {
  InstallEdition();
  FilterHost host;
  Load(host);
  HostImage image;
  image.width = 4;
  image.height = 1;
  image.pixels = {0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 40, 100};
  // 0 and 255 take the result, as the shell has always done; values between blend it with the source.
  const std::vector<uint8_t> mask = {0, 255, 128, 64};
  HostLayout layout;
  layout.mask = &mask;
  EXPECT_EQ(host.Run(image, RunKind::Menu, layout), kNoErr);
  const std::vector<uint8_t> want = {255, 255, 255, 255, 255, 255, 128, 128, 128, 163, 83, 113};
  EXPECT_EQ(image.pixels, want);
}

// Rows move one by one with each side's row length, over a height beyond what 16 bits hold.
TEST_F(FilterRun, RowsWithDifferentStridesAndTallImages) {
  InstallEdition();
  struct Case {
    int32_t width, height, inPadding, outPadding;
  };
  const Case cases[] = {{5, 7, 8, 0}, {5, 7, 0, 12}, {2, 40000, 4, 0}, {3, 33000, 0, 8}};
  for (const Case& c : cases) {
    FilterHost host;
    Load(host);
    const HostImage before = Gradient(c.width, c.height);
    HostImage image = before;
    HostLayout layout;
    layout.inRowPadding = c.inPadding;
    layout.outRowPadding = c.outPadding;
    EXPECT_EQ(host.Run(image, RunKind::Menu, layout), kNoErr) << c.width << "x" << c.height;
    EXPECT_TRUE(IsInverted(before, image)) << c.width << "x" << c.height;
  }
}

TEST_F(FilterRun, CancelLeavesTheImage) {
  InstallEdition();
  ::setenv("LX_STANDIN_ACTION", "cancel", 1);
  FilterHost host;
  Load(host);
  const HostImage before = Gradient(4, 3);
  HostImage image = before;
  EXPECT_EQ(host.Run(image, RunKind::Menu), kUserCanceledErr);
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_EQ(host.windowEnabled, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(host.state.registeredPath.empty());
}

TEST_F(FilterRun, FailuresReachTheHost) {
  FilterHost host;
  Load(host);
  const HostImage before = Gradient(4, 3);
  HostImage image = before;
  // No edition in the plug-in folder: no window, the host window never disabled.
  EXPECT_EQ(host.Run(image, RunKind::Menu), kFilterBadParameters);
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_TRUE(host.windowEnabled.empty());

  InstallEdition();
  ::setenv("LX_STANDIN_ACTION", "norows", 1);
  EXPECT_EQ(host.Run(image, RunKind::Menu), kFilterBadParameters);  // a result flag without rows
  ::unsetenv("LX_STANDIN_ACTION");
  image.mode = kModeCMYKColor;
  EXPECT_EQ(host.Run(image, RunKind::Menu), kFilterBadMode);
  EXPECT_EQ(host.selectors, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(image.pixels, before.pixels);
}

TEST_F(FilterRun, ReplayUsesTheRegisteredOrRecordedSettings) {
  InstallEdition();
  HostState kept;
  {
    FilterHost first;
    Load(first);
    HostImage image = Gradient(4, 3);
    ASSERT_EQ(first.Run(image, RunKind::Menu), kNoErr);
    ASSERT_EQ(first.Run(image, RunKind::Menu), kNoErr);
    kept = first.state;
  }
  EXPECT_EQ(kept.registeredPath, Settings("2.ini"));

  // A host restarted: the registered path comes back; the played action replays without a window.
  FilterHost host;
  Load(host);
  host.state = kept;
  const HostImage before = Gradient(4, 3);
  HostImage image = before;
  EXPECT_EQ(host.Run(image, RunKind::Replay), kNoErr);
  EXPECT_TRUE(IsInverted(before, image));
  EXPECT_EQ(Replayed(), Settings("2.ini"));
  EXPECT_EQ(host.selectors, (std::vector<int16_t>{2, 3, 4, 5}));

  // An older recorded action replays its own settings file, which is then the registered one.
  host.state.recordedName = "1.ini";
  image = before;
  EXPECT_EQ(host.Run(image, RunKind::Replay), kNoErr);
  EXPECT_EQ(Replayed(), Settings("1.ini"));
  EXPECT_EQ(host.state.registeredPath, Settings("1.ini"));
  // A recorded name that leads out of the settings folder is not followed.
  host.state.recordedName = "../settings/2.ini";
  EXPECT_EQ(host.Run(image, RunKind::Replay), kNoErr);
  EXPECT_EQ(Replayed(), Settings("1.ini"));

  // The file an older action names is gone: the action fails rather than replay another run's
  // settings, and the registered path stays.
  host.state.recordedName = "2.ini";
  ASSERT_EQ(host.Run(image, RunKind::Replay), kNoErr);
  fs::remove(Settings("1.ini"));
  host.state.recordedName = "1.ini";
  image = before;
  EXPECT_EQ(host.Run(image, RunKind::Replay), kFilterBadParameters);
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_EQ(Replayed(), "");
  EXPECT_EQ(host.state.registeredPath, Settings("2.ini"));

  // The settings file is gone: the edition finishes without rows and the host is told.
  fs::remove(Settings("2.ini"));
  host.state.recordedName = "1.ini";
  image = before;
  EXPECT_EQ(host.Run(image, RunKind::Replay), kFilterBadParameters);
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_EQ(Replayed(), "");
}

// The editor's "repeat last filter" skips the parameters selector: the start replays silently.
TEST_F(FilterRun, RepeatReplaysTheLastRun) {
  InstallEdition();
  FilterHost host;
  Load(host);
  HostImage image = Gradient(3, 3);
  ASSERT_EQ(host.Run(image, RunKind::Menu), kNoErr);
  const HostImage before = image;
  EXPECT_EQ(host.Run(image, RunKind::Repeat), kNoErr);
  EXPECT_TRUE(IsInverted(before, image));
  EXPECT_EQ(Replayed(), Settings("1.ini"));
}

// The edition library itself in the plug-in folder: a replay of plain settings hands back the
// document's own pixels; without its settings file the host is told; a window run without a display to
// show the window on ends as a cancel. Its data (database, configuration) go to the case's own folders.
TEST_F(FilterRun, TheEditionReplaysWithoutAWindow) {
  fs::copy_file(EDITION_LIBRARY, root_ / "plugin" / "bin" / "libLumetrixPlusDll.so");
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  const std::string settings = Settings("0123456789ABCDEF0123456789ABCDEF.ini");
  std::ofstream(settings) << "[CustomInfo]\nStyleType=0\nActionID=0\nCustomName=LastPSDIY\n";
  FilterHost host;
  Load(host);
  const HostImage before = Gradient(6, 5);
  HostImage image = before;
  host.state.registeredPath = settings;
  host.state.recordedName = fs::path(settings).filename().string();
  EXPECT_EQ(host.Run(image, RunKind::Replay), kNoErr);
  EXPECT_EQ(image.pixels, before.pixels);

  fs::remove(settings);
  EXPECT_EQ(host.Run(image, RunKind::Replay), kFilterBadParameters);
  EXPECT_EQ(image.pixels, before.pixels);

  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  ::unsetenv("DISPLAY");
  EXPECT_EQ(host.Run(image, RunKind::Menu), kUserCanceledErr);
  EXPECT_EQ(image.pixels, before.pixels);
  if (display) ::setenv("DISPLAY", kept.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace filterhost
