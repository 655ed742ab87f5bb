#include "app/skinmask/VelBrush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/skinmask/BlendTables.h"
#include "app/skinmask/Brush2.h"
#include "app/skinmask/BrushHistory.h"
#include "app/skinmask/BrushImage.h"
#include "engine/MemMgr.h"

namespace {

// The skin-area view's set-up: one layer of the canvas size, a mask brush and an eraser with
// hardness 100, straight segments and spacing 5 %, size 2r - 1.
struct View {
  VelBrushContext* ctx;
  int32_t mask = 0, erase = 0;
  View(int32_t w, int32_t h, int32_t depth = 30, CodecAllocator allocator = nullptr)
      : ctx(VelBrushCreate(allocator, w, h, 1, depth)) {
    VelBrushSetLayer(ctx, 0, kVelLayerDirect, w, h);
    mask = VelBrushAddBrush(ctx, kVelBrushMask);
    erase = VelBrushAddBrush(ctx, kVelBrushErase);
    for (int32_t id : {mask, erase}) {
      VelBrushSetBrushParam(ctx, id, 0, kParamHardness, 100, 4);
      VelBrushSetBrushParam(ctx, id, 0, kParamTrackMode, kTrackLine, 4);
      VelBrushSetBrushParam(ctx, id, 0, kParamSpacing, 5, 4);
      VelBrushCommitBrush(ctx, id, 0);
    }
    Radius(5);
  }
  ~View() { VelBrushDestroy(ctx); }
  void Radius(int32_t r) {
    for (int32_t id : {mask, erase}) VelBrushSetBrushParam(ctx, id, 0, kParamSize, 2 * r - 1, 4);
  }
  // A stroke through the points, flushed after every event; the union of the changed rectangles.
  CodecRect Stroke(int32_t brush, const std::vector<std::pair<int32_t, int32_t>>& points) {
    CodecRect all{0, 0, 0, 0};
    auto flush = [&] {
      CodecRect r{};
      if (Paint_Flush(ctx, brush, 0, &r))
        all = all.right > all.left ? CodecRect{std::min(all.left, r.left), std::min(all.top, r.top),
                                               std::max(all.right, r.right), std::max(all.bottom, r.bottom)}
                                   : r;
    };
    int32_t t = 0;
    VelBrushStrokeBegin(ctx, points[0].first, points[0].second, 0, brush, t, 0);
    flush();
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      VelBrushStrokeMove(ctx, points[i].first, points[i].second, 0, t += 16, 0);
      flush();
    }
    VelBrushStrokeEnd(ctx, points.back().first, points.back().second, 0, t += 16, 0);
    flush();
    return all;
  }
  std::vector<uint8_t> Pixels() const {
    const CodecImage* p = VelBrushGetLayerImage(ctx, 0);
    std::vector<uint8_t> out(static_cast<size_t>(p->width) * p->height);
    for (int32_t y = 0; y < p->height; ++y)
      std::memcpy(&out[y * p->width], p->plane[0] + y * p->pitch[0], p->width);
    return out;
  }
};

TEST(VelBrushTest, BrushIdsRunOneToFour) {
  VelBrushContext* ctx = VelBrushCreate(nullptr, 8, 8, 1, 0);
  EXPECT_EQ(VelBrushAddBrush(ctx, 0), 0);
  EXPECT_EQ(VelBrushAddBrush(ctx, 4), 0);
  for (int32_t id = 1; id <= 4; ++id) EXPECT_EQ(VelBrushAddBrush(ctx, 1 + id % 3), id);
  EXPECT_EQ(VelBrushAddBrush(ctx, kVelBrushMask), 0);
  VelBrushDestroy(ctx);
}

