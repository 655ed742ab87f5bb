// The view tool bar's face checks, face strip and file name, without elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/ViewToolBarRules.h"

namespace MyApp {
namespace {

// Drives the tool bar's state object without any interface elements and records what it asks of
// its host. Requests such as LockFace and CompareMode go into one ordered list, since the order in
// which modes end and begin is part of the rules. The bar asks the host to change a mode, and the
// view manager confirms it later through SetLockFaceCheck or SetKeypointsCheck. The tests play
// both sides: they set a check box, call the handler, compare the list and then confirm.
class FakeBarHost : public IViewToolBarHost {
 public:
  void LockFace(int32_t on) override { calls.push_back("LockFace " + std::to_string(on)); }
  void ShowKeypoints(int32_t on) override { calls.push_back("ShowKeypoints " + std::to_string(on)); }
  bool HasViewer() const override { return viewer; }
  void ShowCompareControls(bool show) override { compareShown = show; }
  void SetCompareMode(int32_t mode) override { calls.push_back("CompareMode " + std::to_string(mode)); }
  void ZoomToFit() override { calls.push_back("ZoomToFit"); }
  void ReportUsage(int32_t action, int32_t value) override {
    calls.push_back("Usage " + std::to_string(action) + " " + std::to_string(value));
  }
  int32_t DemoNeedShow() const override { return demo; }

