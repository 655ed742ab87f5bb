// The compare viewer over the program's "LX_PVCtrl.xml" in a headless window: compare modes carry the
// scale and offset over, the views stay in step in mode 2 only, images go through providers, and the
// view-change listeners.

#include <gtest/gtest.h>

#include <string>

#include "app/view/ComparePhotoViewer.h"
#include "app/view/SinglePhotoViewer.h"
#include "app/view/tests/TestImages.h"
#include "app/window/tests/WindowFixture.h"
#include "ui/markup/MarkupFile.h"

namespace apptest {
namespace {

using namespace MyApp;

// The viewer with the timers and clock of a test.
class TestViewer : public CComparePhotoViewer {
 protected:
  // No timer ever fires by itself and the clock stands at 0, so a zoom advances only when a test
  // calls OnZoomTimer and OnAnimationTick. With a frequency of 1000, one tick is a millisecond.
  bool GetPointerPosition(int32_t*, int32_t*) const override { return false; }
  void ArmTimer(int32_t, int32_t) override {}
  void RemoveTimer(int32_t) override {}
  void RegisterFrameTick(bool) override {}
  int64_t Now() const override { return 0; }
  int64_t Frequency() const override { return 1000; }
};

CAppAutoPtr<CImageData> Gray(int32_t width, int32_t height) {
  // Three equal bytes per pixel give a flat grey. The tests here look at sizes, scales and
  // offsets, not at the picture's content.
  return MakePackedImage(width, height, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 0x80; });
}

class CompareViewerTest : public AppWindowTest {
 protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    PubQuillon::MarkupFileLoader loader;
    ASSERT_EQ(loader.LoadElementFile(UiFile("LX_PVCtrl.xml"), &root), 1) << loader.GetError();
    window = NewWindow(800, 500, 50, 50);
    window->SetContent(root, 1);
    root->Release();  // the window holds it
    ASSERT_EQ(viewer.BindElements(root), 1);
    // Twice the window's 800 x 500 in both directions, so the photo fits only at a scale of 0.5 or
    // less. Both sides get it, so each compare mode has a picture to show.
    photo = Gray(1600, 1000);
    viewer.SetDisplayImage(kSideLeft | kSideRight, photo.Get());
    Frames();
  }
  void TearDown() override {
    // Unbound while the window still holds the elements, before the base class takes its world
    // down.
    viewer.UnbindElements();
    AppWindowTest::TearDown();
  }

  Window* window = nullptr;
  Element* root = nullptr;  // uncounted: the window holds it
  TestViewer viewer;
  CAppAutoPtr<CImageData> photo;
};

TEST_F(CompareViewerTest, ModesCarryScaleAndOffset) {
  EXPECT_EQ(viewer.GetCompareMode(), kCompareNone);
  // With no compare mode chosen the scale reads 0, yet zooming in is allowed.
  EXPECT_DOUBLE_EQ(viewer.GetScale(), 0);
  EXPECT_TRUE(viewer.CanZoomIn());
  viewer.SetCompareMode(kCompareRightOnly);
  Frames();
  EXPECT_FALSE(viewer.LeftView()->GetVisible());
  EXPECT_TRUE(viewer.RightView()->GetVisible());
  // Set while only the right view shows. The left view has to take over both values when the mode
  // changes, and the unequal offsets of opposite sign would reveal swapped axes.
  viewer.SetScale(1.5);
  viewer.SetOffset({30, -20});
  Frames();
  viewer.SetCompareMode(kCompareBoth);
  Frames();
  EXPECT_TRUE(viewer.LeftView()->GetVisible());
  for (PubQuillon::PhotoViewer* v : {viewer.LeftView(), viewer.RightView()}) {
    EXPECT_DOUBLE_EQ(v->GetScale(), 1.5);
    PubQuillon::DPOINT o{0, 0};
    v->GetOffset(&o);
    EXPECT_DOUBLE_EQ(o.x, 30);
    EXPECT_DOUBLE_EQ(o.y, -20);
  }
  // Side by side: each view takes half the width.
  EXPECT_NEAR(viewer.LeftView()->GetActualWidth(), 400, 1);
  EXPECT_NEAR(viewer.RightView()->GetActualX(), 400, 1);
  // Back to one view, from fit mode.
  viewer.ZoomToFit();
  Frames();
  viewer.SetCompareMode(kCompareLeftOnly);
  Frames();
  EXPECT_TRUE(viewer.LeftView()->IsFitMode());
  EXPECT_FALSE(viewer.RightView()->GetVisible());
  EXPECT_NEAR(viewer.LeftView()->GetActualWidth(), 800, 1);
}