TEST(VelBrushTest, NullContextAndBadIndicesDoNothing) {
  CodecRect rect{7, 7, 7, 7};
  VelBrushSetLayer(nullptr, 0, 2, 8, 8);
  VelBrushStrokeBegin(nullptr, 1, 1, 0, 1, 0, 0);
  VelBrushStrokeMove(nullptr, 1, 1, 0, 0, 0);
  VelBrushStrokeEnd(nullptr, 1, 1, 0, 0, 0);
  VelBrushClearLayer(nullptr, 0);
  VelBrushSetBrushParam(nullptr, 1, 0, 1, 5, 4);
  VelBrushCommitBrush(nullptr, 1, 0);
  VelBrushDestroy(nullptr);
  EXPECT_EQ(VelBrushAddBrush(nullptr, 3), 0);
  EXPECT_EQ(Paint_Flush(nullptr, 1, 0, &rect), 0);
  EXPECT_EQ(VelBrushUndo(nullptr, &rect, 0, 0), 0);
  EXPECT_EQ(VelBrushRedo(nullptr, &rect, 0), 0);
  EXPECT_EQ(VelBrushCanUndo(nullptr, 0), 0);
  EXPECT_EQ(VelBrushGetLayerImage(nullptr, 0), nullptr);
  EXPECT_EQ(rect.left, 7);

  // Six layers are four; indices 4 and 5 (and negative ones) are ignored.
  VelBrushContext* ctx = VelBrushCreate(nullptr, 8, 8, 6, 5);
  for (int32_t layer : {-1, 0, 3, 4, 5}) VelBrushSetLayer(ctx, layer, 2, 8, 8);
  EXPECT_NE(VelBrushGetLayerImage(ctx, 3), nullptr);
  EXPECT_EQ(VelBrushGetLayerImage(ctx, 4), nullptr);
  EXPECT_EQ(VelBrushGetLayerImage(ctx, -1), nullptr);
  const int32_t id = VelBrushAddBrush(ctx, kVelBrushMask);
  for (int32_t track : {-1, 16, 1000}) VelBrushStrokeBegin(ctx, 4, 4, 0, id, 0, track);
  EXPECT_EQ(VelBrushCanUndo(ctx, 0), 0);
  EXPECT_EQ(Paint_Flush(ctx, id, 4, &rect), 0);
  EXPECT_EQ(Paint_Flush(ctx, 5, 0, &rect), 0);
  EXPECT_EQ(VelBrushCanUndo(ctx, 4), 0);
  VelBrushDestroy(ctx);
}

TEST(VelBrushTest, OnePointStrokePaintsOneDab) {
  for (int32_t mode : {kTrackLine, kTrackCurve, kTrackPoint}) {
    View v(40, 40);
    VelBrushSetBrushParam(v.ctx, v.mask, 0, kParamTrackMode, mode, 4);
    CodecRect rect{9, 9, 9, 9};
    EXPECT_EQ(Paint_Flush(v.ctx, v.mask, 0, &rect), 0);  // nothing queued
    EXPECT_EQ(rect.left, 9);
    VelBrushStrokeBegin(v.ctx, 1, 20, 0, v.mask, 0, 0);
    VelBrushStrokeMove(v.ctx, 1, 20, 0, 5, 0);
    VelBrushStrokeEnd(v.ctx, 1, 20, 0, 9, 0);
    // Size 9 at hardness 100: an 11-pixel tip, clipped at the left edge.
    ASSERT_EQ(Paint_Flush(v.ctx, v.mask, 0, &rect), 1) << mode;
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 7);
    EXPECT_EQ(rect.top, 15);
    EXPECT_EQ(rect.bottom, 26);
  }
}

TEST(VelBrushTest, UndoAvailability) {
  View none(32, 32, 0);
  none.Stroke(none.mask, {{5, 5}, {20, 20}});
  EXPECT_EQ(VelBrushCanUndo(none.ctx, 0), 0);
  EXPECT_EQ(VelBrushUndo(none.ctx, nullptr, 0, 0), 0);

  View v(32, 32, 30);
  VelBrushStrokeBegin(v.ctx, 5, 5, 0, v.mask, 0, 0);
  EXPECT_EQ(VelBrushCanUndo(v.ctx, 0), 1);  // before anything is painted
  VelBrushStrokeEnd(v.ctx, 5, 5, 0, 0, 0);
  for (int32_t i = 0; i < 30; ++i) v.Stroke(v.mask, {{i, 3}, {i, 28}});
  int32_t undone = 0;
  while (VelBrushUndo(v.ctx, nullptr, 0, 0)) ++undone;
  EXPECT_EQ(undone, 30);  // 31 strokes, the 30 newest kept
  EXPECT_EQ(VelBrushCanRedo(v.ctx, 0), 1);
  v.Stroke(v.mask, {{4, 4}, {9, 9}});
  EXPECT_EQ(VelBrushCanRedo(v.ctx, 0), 0);
  VelBrushClearLayer(v.ctx, 0);
  EXPECT_EQ(VelBrushCanUndo(v.ctx, 0), 0);
  EXPECT_EQ(VelBrushCanRedo(v.ctx, 0), 0);
  for (uint8_t p : v.Pixels()) ASSERT_EQ(p, 0);
}