  bool viewer = true;
  // Starts as true so that the hiding done by Create can be observed.
  bool compareShown = true;
  int32_t demo = 1;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Gives each test a bar that is created and active, with an empty call list. The host is declared
// before the bar because the bar is built with its address and must not outlive it.
struct ToolBarFixture : ::testing::Test {
  FakeBarHost host;
  CViewToolBarState bar{&host};
  void SetUp() override {
    bar.Create();
    bar.Activate(1, 0);
    // Drops whatever the setup itself requested, so the tests can compare the whole list.
    host.calls.clear();
  }
};

TEST(FaceStrip, WidthShowsAtMostFiveFaces) {
  // The width is the faces, 4 between neighbours and 42 around them: two faces of 60 give 120 + 4
  // + 42 = 166. From five faces on it stays at 300 + 16 + 42 = 358. No faces give 0, not the bare
  // 42.
  EXPECT_EQ(FaceStripWidth(1, 60), 60 + 42);
  EXPECT_EQ(FaceStripWidth(2, 60), 2 * 60 + 4 + 42);
  EXPECT_EQ(FaceStripWidth(5, 60), 5 * 60 + 58);
  EXPECT_EQ(FaceStripWidth(6, 60), 5 * 60 + 58);
  EXPECT_EQ(FaceStripWidth(0, 60), 0);
}

TEST(FaceStrip, NextFaceWraps) {
  // The arguments are the selected index and the face count. An answer of -1 means no change, and
  // an index outside the list gets it too.
  EXPECT_EQ(NextFaceIndex(0, 3), 1);
  EXPECT_EQ(NextFaceIndex(2, 3), 0) << "last to first";
  EXPECT_EQ(NextFaceIndex(0, 1), -1) << "one face: nothing";
  EXPECT_EQ(NextFaceIndex(-1, 3), -1) << "no selection";
  EXPECT_EQ(NextFaceIndex(3, 3), -1);
}

TEST_F(ToolBarFixture, CreateHidesTheFaceControlsAndActivateShowsTheChecks) {
  // The fixture's bar is already active, so the state right after Create needs a second bar with
  // its own host.
  FakeBarHost other;
  CViewToolBarState fresh{&other};
  fresh.Create();
  for (ViewToolBarControl c : {kBarRefreshFace, kBarShowDemo, kBarLockFace, kBarShowKeypoints, kBarSize}) {
    EXPECT_FALSE(fresh.Control(c).visible) << kViewToolBarElementNames[static_cast<std::size_t>(c)];
  }
  EXPECT_FALSE(other.compareShown);
  fresh.Activate(1, 7);
  EXPECT_TRUE(fresh.Control(kBarLockFace).visible);
  EXPECT_TRUE(fresh.Control(kBarShowKeypoints).visible);
  EXPECT_FALSE(fresh.Control(kBarRefreshFace).visible);
  EXPECT_TRUE(other.compareShown);
  EXPECT_EQ(fresh.ActivationArgument(), 7);
  // The flag is compared before the argument is stored, so a repeated activation keeps the old 7.
  fresh.Activate(1, 9);
  EXPECT_EQ(fresh.ActivationArgument(), 7) << "an unchanged flag does nothing";
}

TEST_F(ToolBarFixture, KeypointsWhileLockFaceEndsLockFaceFirst) {
  // A real click changes the check box before its handler runs; SetChecked takes that part because
  // the handler reads the box.
  bar.SetChecked(kBarLockFace, true);
  bar.OnLockFaceClicked();
  EXPECT_EQ(host.calls, (Calls{"Usage 2402 1", "CompareMode 0", "ZoomToFit", "LockFace 1"}));
  bar.SetLockFaceCheck(1);  // the view manager confirms the mode
  EXPECT_EQ(bar.FaceModeState(), kFaceModeLockFace);
  host.calls.clear();
  bar.SetChecked(kBarShowKeypoints, true);
  bar.OnKeypointsClicked();
  // Lock face must end before the compare mode changes and the key points appear, otherwise both
  // face modes would be on together.
  EXPECT_EQ(host.calls, (Calls{"Usage 3101 2", "LockFace 0", "CompareMode 2", "ShowKeypoints 1"}));
  EXPECT_FALSE(host.compareShown);
  bar.SetKeypointsCheck(1);
  EXPECT_EQ(bar.FaceModeState(), kFaceModeKeypoints);
  EXPECT_TRUE(bar.Control(kBarRefreshFace).visible);
  EXPECT_TRUE(bar.Control(kBarShowDemo).visible);
  // The demo box takes its check from the host's DemoNeedShow, which is 1 by default here.
  EXPECT_TRUE(bar.Control(kBarShowDemo).checked);
  host.calls.clear();
  // With argument 0 the toggle takes the check box as it stands instead of inverting it. Box and
  // state already agree, so no request goes out.
  bar.ToggleKeypoints(0);
  EXPECT_TRUE(host.calls.empty()) << "already in key-point mode";
}

TEST_F(ToolBarFixture, LockFaceWhileKeypointsEndsKeypointsFirst) {
  bar.SetKeypointsCheck(1);
  host.calls.clear();
  bar.ToggleLockFace(1);  // the shortcut inverts the check box
  EXPECT_TRUE(bar.Control(kBarLockFace).checked);
  // No usage entry appears, unlike in the click test: the report belongs to the click handler and
  // not to the toggle.
  EXPECT_EQ(host.calls, (Calls{"ShowKeypoints 0", "CompareMode 0", "ZoomToFit", "LockFace 1"}));
  host.calls.clear();
  bar.ToggleLockFace(1);
  EXPECT_FALSE(bar.Control(kBarLockFace).checked);
  EXPECT_EQ(host.calls, (Calls{"LockFace 0"}));
  EXPECT_EQ(bar.FaceModeState(), kFaceModeNone);
}

TEST_F(ToolBarFixture, UncheckingKeypointsRestoresTheCompareView) {
  bar.SetKeypointsCheck(1);
  bar.SetChecked(kBarShowKeypoints, false);
  // Entering the mode by SetKeypointsCheck does not go through the toggle that hides the compare
  // controls, so the test sets the hidden state by hand.
  host.compareShown = false;
  host.calls.clear();
  bar.ToggleKeypoints(0);
  EXPECT_EQ(host.calls, (Calls{"CompareMode 0", "ShowKeypoints 0"}));
  EXPECT_TRUE(host.compareShown);
  EXPECT_EQ(bar.FaceModeState(), kFaceModeNone);
  // The confirmation from the view manager is what hides the refresh and demo controls.
  bar.SetKeypointsCheck(0);
  EXPECT_FALSE(bar.Control(kBarRefreshFace).visible);
  EXPECT_FALSE(bar.Control(kBarShowDemo).visible);
}

TEST_F(ToolBarFixture, SpotToolEndsTheFaceModesAndBlocksTheChecks) {
  bar.SetKeypointsCheck(1);
  host.calls.clear();
  bar.SetSpotMode(1);
  EXPECT_EQ(host.calls, (Calls{"ShowKeypoints 0"}));
  // The two face modes end in different states: key points go to left-by-compare, while lock face,
  // further down, goes back to none.
  EXPECT_EQ(bar.FaceModeState(), kFaceModeLeftByCompare);
  EXPECT_FALSE(bar.Control(kBarShowKeypoints).enabled);
  EXPECT_FALSE(bar.Control(kBarLockFace).enabled);
  bar.SetSpotMode(0);
  EXPECT_TRUE(bar.Control(kBarShowKeypoints).enabled);

  bar.SetLockFaceCheck(1);
  host.calls.clear();
  bar.SetSpotMode(1);
  EXPECT_EQ(host.calls, (Calls{"LockFace 0"}));
  EXPECT_EQ(bar.FaceModeState(), kFaceModeNone);
}

TEST_F(ToolBarFixture, MissingElementsSkipTheirSteps) {
  // An absent element blocks both the toggle and the confirmation, so the state cannot enter a
  // mode whose check box does not exist.
  bar.SetPresent(kBarShowKeypoints, false);
  bar.ToggleKeypoints(1);
  bar.SetKeypointsCheck(1);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(bar.IsKeypointsChecked(), 0);
  EXPECT_EQ(bar.FaceModeState(), kFaceModeNone);
  host.viewer = false;
  bar.SetChecked(kBarLockFace, true);
  bar.ToggleLockFace(0);
  EXPECT_TRUE(host.calls.empty()) << "lock face needs the viewer";
}

TEST_F(ToolBarFixture, RebuiltStripShowsTheChecksAndReappliesTheModes) {
  // Clearing comes before a strip is rebuilt. A build with no faces returns width 0 and keeps the
  // checks hidden.
  bar.ClearFaceControls();
  EXPECT_FALSE(bar.Control(kBarLockFace).visible);
  EXPECT_FALSE(host.compareShown);
  EXPECT_EQ(bar.OnFaceStripBuilt(0, 60), 0);
  EXPECT_FALSE(bar.Control(kBarLockFace).visible) << "no faces";
  // Only the box is set here, with no mode confirmed, so the request below must come from the box.
  bar.SetChecked(kBarShowKeypoints, true);
  host.calls.clear();
  // Three faces take 180 + 2 * 4 + 42 = 230.
  EXPECT_EQ(bar.OnFaceStripBuilt(3, 60), 3 * 60 + 8 + 42);
  EXPECT_TRUE(bar.Control(kBarLockFace).visible);
  EXPECT_TRUE(bar.Control(kBarShowKeypoints).visible);
  EXPECT_TRUE(host.compareShown);
  EXPECT_EQ(host.calls, (Calls{"ShowKeypoints 1"}));
}

TEST_F(ToolBarFixture, FileNameIsTheStemWithThePathAsTip) {
  bar.ShowFileName(L"/home/ann/Pictures/beach day.jpg");
  // The folder and the extension are cut off and the space inside the name stays. A null path
  // clears both texts and hides the control.
  EXPECT_EQ(bar.FileName(), L"beach day");
  EXPECT_EQ(bar.FileNameTip(), L"/home/ann/Pictures/beach day.jpg");
  EXPECT_TRUE(bar.Control(kBarInfo).visible);
  bar.ShowFileName(nullptr);
  EXPECT_TRUE(bar.FileName().empty());
  EXPECT_TRUE(bar.FileNameTip().empty());
  EXPECT_FALSE(bar.Control(kBarInfo).visible);
}

TEST_F(ToolBarFixture, DemoCheckFollowsTheSetting) {
  host.demo = 0;
  bar.SetKeypointsCheck(1);
  EXPECT_FALSE(bar.Control(kBarShowDemo).checked);
  host.demo = 1;
  // The box is set from the setting when key points are confirmed; a later change of the setting
  // reaches it through this refresh.
  bar.RefreshDemoCheck();
  EXPECT_TRUE(bar.Control(kBarShowDemo).checked);
}

}  // namespace
}  // namespace MyApp