TEST_F(CompareViewerTest, PanningFollowsOnlyInModeTwo) {
  viewer.SetCompareMode(kCompareRightOnly);
  viewer.SetScale(1.0);
  Frames();
  const PubQuillon::DPOINT pan{40, 10};
  // The offset goes to the view directly, as if that view had been panned, and SyncOffsets is told
  // which view moved. With one view showing, the other must stay at 0.
  viewer.RightView()->SetOffset(&pan);
  viewer.SyncOffsets(viewer.RightView());
  PubQuillon::DPOINT left{0, 0};
  viewer.LeftView()->GetOffset(&left);
  EXPECT_DOUBLE_EQ(left.x, 0);
  viewer.SetCompareMode(kCompareBoth);
  Frames();
  const PubQuillon::DPOINT pan2{-25, 15};
  // Now the left view is the source, so the right one has to end at (-25, 15).
  viewer.LeftView()->SetOffset(&pan2);
  viewer.SyncOffsets(viewer.LeftView());
  PubQuillon::DPOINT right{0, 0};
  viewer.RightView()->GetOffset(&right);
  EXPECT_DOUBLE_EQ(right.x, -25);
  EXPECT_DOUBLE_EQ(right.y, 15);
}

TEST_F(CompareViewerTest, FitScaleFollowsTheActiveView) {
  viewer.SetCompareMode(kCompareRightOnly);
  Frames();
  // The right view's layout reported its fit scale.
  EXPECT_GT(viewer.GetFitScale(), 0);
  // The photo is 1600 wide and the window 800, so the fit scale is at most 800 / 1600 = 0.5.
  EXPECT_LT(viewer.GetFitScale(), 1);
  EXPECT_DOUBLE_EQ(viewer.GetFitScale(), viewer.RightView()->GetFitScale());
  EXPECT_FALSE(viewer.CanZoomOut());  // in fit mode
  EXPECT_FALSE(viewer.IsZoomedIn());
  viewer.SetScale(1.0);
  EXPECT_TRUE(viewer.IsZoomedIn());
  EXPECT_TRUE(viewer.IsScaleInRange(1.0));
  EXPECT_FALSE(viewer.IsScaleInRange(4.5));
  // The fit scale is the lower bound: 0.001 lies under it and is raised to it. 4.5 above is
  // already past the upper bound.
  EXPECT_DOUBLE_EQ(viewer.ClampScale(0.001), viewer.GetFitScale());
  // No Frames() follows, so no layout pass can report a new fit scale before the check.
  viewer.ResetFitScale();
  EXPECT_DOUBLE_EQ(viewer.GetFitScale(), 0);
}