TEST(VelBrushTest, UndoRestoresEveryTile) {
  View v(150, 100);
  CodecImage* plane = VelBrushGetLayerImage(v.ctx, 0);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 150; ++x)
      plane->plane[0][y * plane->pitch[0] + x] = static_cast<uint8_t>((x * 7 + y * 3) % 250);
  std::vector<std::vector<uint8_t>> states{v.Pixels()};
  std::vector<CodecRect> changed;
  v.Radius(12);
  changed.push_back(v.Stroke(v.mask, {{-10, 30}, {40, 45}, {90, 20}, {160, 70}}));
  states.push_back(v.Pixels());
  v.Radius(4);
  changed.push_back(v.Stroke(v.erase, {{75, -5}, {75, 50}, {20, 99}}));
  states.push_back(v.Pixels());
  // Undo reports the swapped tiles; outside them nothing changed, inside every tile is as before.
  for (int32_t step = 2; step >= 1; --step) {
    CodecRect rect{};
    ASSERT_EQ(VelBrushUndo(v.ctx, &rect, 0, 0), 1);
    EXPECT_EQ(rect.left % 32, 0);
    EXPECT_EQ(rect.top % 32, 0);
    EXPECT_LE(rect.left, changed[step - 1].left);
    EXPECT_GE(rect.right, changed[step - 1].right);
    const std::vector<uint8_t> now = v.Pixels();
    for (int32_t ty = 0; ty < 100; ty += 32)
      for (int32_t tx = 0; tx < 150; tx += 32)
        for (int32_t y = ty; y < std::min(ty + 32, 100); ++y)
          for (int32_t x = tx; x < std::min(tx + 32, 150); ++x)
            ASSERT_EQ(now[y * 150 + x], states[step - 1][y * 150 + x]) << "tile " << tx << "," << ty;
  }
  EXPECT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 0), 0);  // past the history: refused
  EXPECT_EQ(v.Pixels(), states[0]);
  ASSERT_EQ(VelBrushRedo(v.ctx, nullptr, 0), 1);
  ASSERT_EQ(VelBrushRedo(v.ctx, nullptr, 0), 1);
  EXPECT_EQ(VelBrushRedo(v.ctx, nullptr, 0), 0);
  EXPECT_EQ(v.Pixels(), states[2]);
  // Discarded: gone for redo too.
  ASSERT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 1), 1);
  EXPECT_EQ(VelBrushRedo(v.ctx, nullptr, 0), 0);
  EXPECT_EQ(v.Pixels(), states[1]);
}

TEST(VelBrushTest, StrokesOutsideThePictureAreClipped) {
  View v(64, 48);
  v.Radius(6);
  // Entirely outside, far outside, and through the picture from far away.
  CodecRect rect = v.Stroke(v.mask, {{-100, -100}, {-20, 200}, {500, 60}});
  EXPECT_EQ(rect.right, 0);
  for (uint8_t p : v.Pixels()) ASSERT_EQ(p, 0);
  v.Stroke(v.mask, {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}});
  rect = v.Stroke(v.mask, {{-5000, 24}, {5000, 24}});
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 64);
  const std::vector<uint8_t> px = v.Pixels();
  EXPECT_EQ(px[24 * 64 + 0], 255);
  EXPECT_EQ(px[24 * 64 + 63], 255);
  EXPECT_EQ(px[5 * 64 + 30], 0);
}

