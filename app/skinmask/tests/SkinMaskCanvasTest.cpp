#include "app/skinmask/SkinMaskCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "app/skinmask/Brush2.h"
#include "app/skinmask/MultiTrack.h"
#include "app/skinmask/SkinToolState.h"

namespace {

constexpr int32_t kW = 64, kH = 48;
using Points = std::vector<std::pair<int32_t, int32_t>>;

std::vector<uint8_t> Plane(uint8_t fill) {
  return std::vector<uint8_t>(static_cast<size_t>(kW) * kH, fill);
}

// The brush library on its own, set up as the tool sets it up, with the layer seeded from `seed`:
// the layer after the same stroke (flushed after the begin and every move, as the tool does).
std::vector<uint8_t> ReferenceLayer(const std::vector<uint8_t>& seed, bool eraser, int32_t radius,
                                    const Points& pts) {
  VelBrushContext* ctx = VelBrushCreate(nullptr, kW, kH, 1, kSkinUndoDepth);
  VelBrushSetLayer(ctx, 0, kVelLayerDirect, kW, kH);
  const int32_t mask = VelBrushAddBrush(ctx, kVelBrushMask);
  const int32_t erase = VelBrushAddBrush(ctx, kVelBrushErase);
  for (int32_t id : {mask, erase}) {
    VelBrushSetBrushParam(ctx, id, 0, kParamHardness, 100, 0);
    VelBrushSetBrushParam(ctx, id, 0, kParamTrackMode, kTrackLine, 0);
    VelBrushSetBrushParam(ctx, id, 0, kParamSpacing, 5, 0);
    VelBrushSetBrushParam(ctx, id, 0, kParamSize, 2 * radius - 1, 0);
    VelBrushCommitBrush(ctx, id, 0);
  }
  CodecImage* layer = VelBrushGetLayerImage(ctx, 0);
  for (int32_t y = 0; y < kH; ++y) std::memcpy(layer->plane[0] + y * layer->pitch[0], &seed[y * kW], kW);
  const int32_t id = eraser ? erase : mask;
  CodecRect r{};
  int32_t t = 1000;
  VelBrushStrokeBegin(ctx, pts[0].first, pts[0].second, 0, id, t, 0);
  Paint_Flush(ctx, id, 0, &r);
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    VelBrushStrokeMove(ctx, pts[i].first, pts[i].second, 0, t += 16, 0);
    Paint_Flush(ctx, id, 0, &r);
  }
  VelBrushStrokeEnd(ctx, pts.back().first, pts.back().second, 0, t += 16, 0);
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) std::memcpy(&out[y * kW], layer->plane[0] + y * layer->pitch[0], kW);
  VelBrushDestroy(ctx);
  return out;
}

// The same stroke through the canvas, with the same clock.
void Stroke(SkinMaskCanvas& canvas, SkinMaskCanvas::Tool tool, const Points& pts) {
  int32_t t = 1000;
  canvas.StrokeBegin(pts[0].first, pts[0].second, tool, t);
  for (size_t i = 1; i + 1 < pts.size(); ++i) canvas.StrokeMove(pts[i].first, pts[i].second, t += 16);
  canvas.StrokeEnd(pts.back().first, pts.back().second, t += 16);
}

std::vector<uint8_t> Alphas(const SkinMaskCanvas& canvas) {
  std::vector<uint8_t> a(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) a[y * kW + x] = canvas.OverlayAlpha(x, y);
  return a;
}

// The overlay code a layer value gives over alpha a.
uint8_t Merged(uint8_t v, uint8_t a) {
  if (v >= kOverlayPainted) return a == kOverlaySkin ? kOverlaySkin : kOverlayPainted;
  if (v == kOverlayErased || v == kOverlayNotSkin) return v;
  return a;
}

