// The view manager's rules: settled photos, what showing a photo puts up, what a finished edit does
// to the overlay, and the compare mode leaving the face modes.

#include <gtest/gtest.h>

#include "app/framework/AppEvents.h"
#include "app/library/MediaInfo.h"
#include "app/view/ViewStateRules.h"

namespace apptest {
namespace {

using namespace MyApp;

// Feeds hand-built photo, style and spot states to the view manager's planning functions and
// compares the plans they return. The functions only decide: they say which overlay, images and
// bars to show, and nothing is drawn here. These short aliases keep the case tables readable.
// Showing a photo, finishing an edit and changing the compare mode are separate decisions, and
// each has its own table. Only the compare mode function changes a state handed to it.
constexpr int32_t R = kImageStatusReady;
constexpr int32_t Busy = kImageStatusLoading;
constexpr int32_t Failed = kImageStatusDecodeFailed;
constexpr int32_t Found = kFaceStatusStored;
constexpr int32_t NoFace = kFaceStatusFailed;
constexpr int32_t Detecting = kFaceStatusPlanned;

TEST(ViewState, ShowPhotoPlans) {
  struct Case {
    const char* name;
    tagPhotoState photo;
    bool settled;
    WaitOverlay overlay;
    ViewImages images;
    FaceBars bars;
  };
  // The photo state lists whether the file exists, then the source, thumbnail and result statuses,
  // then the face status. A deleted file counts as settled because nothing more can come, while an
  // unreadable one does not, even after detection was given up. A ready thumbnail brings the
  // placeholder while the source is missing; with neither ready the images stay as they are. A
  // failed source hides the overlay, so the user is not left waiting for it.
  const Case cases[] = {
      {"ready with faces",
       {true, R, R, 0, Found},
       true,
       WaitOverlay::Hidden,
       ViewImages::Source,
       FaceBars::ToolBarWithAutoEdit},
      {"no face",
       {true, R, R, 0, NoFace},
       true,
       WaitOverlay::Hidden,
       ViewImages::Source,
       FaceBars::WarningBar},
      {"detecting on the thumbnail",
       {true, Busy, R, 0, Detecting},
       false,
       WaitOverlay::Detecting,
       ViewImages::Placeholder,
       FaceBars::Unchanged},
      {"faces known, source loading",
       {true, Busy, 0, 0, Found},
       false,
       WaitOverlay::EmptyText,
       ViewImages::Unchanged,
       FaceBars::Unchanged},
      {"file deleted",
       {false, Failed, 0, 0, 0},
       true,
       WaitOverlay::Hidden,
       ViewImages::Unchanged,
       FaceBars::Unchanged},
      {"unreadable photo given up",
       {true, Failed, 0, 0, NoFace},
       false,
       WaitOverlay::Hidden,
       ViewImages::Unchanged,
       FaceBars::WarningBar},
      {"unreadable, detection pending",
       {true, Failed, R, 0, Detecting},
       false,
       WaitOverlay::Hidden,
       ViewImages::Placeholder,
       FaceBars::Unchanged},
  };
  for (const Case& c : cases) {
    // Settled and plan are checked side by side because they can differ: the unreadable photo
    // hides the overlay although it is not settled.
    EXPECT_EQ(IsPhotoSettled(c.photo), c.settled) << c.name;
    const tagShowPhotoPlan plan = PlanShowPhoto(c.photo);
    EXPECT_EQ(plan.overlay, c.overlay) << c.name;
    EXPECT_EQ(plan.images, c.images) << c.name;
    EXPECT_EQ(plan.bars, c.bars) << c.name;
  }
}

// Gives the smallest style used here that counts as real work: the skin group switched on together
// with one effect inside it.
tagStyleParam StyleWithSkin() {
  tagStyleParam s{};
  s.enableSkin = 1;
  s.skinCleanEnable = 1;
  return s;
}

TEST(ViewState, AutomaticEditNeedsSomethingToDo) {
  const tagStyleParam none{};
  const tagStyleParam skin = StyleWithSkin();
  tagSpotParam spots{};
  // Null pointers are valid and mean that there is no style or no spots; a zeroed style or spot
  // set counts the same.
  EXPECT_FALSE(NeedsAutomaticEdit(nullptr, nullptr));
  EXPECT_FALSE(NeedsAutomaticEdit(&none, &spots));
  EXPECT_TRUE(NeedsAutomaticEdit(&skin, nullptr));
  // The exists flag alone is not enough. The set must also hold a spot, which AddSpot supplies
  // below.
  spots.exists = 1;
  EXPECT_FALSE(NeedsAutomaticEdit(&none, &spots));
  spots.AddSpot(10, 10, 20);
  EXPECT_TRUE(NeedsAutomaticEdit(&none, &spots));
}

TEST(ViewState, EditFinishPlans) {
  const tagStyleParam skin = StyleWithSkin();
  // Differs from the applied style by a single flag, which is enough to count as a newer request.
  tagStyleParam newer = skin;
  newer.skinToneEnable = 1;
  const tagStyleParam none{};
  tagSpotParam spots{};
  spots.exists = 1;
  spots.AddSpot(5, 5, 10);
  tagSpotParam moreSpots = spots;
  moreSpots.AddSpot(8, 8, 10);
  const tagPhotoState ready{true, R, R, R, Found};
  const tagPhotoState noFace{true, R, R, R, NoFace};
  // The source and thumbnail are ready but the edited result is still loading, so there is nothing
  // to show yet.
  const tagPhotoState noResult{true, R, R, Busy, Found};
  const int32_t E = MSGWND_EVENT_FINISH_EDIT;
  struct Case {
    const char* name;
    tagEditFinish edit;
    tagPhotoState photo;
    bool showResult;
    OverlayAfterEdit overlay;
  };
  // The edit lists done, event, current photo, operation present and kind, then the applied and
  // the viewer's style, then the applied and the viewer's spots; omitted pointers are null. Kind 1
  // compares the styles and kind 256 the spots. If the viewer's set differs from the applied one,
  // another edit is due and the overlay is kept; if both agree, it hides once the photo is
  // settled. A null viewer style after a real edit also counts as a difference, while an idle
  // style against null does not.
  const Case cases[] = {
      {"not done, current", {0, E, true, true, 1}, ready, false, OverlayAfterEdit::HideIfSettled},
      {"not done, other photo", {0, E, false, true, 1}, ready, false, OverlayAfterEdit::Unchanged},
      {"other event", {1, E + 1, true, true, 1}, ready, false, OverlayAfterEdit::Unchanged},
      {"no result yet", {1, E, true, true, 1}, noResult, false, OverlayAfterEdit::Unchanged},
      {"no operation", {1, E, true, false, 1}, ready, false, OverlayAfterEdit::Unchanged},
      {"no face", {1, E, true, true, 1}, noFace, false, OverlayAfterEdit::Hide},
      {"style in step", {1, E, true, true, 1, &skin, &skin}, ready, true, OverlayAfterEdit::HideIfSettled},
      {"newer style pending", {1, E, true, true, 1, &skin, &newer}, ready, true, OverlayAfterEdit::Keep},
      {"style dropped, edit did something",
       {1, E, true, true, 1, &skin, nullptr},
       ready,
       true,
       OverlayAfterEdit::Keep},
      {"only an idle style",
       {1, E, true, true, 1, nullptr, &none},
       ready,
       true,
       OverlayAfterEdit::HideIfSettled},
      {"spots in step",
       {1, E, true, true, 256, nullptr, nullptr, &spots, &spots},
       ready,
       true,
       OverlayAfterEdit::HideIfSettled},
      {"newer spots pending",
       {1, E, true, true, 256, nullptr, nullptr, &spots, &moreSpots},
       ready,
       true,
       OverlayAfterEdit::Keep},
      {"spots only on the viewer",
       {1, E, true, true, 256, nullptr, nullptr, nullptr, &spots},
       ready,
       true,
       OverlayAfterEdit::Keep},
      {"other kind", {1, E, true, true, 16}, ready, true, OverlayAfterEdit::Unchanged},
  };
  for (const Case& c : cases) {
    const tagEditFinishPlan plan = PlanEditFinish(c.edit, c.photo);
    // The result can be shown while the overlay stays: with a newer style pending, the finished
    // picture appears and the wait goes on.
    EXPECT_EQ(plan.showResult, c.showResult) << c.name;
    EXPECT_EQ(plan.overlay, c.overlay) << c.name;
  }
}

TEST(ViewState, CompareModeLeavesFaceModes) {
  struct Case {
    int32_t mode, state;
    FaceModeExit exit;
    int32_t stateAfter;
  };
  // Only mode 2 acts. It returns which face mode the caller has to leave and marks the state as
  // left by compare, even if no face mode was on. Running it again returns None, so a mode is not
  // left twice. Modes 0 and 1 leave the state untouched.
  const Case cases[] = {
      {2, kFaceModeLockFace, FaceModeExit::LeaveLockFace, kFaceModeLeftByCompare},
      {2, kFaceModeKeypoints, FaceModeExit::LeaveKeypoints, kFaceModeLeftByCompare},
      {2, kFaceModeNone, FaceModeExit::None, kFaceModeLeftByCompare},
      {2, kFaceModeLeftByCompare, FaceModeExit::None, kFaceModeLeftByCompare},
      {1, kFaceModeKeypoints, FaceModeExit::None, kFaceModeKeypoints},
      {0, kFaceModeLockFace, FaceModeExit::None, kFaceModeLockFace},
  };
  for (const Case& c : cases) {
    // The function writes through the pointer and the table is const, so each case works on a
    // copy.
    int32_t state = c.state;
    EXPECT_EQ(OnCompareModeChange(c.mode, &state), c.exit) << c.mode << "/" << c.state;
    EXPECT_EQ(state, c.stateAfter) << c.mode << "/" << c.state;
  }
}

}  // namespace
}  // namespace apptest