TEST(VelBrushTest, ZeroAndHugeSizes) {
  View v(64, 48);
  for (intptr_t size : {intptr_t{0}, intptr_t{-7}, intptr_t{INT32_MAX}, intptr_t{1} << 40}) {
    VelBrushSetBrushParam(v.ctx, v.mask, 0, kParamSize, size, 4);
    CodecRect rect = v.Stroke(v.mask, {{10, 10}, {30, 30}});
    EXPECT_GE(rect.left, 0) << size;
    EXPECT_LE(rect.right, 64) << size;
    EXPECT_LE(rect.bottom, 48) << size;
  }
  // The last, huge brush covered the whole picture.
  for (uint8_t p : v.Pixels()) ASSERT_EQ(p, 255);
  EXPECT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 0), 1);
}

TEST(VelBrushTest, LayerSetAgainReplacesPlanesAndHistory) {
  View v(32, 32);
  v.Stroke(v.mask, {{5, 5}, {20, 5}});
  VelBrushStrokeBegin(v.ctx, 8, 8, 0, v.mask, 0, 0);
  VelBrushStrokeEnd(v.ctx, 30, 30, 0, 0, 0);  // dabs left queued
  VelBrushSetLayer(v.ctx, 0, kVelLayerDirect, 50, 20);
  const CodecImage* plane = VelBrushGetLayerImage(v.ctx, 0);
  ASSERT_EQ(plane->width, 50);
  EXPECT_EQ(plane->pitch[0], 52);
  // The old strokes' undo and queued dabs belonged to the freed planes.
  EXPECT_EQ(VelBrushCanUndo(v.ctx, 0), 0);
  CodecRect rect{};
  EXPECT_EQ(Paint_Flush(v.ctx, v.mask, 0, &rect), 0);
  for (uint8_t p : v.Pixels()) ASSERT_EQ(p, 0);
  // A size that cannot be allocated keeps the picture.
  VelBrushSetLayer(v.ctx, 0, kVelLayerDirect, 60000, 60000);
  EXPECT_EQ(VelBrushGetLayerImage(v.ctx, 0), plane);
}

TEST(VelBrushTest, FailedAllocationLeavesThePicture) {
  // A pool just big enough for a 64 x 64 view; then the remaining room is taken.
  std::vector<uint8_t> buffer(8 << 20);
  MemMgr* pool = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
  ASSERT_NE(pool, nullptr);
  {
    View v(64, 64, 30, pool);
    ASSERT_NE(VelBrushGetLayerImage(v.ctx, 0), nullptr);
    v.Stroke(v.mask, {{10, 10}, {50, 10}});
    const std::vector<uint8_t> before = v.Pixels();
    std::vector<void*> taken;
    for (int32_t size = 1 << 20; size >= 32; size /= 2)
      while (void* block = CodecMemAlloc(pool, size)) taken.push_back(block);
    // No room for tiles (nor for the entry): the stroke paints nothing it could not undo.
    v.Stroke(v.mask, {{10, 40}, {50, 40}});
    EXPECT_EQ(v.Pixels(), before);
    // No room for a brush's dab ring: no brush is added.
    EXPECT_EQ(VelBrushAddBrush(v.ctx, kVelBrushPaint), 0);
    // No room for a new picture: the old one stays.
    const CodecImage* plane = VelBrushGetLayerImage(v.ctx, 0);
    VelBrushSetLayer(v.ctx, 0, kVelLayerDirect, 64, 64);
    EXPECT_EQ(VelBrushGetLayerImage(v.ctx, 0), plane);
    // No room to keep the swapped-out tiles: undo is refused and the picture is as it was.
    EXPECT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 0), 0);
    EXPECT_EQ(v.Pixels(), before);
    for (void* block : taken) CodecMemFree(pool, block);
    EXPECT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 0), 1);
    for (uint8_t p : v.Pixels()) ASSERT_EQ(p, 0);
  }
  // A pool too small for a context gives none.
  std::vector<uint8_t> tiny(64);
  MemMgr* small = MemMgrCreate(tiny.data(), static_cast<int32_t>(tiny.size()));
  EXPECT_EQ(VelBrushCreate(small, 8, 8, 1, 1), nullptr);
}