struct Fixture {
  SkinMaskCanvas canvas;
  explicit Fixture(const std::vector<uint8_t>& mask, int32_t radius = 6) {
    EXPECT_TRUE(canvas.Create(kW, kH, kSkinDefaultThreshold));
    EXPECT_TRUE(canvas.BuildOverlay(mask.data(), kW));
    canvas.SetBrushRadius(radius, 1.0);
  }
};

}  // namespace

TEST(SkinMaskCanvas, OverlayCodesFollowTheThresholdAndKeepErasedPixels) {
  std::vector<uint8_t> mask = Plane(200);
  mask[0] = 30;  // at the threshold: not skin
  mask[1] = 31;
  Fixture f(mask);
  EXPECT_EQ(f.canvas.OverlayAlpha(0, 0), kOverlayNotSkin);
  EXPECT_EQ(f.canvas.OverlayAlpha(1, 0), kOverlaySkin);
  const std::vector<uint8_t>& px = f.canvas.OverlayPixels();
  EXPECT_EQ(px[0], kOverlayBlue);
  EXPECT_EQ(px[1], kOverlayGreen);
  EXPECT_EQ(px[2], kOverlayRed);
  EXPECT_EQ(f.canvas.LayerPixels()[1], kOverlaySkin);  // the layer is seeded with the codes

  // Erase around (40, 20), then rebuild from a mask that is not skin there: erased stays erased,
  // skin turned to not-skin becomes 1.
  Stroke(f.canvas, SkinMaskCanvas::Tool::kEraser, {{40, 20}, {41, 20}});
  ASSERT_EQ(f.canvas.OverlayAlpha(40, 20), kOverlayErased);
  ASSERT_TRUE(f.canvas.BuildOverlay(Plane(5).data(), kW));
  EXPECT_EQ(f.canvas.OverlayAlpha(40, 20), kOverlayErased);
  EXPECT_EQ(f.canvas.OverlayAlpha(5, 40), kOverlayNotSkin);
}

