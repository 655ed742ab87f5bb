// The key-point correction's and the face selection's rules: groups, selection, dragging within the
// photo, the group hit test, write-back, the face rectangles' placement and looks, and unchecking.

#include <gtest/gtest.h>

#include <string>

#include "app/view/FaceSelectRules.h"
#include "app/view/KeyPointRules.h"
#include "app/view/OrganOverlays.h"

namespace apptest {
namespace {

using namespace MyApp;

TEST(KeyPoints, GroupsAndHints) {
  struct Case {
    int32_t point, group;
    const char* hint;
  };
  const Case cases[] = {
      {0, kGroupFaceSides, "IDD_TipLeftSideFace"},
      {1, kGroupFaceSides, "IDD_TipRightSideFace"},
      {2, kGroupLeftEyebrow, "IDD_TipLeftEyebrow"},
      {7, kGroupRightEyebrow, "IDD_TipRightEyebrow"},
      {8, kGroupLeftEye, "IDD_TipLeftEye"},
      {15, kGroupRightEye, "IDD_TipRightEye"},
      {16, kGroupNose, "IDD_TipLeftNose"},
      {17, kGroupNose, "IDD_TipRightNose"},
      {18, kGroupMouth, "IDD_TipMouth"},
      {23, kGroupMouth, "IDD_TipMouth"},
      {24, -1, ""},
      {-1, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupOfPoint(c.point), c.group) << c.point;
    EXPECT_STREQ(KeyPointHintId(c.point), c.hint) << c.point;
  }
  int32_t first = 0, end = 0;
  EXPECT_TRUE(GetGroupRange(kGroupMouth, &first, &end));
  EXPECT_EQ(first, 18);
  EXPECT_EQ(end, 24);
  EXPECT_FALSE(GetGroupRange(7, &first, &end));
  EXPECT_EQ(NextPointForTab(23, false), 0);
  EXPECT_EQ(NextPointForTab(0, true), 23);
  EXPECT_EQ(NextPointForTab(5, false), 6);
}

TEST(KeyPoints, SelectionShowsTheGroup) {
  CKeyPointSelection s;
  EXPECT_EQ(s.SinglePoint(), 0);
  s.SelectPoint(9);
  EXPECT_EQ(s.SinglePoint(), 9);
  for (int32_t i = 0; i < kKeyPointCount; ++i) EXPECT_EQ(s.IsChecked(i), i >= 8 && i <= 11) << i;
  EXPECT_TRUE(s.IsSelected(9));
  EXPECT_FALSE(s.IsSelected(10));
  s.ClearGroupMembers();
  EXPECT_TRUE(s.SelectGroup(kGroupMouth));
  EXPECT_EQ(s.CurrentGroup(), kGroupMouth);
  EXPECT_EQ(s.SinglePoint(), -1);
  for (int32_t i = 0; i < kKeyPointCount; ++i) EXPECT_EQ(s.IsChecked(i), i >= 18) << i;
  EXPECT_FALSE(s.SelectGroup(7));
  s.SelectPoint(4);
  EXPECT_EQ(s.CurrentGroup(), -1);
}

TEST(KeyPoints, DragStopsAtTheEdgeAndWaitsForThePointer) {
  const tagBoundsD bounds{0, 0, 100, 80};
  CPointDrag drag;
  drag.Begin({90, 40});
  tagPointD p{90, 40};
  p = drag.Move(p, {120, 40}, bounds);  // 30 right: stops at the edge after 10
  EXPECT_DOUBLE_EQ(p.x, 100);
  EXPECT_DOUBLE_EQ(drag.Last().x, 100);
  p = drag.Move(p, {110, 40}, bounds);  // the pointer comes back 10 but is still beyond the point
  EXPECT_DOUBLE_EQ(p.x, 100);
  p = drag.Move(p, {95, 42}, bounds);
  EXPECT_DOUBLE_EQ(p.x, 95);
  EXPECT_DOUBLE_EQ(p.y, 42);
  EXPECT_TRUE(drag.Moved());
  p = drag.Nudge(p, kKeyNudge, 0, bounds);
  EXPECT_DOUBLE_EQ(p.x, 97);
  p = drag.Move({-5, -5}, {0, 0}, bounds);
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 0);
}

TEST(KeyPoints, GroupMoveKeepsTheShape) {
  const tagBoundsD bounds{0, 0, 100, 80};
  const std::vector<tagPointD> eye = {{10, 30}, {20, 26}, {30, 30}, {20, 34}};
  struct Case {
    double dx, dy, ox, oy;
  };
  const Case cases[] = {
      {-30, 0, -10, 0}, {80, 0, 70, 0}, {0, -40, 0, -26}, {0, 50, 0, 46}, {5, 5, 5, 5}, {-100, 100, -10, 46},
  };
  for (const Case& c : cases) {
    const tagPointD o = GroupMoveOffset(eye, c.dx, c.dy, bounds);
    EXPECT_DOUBLE_EQ(o.x, c.ox) << c.dx << "," << c.dy;
    EXPECT_DOUBLE_EQ(o.y, c.oy) << c.dx << "," << c.dy;
  }
}

TEST(KeyPoints, GroupHitTest) {
  std::array<tagPointBox, kKeyPointCount> boxes{};
  for (int32_t i = 0; i < kKeyPointCount; ++i) boxes[static_cast<size_t>(i)] = {500.0 + i, 500, 8, 8};
  // The left eye's four points span 40..68 x 40..58.
  boxes[8] = {40, 50, 8, 8};
  boxes[9] = {50, 40, 8, 8};
  boxes[10] = {60, 50, 8, 8};
  boxes[11] = {50, 50, 8, 8};
  for (int32_t i = 18; i < 24; ++i) boxes[static_cast<size_t>(i)] = {40.0 + 8 * (i - 18), 100, 8, 8};
  boxes[21].y = 110;
  struct Case {
    double x, y;
    int32_t group;
  };
  const Case cases[] = {
      {40, 40, kGroupLeftEye},
      {67.9, 57.9, kGroupLeftEye},
      {68, 50, -1},
      {55, 58, -1},
      {60, 105, kGroupMouth},
      {0, 0, -1},
      {501, 501, -1},  // eyebrows are not pickable
  };
  for (const Case& c : cases) EXPECT_EQ(GroupAtPoint(boxes, c.x, c.y), c.group) << c.x << "," << c.y;
}

TEST(KeyPoints, UnmovedPointWritesBackWhereItWas) {
  // A photo point shown at view (212, 118) with the canvas at (12, 8).
  const tagPointD element = ViewToPointElement({212, 118}, 12, 8);
  EXPECT_DOUBLE_EQ(element.y, 111);  // drawn one unit lower
  const tagPointD view = PointElementToView(element, 12, 8);
  EXPECT_DOUBLE_EQ(view.x, 212);
  EXPECT_DOUBLE_EQ(view.y, 118);
  const tagPointI p = RoundPhotoPoint({1060.49, 590.5});
  EXPECT_EQ(p.x, 1060);
  EXPECT_EQ(p.y, 591);
}

TEST(FaceSelect, RectanglesStayInThePhoto) {
  const tagRectI photo{20, 10, 420, 310};
  struct Case {
    tagRectI in, out;
  };
  const Case cases[] = {
      {{0, 0, 100, 120}, {20, 10, 120, 130}},        // above and left: moved to the corner
      {{380, 250, 460, 350}, {340, 210, 420, 310}},  // below and right
      {{100, 100, 200, 200}, {100, 100, 200, 200}},  // inside: unchanged
  };
  for (const Case& c : cases) {
    const tagRectI r = KeepFaceRectInPhoto(c.in, photo);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST(FaceSelect, DefaultRectangle) {
  struct Case {
    tagRectI photo;
    int32_t width, height, left, top;
  };
  const Case cases[] = {
      {{0, 0, 400, 300}, 140, 175, 130, 62},
      {{0, 0, 140, 175}, 140, 175, 0, 0},
      {{10, 20, 110, 70}, 32, 40, 44, 25},  // 100 by 50
      {{0, 0, 50, 100}, 40, 50, 5, 25},     // taller than wide
  };
  for (const Case& c : cases) {
    const tagRectI r = DefaultFaceRect(c.photo);
    EXPECT_EQ(r.Width(), c.width) << c.photo.right;
    EXPECT_EQ(r.Height(), c.height) << c.photo.right;
    EXPECT_EQ(r.left, c.left) << c.photo.right;
    EXPECT_EQ(r.top, c.top) << c.photo.right;
  }
}

TEST(FaceSelect, SelectorLooks) {
  struct Case {
    bool show, checked;
    bool sample, faceSel, faceNor, lockFaceNor, noFace;
  };
  // noFace starts shown to see which rows leave it.
  const Case cases[] = {
      {true, true, true, true, false, false, true},
      {true, false, true, true, false, false, true},
      {false, true, false, false, true, false, true},
      {false, false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    tagFaceRectLook look;
    look.noFace = true;
    ShowFaceSelector(&look, c.show, c.checked);
    EXPECT_EQ(look.sample, c.sample);
    EXPECT_EQ(look.faceSel, c.faceSel);
    EXPECT_EQ(look.faceNor, c.faceNor);
    EXPECT_EQ(look.lockFaceNor, c.lockFaceNor);
    EXPECT_EQ(look.noFace, c.noFace) << c.show << c.checked;
  }
  tagFaceRectLook look;
  RefreshFaceRectState(&look, true, false);
  EXPECT_FALSE(look.hitTestVisible);
  EXPECT_TRUE(look.noFace);
  EXPECT_FALSE(look.sampleChecked);
  EXPECT_FALSE(SelectorShownOnLayout(1, kFaceRectModeSelect));
  EXPECT_TRUE(SelectorShownOnLayout(2, kFaceRectModeSelect));
  EXPECT_FALSE(SelectorShownOnLayout(3, 0));
}

TEST(FaceSelect, Unchecking) {
  struct Case {
    int32_t checked, setting, answer;
    FaceUncheck result;
    bool asked;
  };
  const Case cases[] = {
      {1, 1, 1, FaceUncheck::RefusedLastFace, false}, {2, 1, 1, FaceUncheck::Apply, true},
      {2, 1, 2, FaceUncheck::Declined, true},         {3, 1, -1, FaceUncheck::Declined, true},
      {2, 0, 2, FaceUncheck::Apply, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    const FaceUncheck r = DecideFaceUncheck(c.checked, c.setting, [&] {
      asked = true;
      return c.answer;
    });
    EXPECT_EQ(r, c.result) << c.checked << c.setting << c.answer;
    EXPECT_EQ(asked, c.asked);
  }
}

// The eye and lip masks become the overlay colour with the mask as a share of its alpha.
TEST(OrganOverlays, MaskBytesGiveTheColourWithTheirShareOfItsAlpha) {
  // Two rows of three bytes, the rows four bytes apart (the fourth byte is not part of the mask).
  uint8_t bytes[8] = {255, 128, 0, 77, 1, 254, 255, 99};
  const KVX_Mask mask{bytes, 4, 10, 20, 13, 22};
  CAppAutoPtr<CImageData> image;
  image.Attach(MakeMaskOverlayImage(mask, kOrganOverlayColour));
  ASSERT_TRUE(image);
  SIZE size{};
  image->GetSize(&size);
  ASSERT_EQ(size.cx, 3);
  ASSERT_EQ(size.cy, 2);
  const auto* px = static_cast<const uint8_t*>(image->GetData()) + 40;
  const uint8_t alpha[6] = {63, 31, 0, 0, 62, 63};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(px[4 * i + 3], alpha[i]) << i;
    if (alpha[i] == 0 && bytes[i < 3 ? i : i + 1] == 0) {
      EXPECT_EQ(px[4 * i], 0) << "fully transparent";
    } else if (bytes[i < 3 ? i : i + 1] != 0) {
      EXPECT_EQ(px[4 * i], 255) << i;  // blue
      EXPECT_EQ(px[4 * i + 1], 126) << i;
      EXPECT_EQ(px[4 * i + 2], 0) << i;
    }
  }
  const KVX_Mask empty{nullptr, 4, 0, 0, 3, 2};
  EXPECT_EQ(MakeMaskOverlayImage(empty, kOrganOverlayColour), nullptr);
  const KVX_Mask narrowPitch{bytes, 2, 0, 0, 3, 2};
  EXPECT_EQ(MakeMaskOverlayImage(narrowPitch, kOrganOverlayColour), nullptr) << "rows would overlap";
}

TEST(OrganOverlays, BrowCurvesAreDrawnInTheirOwnBox) {
  double minX = 0, minY = 0;
  int32_t w = 0, h = 0;
  // Two identical points in a row give one stroke point.
  const std::vector<tagCurvePointF> kept =
      CurveInBox({{100.5, 40}, {110, 35.2}, {110, 35.2}, {130, 38}}, &minX, &minY, &w, &h);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_DOUBLE_EQ(minX, 100.5);
  EXPECT_DOUBLE_EQ(minY, 35.2);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 5);
  EXPECT_FLOAT_EQ(kept[0].x, 0);
  EXPECT_FLOAT_EQ(kept[1].y, 0);
  // The stroke is white with the brush's coverage as alpha.
  CAppAutoPtr<CImageData> image;
  image.Attach(DrawBrowImage(kept, w, h, 0));
  ASSERT_TRUE(image);
  const auto* px = static_cast<const uint8_t*>(image->GetData()) + 40;
  int32_t covered = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    EXPECT_EQ(px[4 * i], 255);
    covered += px[4 * i + 3] > 0;
  }
  EXPECT_GT(covered, w) << "a line along the curve";
  // A flat curve has no height: nothing is drawn.
  CurveInBox({{0, 10}, {20, 10}}, &minX, &minY, &w, &h);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DrawBrowImage(kept, w, h, 0), nullptr);
}

}  // namespace
}  // namespace apptest