TEST_F(CompareViewerTest, ProvidersAndPlaceholders) {
  viewer.SetCompareMode(kCompareRightOnly);
  // True means that a side has no full picture, only a placeholder or nothing. SetUp gave both
  // sides the photo, so it starts out false.
  EXPECT_FALSE(viewer.GetImageState());
  CAppAutoPtr<CImageData> thumb = Gray(160, 100);
  // The thumbnail has 160 x 100 pixels but is announced as 1600 x 1000, and GetPhotoSize must
  // report the announced size.
  viewer.SetPlaceholderImage(kSideRight, thumb.Get(), SIZE{1600, 1000});
  EXPECT_TRUE(viewer.GetImageState());
  int32_t w = 0, h = 0;
  viewer.GetPhotoSize(&w, &h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1000);
  Frames();
  // The thumbnail is drawn over the whole photo frame, ten photo pixels to one of its own.
  ASSERT_NE(viewer.RightView()->GetBlockManager(), nullptr);
  EXPECT_DOUBLE_EQ(viewer.RightView()->GetBlockManager()->GetLayerScale(), 10.0);
  viewer.UpdateDisplayImage(kSideRight, photo.Get());
  EXPECT_FALSE(viewer.GetImageState());
  Frames();
  tagViewRect rect;
  ASSERT_TRUE(viewer.GetPhotoViewerRect(kViewRight, &rect));
  EXPECT_GT(rect.right - rect.left, 0);
  EXPECT_LE(rect.right - rect.left, 800);
  // An index that names no view is refused.
  EXPECT_FALSE(viewer.GetPhotoViewerRect(3, &rect));
  // After clearing, the state is true again, as with a placeholder, but the photo's size is 0.
  viewer.ClearDisplayImage(false, false);
  EXPECT_TRUE(viewer.GetImageState());
  viewer.GetPhotoSize(&w, &h);
  EXPECT_EQ(w, 0);
}

class Listener : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  int32_t calls = 0;
  int32_t answer = 0;
  // A static function, so the listener arrives as the object stored in the record. A nonzero
  // answer marks the event as handled and ends the round.
  static void OnChange(IUnknown* object, Element*, PubQuillon::EventArgs*, int32_t* handled) {
    auto* self = static_cast<Listener*>(object);
    ++self->calls;
    *handled = self->answer;
  }
};

TEST_F(CompareViewerTest, ListenersInOrderUntilHandled) {
  CAppAutoPtr<Listener> first(new Listener);
  CAppAutoPtr<Listener> second(new Listener);
  // A record joins an object, a function and the one event id it listens to. The viewer keeps a
  // reference to the object for as long as the record is registered.
  const tagViewChangeCallback a{first.Get(), &Listener::OnChange, 0x20011};
  const tagViewChangeCallback b{second.Get(), &Listener::OnChange, 0x20011};
  viewer.AddViewChangeCallback(&a);
  viewer.AddViewChangeCallback(&a);  // the same record once, with one reference
  viewer.AddViewChangeCallback(&b);
  // AddRef returns the new count: one for the smart pointer, one for the viewer and one for this
  // call make 3. Had the repeated record been stored twice, it would be 4.
  EXPECT_EQ(first->AddRef(), 3u);
  first->Release();
  EXPECT_FALSE(viewer.NotifyViewChange(0x20011, nullptr, nullptr));
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
  first->answer = 1;
  EXPECT_TRUE(viewer.NotifyViewChange(0x20011, nullptr, nullptr));
  EXPECT_EQ(second->calls, 1);  // stopped at the first
  // Nobody listens to this id yet. The first listener would still answer 1, so a false result also
  // shows that it was not called.
  EXPECT_FALSE(viewer.NotifyViewChange(0x20024, nullptr, nullptr));
  viewer.RemoveViewChangeCallback(&a);
  // The viewer's reference went with the record: the smart pointer's and this call's make 2.
  EXPECT_EQ(first->AddRef(), 2u);
  first->Release();
  // The views' own events reach the listeners: the layout pass after the views change width.
  const tagViewChangeCallback arranged{second.Get(), &Listener::OnChange, 0x20024};
  viewer.AddViewChangeCallback(&arranged);
  viewer.SetCompareMode(kCompareRightOnly);
  Frames();
  viewer.SetCompareMode(kCompareBoth);
  Frames();
  // The direct notifications above left the count at 1, so anything more came from the views
  // themselves.
  EXPECT_GT(second->calls, 1);
}

TEST_F(CompareViewerTest, WheelZoomsBothViewsInStep) {
  viewer.SetCompareMode(kCompareBoth);
  Frames();
  const double fit = viewer.GetFitScale();
  ASSERT_GT(fit, 0);
  // The wheel only prepares the zoom, and the animation begins with the zoom timer. ArmTimer does
  // nothing in the test viewer, so the timer's call is made by hand.
  viewer.OnWheelZoom(true, false);
  viewer.OnZoomTimer();
  ASSERT_TRUE(viewer.IsAnimating());
  // 800 ticks at 1000 a second are 0.8 s after the start, which is past the end of the animation,
  // so a single tick finishes it.
  viewer.OnAnimationTick(800, 1000);  // the clock of the test viewer starts at 0
  EXPECT_FALSE(viewer.IsAnimating());
  EXPECT_GT(viewer.GetScale(), fit);
  EXPECT_DOUBLE_EQ(viewer.LeftView()->GetScale(), viewer.RightView()->GetScale());
}