TEST(VelBrushTest, PaintOpacityCapsAStrokeNotTheNext) {
  VelBrushContext* ctx = VelBrushCreate(nullptr, 40, 20, 1, 5);
  VelBrushSetLayer(ctx, 0, kVelLayerDirect, 40, 20);
  const int32_t paint = VelBrushAddBrush(ctx, kVelBrushPaint);
  VelBrushSetBrushParam(ctx, paint, 0, kParamSize, 9, 4);
  VelBrushSetBrushParam(ctx, paint, 0, kParamOpacity, 50, 4);
  VelBrushSetBrushParam(ctx, paint, 0, kParamSpacing, 5, 4);
  auto stroke = [&] {
    VelBrushStrokeBegin(ctx, 5, 10, 0, paint, 0, 0);
    VelBrushStrokeMove(ctx, 35, 10, 0, 10, 0);
    VelBrushStrokeEnd(ctx, 35, 10, 0, 20, 0);
    CodecRect r{};
    Paint_Flush(ctx, paint, 0, &r);
  };
  const CodecImage* alpha = VelBrushGetLayerImage(ctx, 0);
  stroke();
  EXPECT_EQ(alpha->plane[0][10 * alpha->pitch[0] + 20], 128);
  stroke();
  EXPECT_EQ(alpha->plane[0][10 * alpha->pitch[0] + 20], BlendScreen(128, 128));
  VelBrushDestroy(ctx);
}

TEST(VelBrushTest, QueuedDabsOutliveTheirReleasedEntry) {
  // Dabs a stroke end left queued are painted after the entry they belonged to was cleared or
  // discarded: painted, but not into freed undo memory.
  View v(64, 64);
  for (int32_t discard : {0, 1}) {
    VelBrushStrokeBegin(v.ctx, 10, 10, 0, v.mask, 0, 0);
    VelBrushStrokeEnd(v.ctx, 50, 10, 0, 16, 0);
    if (discard)
      ASSERT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 1), 1);
    else
      VelBrushClearLayer(v.ctx, 0);
    CodecRect rect{};
    EXPECT_EQ(Paint_Flush(v.ctx, v.mask, 0, &rect), 1);
    EXPECT_EQ(v.Pixels()[10 * 64 + 30], 255);
    EXPECT_EQ(VelBrushCanUndo(v.ctx, 0), 0);
    VelBrushClearLayer(v.ctx, 0);
  }
}

TEST(VelBrushTest, TwoTracksShareOneUndoStep) {
  // A mask stroke on track 0 and an erase stroke on track 1 at the same time, crossing: one group,
  // one undo step, each brush's tiles kept in its own store of the shared entry.
  View v(64, 64);
  CodecImage* plane = VelBrushGetLayerImage(v.ctx, 0);
  CodecMemSet(plane->plane[0], 100, plane->pitch[0] * 64);
  const std::vector<uint8_t> seed = v.Pixels();
  CodecRect rect{};
  auto flush = [&] {
    Paint_Flush(v.ctx, v.mask, 0, &rect);
    Paint_Flush(v.ctx, v.erase, 0, &rect);
  };
  VelBrushStrokeBegin(v.ctx, 2, 20, 0, v.mask, 0, 0);
  VelBrushStrokeBegin(v.ctx, 30, 2, 0, v.erase, 0, 1);
  flush();
  for (int32_t i = 1; i <= 6; ++i) {
    VelBrushStrokeMove(v.ctx, 2 + 10 * i, 20, 0, 16 * i, 0);
    VelBrushStrokeMove(v.ctx, 30, 2 + 10 * i, 0, 16 * i, 1);
    flush();
  }
  VelBrushStrokeEnd(v.ctx, 62, 20, 0, 112, 0);
  VelBrushStrokeEnd(v.ctx, 30, 62, 0, 112, 1);
  flush();
  const std::vector<uint8_t> painted = v.Pixels();
  EXPECT_EQ(painted[20 * 64 + 10], 255);
  EXPECT_EQ(painted[50 * 64 + 30], 0);
  ASSERT_EQ(VelBrushUndo(v.ctx, nullptr, 0, 0), 1);
  EXPECT_EQ(v.Pixels(), seed);
  EXPECT_EQ(VelBrushCanUndo(v.ctx, 0), 0);
  ASSERT_EQ(VelBrushRedo(v.ctx, nullptr, 0), 1);
  EXPECT_EQ(v.Pixels(), painted);
}