// A painted and an erased stroke change the overlay exactly where the brush library's own result
// says, and nowhere else.
TEST(SkinMaskCanvas, StrokesChangeTheOverlayWhereTheBrushLibraryPainted) {
  struct Case {
    const char* name;
    uint8_t maskValue;
    SkinMaskCanvas::Tool tool;
    Points pts;
  } cases[] = {
      {"brush over not-skin", 10, SkinMaskCanvas::Tool::kMaskBrush, {{8, 10}, {20, 14}, {34, 24}, {50, 30}}},
      {"eraser over skin", 200, SkinMaskCanvas::Tool::kEraser, {{50, 8}, {40, 20}, {20, 36}}},
      {"brush over skin keeps 101", 200, SkinMaskCanvas::Tool::kMaskBrush, {{10, 10}, {30, 10}, {32, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> mask = Plane(c.maskValue);
    Fixture f(mask);
    const std::vector<uint8_t> before = Alphas(f.canvas);
    Stroke(f.canvas, c.tool, c.pts);
    const std::vector<uint8_t> seed(before);
    const std::vector<uint8_t> ref = ReferenceLayer(seed, c.tool == SkinMaskCanvas::Tool::kEraser, 6, c.pts);
    const std::vector<uint8_t> after = Alphas(f.canvas);
    int32_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      ASSERT_EQ(after[i], Merged(ref[i], before[i])) << "pixel " << i % kW << "," << i / kW;
      changed += after[i] != before[i];
    }
    if (c.maskValue == 10 || c.tool == SkinMaskCanvas::Tool::kEraser)
      EXPECT_GT(changed, 100);
    else
      EXPECT_EQ(changed, 0);
    EXPECT_EQ(f.canvas.OverlayAlpha(c.pts[1].first, c.pts[1].second),
              c.tool == SkinMaskCanvas::Tool::kEraser ? kOverlayErased
                                                      : (c.maskValue > 30 ? kOverlaySkin : kOverlayPainted));
  }
}

TEST(SkinMaskCanvas, UndoRedoAndClearRestoreTheOverlays) {
  Fixture f(Plane(10));
  const std::vector<uint8_t> opening = Alphas(f.canvas);
  EXPECT_FALSE(f.canvas.CanUndo());
  EXPECT_FALSE(f.canvas.Undo(nullptr));  // nothing to undo changes nothing
  EXPECT_FALSE(f.canvas.Redo(nullptr));
  Stroke(f.canvas, SkinMaskCanvas::Tool::kMaskBrush, {{10, 10}, {30, 30}});
  f.canvas.Flush(SkinMaskCanvas::Tool::kMaskBrush);  // the end's last dabs
  const std::vector<uint8_t> first = Alphas(f.canvas);
  Stroke(f.canvas, SkinMaskCanvas::Tool::kMaskBrush, {{50, 10}, {50, 40}});
  f.canvas.Flush(SkinMaskCanvas::Tool::kMaskBrush);
  const std::vector<uint8_t> second = Alphas(f.canvas);
  ASSERT_NE(first, second);

  CodecRect r{};
  ASSERT_TRUE(f.canvas.Undo(&r));
  EXPECT_EQ(Alphas(f.canvas), first);
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, kW);
  ASSERT_TRUE(f.canvas.Undo(nullptr));
  EXPECT_EQ(Alphas(f.canvas), opening);
  EXPECT_FALSE(f.canvas.CanUndo());
  ASSERT_TRUE(f.canvas.Redo(nullptr));
  ASSERT_TRUE(f.canvas.Redo(nullptr));
  EXPECT_EQ(Alphas(f.canvas), second);
  EXPECT_FALSE(f.canvas.CanRedo());

  // A stroke whose last dabs wait for the next flush is undone whole.
  Stroke(f.canvas, SkinMaskCanvas::Tool::kEraser, {{5, 40}, {60, 40}});
  ASSERT_TRUE(f.canvas.CanUndo());
  ASSERT_TRUE(f.canvas.Undo(nullptr));
  EXPECT_EQ(Alphas(f.canvas), second);
  EXPECT_TRUE(f.canvas.CanRedo());

  f.canvas.ClearLayer();
  EXPECT_FALSE(f.canvas.CanUndo());
  EXPECT_FALSE(f.canvas.CanRedo());
}

// Strokes running off every edge with a brush larger than the canvas, and merges of rectangles
// beyond it, write only inside the overlay (the sanitizer build checks the rest).
TEST(SkinMaskCanvas, StrokesAndMergesOffThePhotoStayInside) {
  Fixture f(Plane(10), 50);
  Stroke(f.canvas, SkinMaskCanvas::Tool::kMaskBrush, {{-200, -100}, {30, 20}, {400, 300}});
  const CodecRect r = f.canvas.Flush(SkinMaskCanvas::Tool::kMaskBrush);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.right, kW);
  EXPECT_LE(r.bottom, kH);
  EXPECT_EQ(f.canvas.OverlayAlpha(30, 20), kOverlayPainted);
  f.canvas.MergeRect(CodecRect{-1000, -1000, 5000, 5000});
  f.canvas.MergeRect(CodecRect{kW, kH, kW + 10, kH + 10});
  f.canvas.MergeRect(CodecRect{40, 30, 10, 5});  // reversed
  EXPECT_EQ(f.canvas.OverlayPixels().size(), static_cast<size_t>(kW) * kH * 4);
  EXPECT_EQ(f.canvas.OverlayAlpha(kW - 1, kH - 1), kOverlayPainted);
}