// Writes the calls into one string, so their order is checked along with their values. Numbers are
// cut to integers, the scale after multiplying by ten: 1.5 becomes "scale15". Every entry ends
// with a space.
class RecordingFollower : public IViewerFollower {
 public:
  std::string log;
  void SetScale(double s) override { log += "scale" + std::to_string(static_cast<int>(s * 10)) + " "; }
  void FitToView() override { log += "fit "; }
  void SetOffset(double x, double y) override {
    log += "offset" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " ";
  }
};

TEST_F(CompareViewerTest, FollowerAndCopiedState) {
  RecordingFollower follower;
  viewer.SetFollower(&follower);
  viewer.SetCompareMode(kCompareRightOnly);
  Frames();
  viewer.SetScale(1.5);
  viewer.ZoomToFit();
  viewer.SetOffset({3, 4});
  // Exactly three entries: the change of compare mode and the frames after it told the follower
  // nothing.
  EXPECT_EQ(follower.log, "scale15 fit offset3,4 ");
  // The follower is a local of this test while the viewer belongs to the fixture, so it is taken
  // out before it goes out of scope.
  viewer.SetFollower(nullptr);
  // The export review copies the left view's state to the right, raised to the fit scale.
  viewer.LeftView()->SetScale(0.01);
  const PubQuillon::DPOINT pan{9, 8};
  viewer.LeftView()->SetOffset(&pan);
  // 0.01 is under the fit scale, and the copy raises the source as well: both views end at the fit
  // scale.
  viewer.CopyViewState(true);
  EXPECT_DOUBLE_EQ(viewer.RightView()->GetScale(), viewer.GetFitScale());
  EXPECT_DOUBLE_EQ(viewer.LeftView()->GetScale(), viewer.GetFitScale());
  tagViewRect r{10, 20, 31, 41};
  ScaleRect(&r, 0.5);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 10);
  // Halves are cut off, not rounded up: 31 * 0.5 = 15.5 gives 15, and 41 * 0.5 = 20.5 gives 20.
  EXPECT_EQ(r.right, 15);
  EXPECT_EQ(r.bottom, 20);
  // A null rectangle is ignored; the call only has to return.
  ScaleRect(nullptr, 2.0);
}

TEST_F(CompareViewerTest, SinglePhotoViewer) {
  CSinglePhotoViewer single(root);
  // Attach answers 0 for an unknown name, for an element of another type and for an empty name.
  // None of these failures stops the later attach from working.
  EXPECT_EQ(single.Attach("nope"), 0);
  EXPECT_EQ(single.Attach("grid_pv"), 0);  // not a photo viewer
  EXPECT_EQ(single.Attach(""), 0);
  ASSERT_EQ(single.Attach("pv_Ctrl_left"), 1);
  EXPECT_TRUE(single.View()->GetVisible());
  CAppAutoPtr<CImageData> image = Gray(400, 300);
  single.SetImage(image.Get());
  // The fit scale comes out of the layout, so frames have to run between setting the image and
  // reading it.
  Frames();
  EXPECT_GT(single.GetFitScale(), 0);
  single.SetZoom(2.0);
  single.SetOffset(12, -7);
  double x = 0, y = 0;
  single.GetOffset(&x, &y);
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_DOUBLE_EQ(y, -7);
  EXPECT_DOUBLE_EQ(single.View()->GetScale(), 2.0);
  single.FitToView();
  EXPECT_TRUE(single.View()->IsFitMode());
  // Detaching drops the view from this object only; the element stays in the window's tree.
  single.Detach();
  EXPECT_EQ(single.View(), nullptr);
}

}  // namespace
}  // namespace apptest