TEST(VelBrushTest, CallersTipNeedsItsRecordSize) {
  View v(32, 32);
  CodecImage* tip = BrushAllocImage(nullptr, kBrushAlphaFormat, 5, 1, 8);
  CodecMemSet(tip->plane[0], 0, 8);
  for (int32_t x = 0; x < 5; ++x) tip->plane[0][x] = static_cast<uint8_t>(50 * (x + 1));
  const auto address = reinterpret_cast<intptr_t>(tip);
  VelBrushSetBrushParam(v.ctx, v.mask, 0, kParamCustomTip, address, 4);  // not a record's size: ignored
  VelBrushSetBrushParam(v.ctx, v.mask, 0, kParamCustomTip, address, static_cast<int32_t>(sizeof(CodecImage)));
  BrushFreeImage(nullptr, tip);                               // the brush keeps its own copy
  VelBrushSetBrushParam(v.ctx, v.mask, 0, kParamSize, 0, 4);  // the tip's own size
  VelBrushStrokeBegin(v.ctx, 10, 10, 0, v.mask, 0, 0);
  VelBrushStrokeEnd(v.ctx, 10, 10, 0, 0, 0);
  CodecRect rect{};
  ASSERT_EQ(Paint_Flush(v.ctx, v.mask, 0, &rect), 1);
  EXPECT_EQ(rect.left, 8);
  EXPECT_EQ(rect.right, 13);
  EXPECT_EQ(rect.bottom - rect.top, 1);
  const std::vector<uint8_t> px = v.Pixels();
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(px[10 * 32 + 8 + x], 50 * (x + 1));
}

TEST(VelBrushTest, SoftLineThroughAnOutline) {
  // The face-correction control's use: a fresh context of the outline's box, no undo, a curve
  // through the points with sub-pixel placement, one flush.
  const std::vector<std::pair<int32_t, int32_t>> outline = {{2, 30}, {10, 12}, {25, 4}, {40, 10}, {47, 28}};
  VelBrushContext* ctx = VelBrushCreate(nullptr, 50, 34, 1, 0);
  VelBrushSetLayer(ctx, 0, kVelLayerDirect, 50, 34);
  const int32_t brush = VelBrushAddBrush(ctx, kVelBrushMask);
  VelBrushSetBrushParam(ctx, brush, 0, kParamHardness, 90, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamTrackMode, kTrackCurve, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamSubPixel, 1, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamSpacing, 5, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamSize, 4, 4);
  VelBrushCommitBrush(ctx, brush, 0);
  VelBrushStrokeBegin(ctx, outline[0].first, outline[0].second, 0, brush, 0, 0);
  for (size_t i = 1; i + 1 < outline.size(); ++i)
    VelBrushStrokeMove(ctx, outline[i].first, outline[i].second, 0, 0, 0);
  VelBrushStrokeEnd(ctx, outline.back().first, outline.back().second, 0, 0, 0);
  CodecRect rect{};
  ASSERT_EQ(Paint_Flush(ctx, brush, 0, &rect), 1);
  const CodecImage* plane = VelBrushGetLayerImage(ctx, 0);
  auto at = [&](int32_t x, int32_t y) {
    return plane->plane[0][std::clamp(y, 0, 33) * plane->pitch[0] + std::clamp(x, 0, 49)];
  };
  // The stroke starts and ends on its points; the B-spline between passes near the others.
  EXPECT_GT(at(outline.front().first, outline.front().second), 100);
  EXPECT_GT(at(outline.back().first, outline.back().second), 100);
  for (const auto& p : outline) {
    int32_t near = 0;
    for (int32_t dy = -3; dy <= 3; ++dy)
      for (int32_t dx = -3; dx <= 3; ++dx) near = std::max<int32_t>(near, at(p.first + dx, p.second + dy));
    EXPECT_GT(near, 100) << p.first << "," << p.second;
  }
  EXPECT_EQ(at(25, 30), 0);  // inside the arc, away from the line
  EXPECT_EQ(VelBrushCanUndo(ctx, 0), 0);
  VelBrushDestroy(ctx);
}

}  // namespace