TEST(SkinMaskCanvas, RaisedRectanglesAreClippedToTheMask) {
  // A 10 x 6 mask inside a larger buffer: the guard bytes around it must stay as they are.
  constexpr int32_t w = 10, h = 6, pitch = 16;
  std::vector<uint8_t> buffer(pitch * (h + 2), 7);
  uint8_t* mask = buffer.data() + pitch;
  for (int32_t y = 0; y < h; ++y) std::memset(mask + y * pitch, 50, w);
  mask[2 * pitch + 3] = 0;  // erased by hand
  const CodecRect rects[] = {{-5, -5, 4, 3}, {8, 4, 40, 40}, {2, 2, 5, 3}};
  std::vector<uint8_t> painted = buffer;
  RaiseRectsAsSkin(painted.data() + pitch, w, h, pitch, rects, 3, false);
  for (int32_t x = 0; x < pitch; ++x) EXPECT_EQ(painted[x], 7);                    // row above
  for (int32_t x = 0; x < pitch; ++x) EXPECT_EQ(painted[(h + 1) * pitch + x], 7);  // row below
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = w; x < pitch; ++x) EXPECT_EQ(painted[(y + 1) * pitch + x], 7);  // columns right
  EXPECT_EQ(mask[0], 50);
  EXPECT_EQ(painted[pitch + 0], 255);
  EXPECT_EQ(painted[pitch + 5 * pitch + 9], 255);
  EXPECT_EQ(painted[pitch + 2 * pitch + 3], 0);  // a painted mask keeps its erased pixels
  RaiseRectsAsSkin(painted.data() + pitch, w, h, pitch, rects, 3, true);
  EXPECT_EQ(painted[pitch + 2 * pitch + 3], 255);  // the automatic mask has no erased pixels
}

TEST(SkinMaskCanvas, WriteBackFollowsThePaintedCodes) {
  // One pixel per case: overlay code a, photo mask m, automatic mask t -> the new m.
  struct Case {
    uint8_t a, m, t, want;
  } cases[] = {
      {kOverlayErased, 200, 200, 0},   {kOverlayErased, 0, 200, 0},      {kOverlayPainted, 10, 20, 41},
      {kOverlayPainted, 30, 30, 46},   {kOverlayPainted, 10, 200, 200},  {kOverlayPainted, 200, 150, 150},
      {kOverlayPainted, 200, 20, 200}, {kOverlayPainted, 200, 200, 200}, {kOverlayNotSkin, 200, 10, 200},
      {kOverlayNotSkin, 10, 200, 10},
  };
  constexpr int32_t n = static_cast<int32_t>(std::size(cases));
  SkinMaskCanvas canvas;
  ASSERT_TRUE(canvas.Create(n, 1, kSkinDefaultThreshold));
  std::vector<uint8_t> notSkin(n, 10), s(n), t(n);
  ASSERT_TRUE(canvas.BuildOverlay(notSkin.data(), n));
  for (int32_t i = 0; i < n; ++i) {
    s[i] = cases[i].m;
    t[i] = cases[i].t;
    canvas.LayerPixels()[i] = cases[i].a == kOverlayPainted ? 255 : cases[i].a;
  }
  canvas.MergeRect(CodecRect{0, 0, n, 1});
  EXPECT_TRUE(canvas.WriteBack(s.data(), n, t.data(), n));
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(s[i], cases[i].want) << "case " << i;
  EXPECT_FALSE(canvas.WriteBack(s.data(), n, t.data(), n));  // a second pass changes nothing
}

TEST(SkinMaskCanvas, WorkingSizeIsChosenByPixelCount) {
  struct Case {
    int32_t w, h, ww, wh;
    double factor;
    bool resampled;
  } cases[] = {
      {4000, 3000, 2000, 1500, 2.0, true},  {3000, 4000, 1500, 2000, 2.0, true},
      {2000, 2000, 2000, 2000, 1.0, false}, {2500, 1600, 2500, 1600, 1.0, false},
      {3000, 1000, 3000, 1000, 1.0, false}, {6000, 4000, 2000, 1333, 3.0, true},
  };
  for (const Case& c : cases) {
    const SkinWorkingSize s = ComputeWorkingSize(c.w, c.h, kSkinDefaultMaxSize);
    EXPECT_EQ(s.width, c.ww) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.wh) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(s.factor, c.factor);
    EXPECT_EQ(s.resampled, c.resampled);
  }
}

TEST(SkinMaskCanvas, EyeAndMouthRectanglesFromKeyPoints) {
  SkinPoint p[24]{};
  const SkinPoint leftEye[4] = {{100, 200}, {130, 190}, {160, 205}, {130, 220}};
  const SkinPoint rightEye[4] = {{200, 200}, {230, 190}, {260, 205}, {230, 220}};
  const SkinPoint mouth[4] = {{140, 300}, {170, 290}, {200, 300}, {170, 340}};
  for (int32_t i = 0; i < 4; ++i) {
    p[8 + i] = leftEye[i];
    p[12 + i] = rightEye[i];
    p[18 + i] = mouth[i];
  }
  CodecRect r[3];
  EyeLipRects(p, 1.0, r);
  EXPECT_EQ(r[0].left, 100);
  EXPECT_EQ(r[0].right, 180);
  EXPECT_EQ(r[0].top, 160);
  EXPECT_EQ(r[0].bottom, 230);
  EXPECT_EQ(r[1].left, 180);  // 200 - 60 / 3
  EXPECT_EQ(r[1].right, 260);
  EXPECT_EQ(r[2].top, 240);     // 290 - 50
  EXPECT_EQ(r[2].bottom, 350);  // 340 + 50 / 5
  EyeLipRects(p, 2.0, r);
  EXPECT_EQ(r[0].left, 50);
  EXPECT_EQ(r[0].right, 90);
}

TEST(SkinToolState, ModesRadiiAndSizeSteps) {
  SkinToolState s;
  EXPECT_EQ(s.GetEditMode(), kSkinModeNone);
  s.Activate(kSkinModeBrush);
  EXPECT_EQ(s.GetEditMode(), kSkinModeBrush);
  EXPECT_EQ(s.GetToolRadius(), 10);
  EXPECT_TRUE(s.IsSizeChecked(SkinToolState::Group::kBrush, 0, false));
  EXPECT_FALSE(s.IsSizeChecked(SkinToolState::Group::kEraser, 0, false));
  EXPECT_TRUE(s.IsSizeChecked(SkinToolState::Group::kEraser, 0, true));
  EXPECT_FALSE(s.SetEditMode(kSkinModeBrush));  // the current tool again changes nothing

  // A saved radius that is none of the five checks no box; ] goes to the second, [ to the first.
  s.SetRadii(30, 10);
  for (int32_t b = 0; b < 5; ++b) EXPECT_FALSE(s.IsSizeChecked(SkinToolState::Group::kBrush, b, true));
  EXPECT_EQ(s.StepSize(SkinToolState::Group::kBrush, true), 1);
  EXPECT_EQ(s.GetBrushRadius(), 20);
  EXPECT_EQ(s.StepSize(SkinToolState::Group::kBrush, false), 0);
  EXPECT_EQ(s.StepSize(SkinToolState::Group::kBrush, false), 0);  // stays at the first
  for (int32_t i = 0; i < 6; ++i) s.StepSize(SkinToolState::Group::kBrush, true);
  EXPECT_EQ(s.GetBrushRadius(), 80);  // stops at the fifth

  // In pan mode an eraser size chooses the eraser with that radius.
  s.SetEditMode(kSkinModePan);
  EXPECT_EQ(s.GetToolRadius(), -1);
  EXPECT_EQ(s.ShownGroup(SkinToolState::Group::kBrush), SkinToolState::Group::kBrush);
  EXPECT_TRUE(s.OnSizeClicked(SkinToolState::Group::kEraser, 3));
  EXPECT_EQ(s.GetEditMode(), kSkinModeEraser);
  EXPECT_EQ(s.GetToolRadius(), 60);
  EXPECT_EQ(s.GetBrushRadius(), 80);
}
