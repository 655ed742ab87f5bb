/*
 * Checks the undo history, the tile sets that keep picture squares for undo, and a picture's
 * padding and clearing. History entries tally their releases in a static counter, reset before
 * each test, so ownership shows up as a number. The tile tests save squares, paint over them, then
 * bring them back by a prepare and commit pair or by a restore.
 */
#include "app/skinmask/BrushHistory.h"

#include <gtest/gtest.h>

#include "app/skinmask/Pict.h"

namespace {

// Entries whose callback counts the operations run on them.
struct Counting {
  static int32_t released;
  static int32_t Callback(CodecAllocator, void* user, int32_t op, CodecRect* rect) {
    if (op == kUndoOpRelease) ++released;
    if (rect) *rect = CodecRect{0, 0, 0, 0};
    (void)user;
    return 1;
  }
};
int32_t Counting::released = 0;

// The history takes the entry over on push; the tests never free one, and HistoryDestroy releases
// those still held.
VelBrushUndoEntry* Entry() {
  VelBrushUndoEntry* e = UndoEntryNew(nullptr);
  e->callback = Counting::Callback;
  return e;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { Counting::released = 0; }
};

TEST_F(HistoryTest, DepthKeepsTheNewestEntries) {
  VelBrushHistory* h = HistoryCreate(nullptr, 2);
  VelBrushUndoEntry* first = Entry();
  HistoryPush(h, first);
  HistoryPush(h, Entry());
  HistoryPush(h, Entry());
  EXPECT_EQ(h->entries.size(), 2u);
  // Depth is 2, so the third push evicts the oldest entry and runs its release.
  EXPECT_EQ(Counting::released, 1);
  EXPECT_FALSE(HistoryHolds(h, first));
  EXPECT_EQ(h->position, 2);
  HistoryDestroy(h);
  EXPECT_EQ(Counting::released, 3);
}

TEST_F(HistoryTest, PushAfterUndoDropsRedo) {
  VelBrushHistory* h = HistoryCreate(nullptr, 30);
  for (int i = 0; i < 3; ++i) HistoryPush(h, Entry());
  EXPECT_EQ(HistoryUndo(h, nullptr, 0), 1);
  EXPECT_EQ(HistoryUndo(h, nullptr, 0), 1);
  EXPECT_TRUE(HistoryCanRedo(h));
  HistoryPush(h, Entry());
  // Two of the three entries were undone, so the push releases both and leaves 1 + 1 = 2.
  EXPECT_EQ(Counting::released, 2);
  EXPECT_FALSE(HistoryCanRedo(h));
  EXPECT_EQ(h->entries.size(), 2u);
  HistoryDestroy(h);
}

TEST_F(HistoryTest, UndoPastTheStartAndDiscard) {
  VelBrushHistory* h = HistoryCreate(nullptr, 30);
  EXPECT_EQ(HistoryUndo(h, nullptr, 0), 0);
  EXPECT_EQ(HistoryRedo(h, nullptr), 0);
  HistoryPush(h, Entry());
  // The last argument, 1, discards the entry as it is undone: it is released at once and cannot be
  // redone.
  EXPECT_EQ(HistoryUndo(h, nullptr, 1), 1);
  EXPECT_EQ(Counting::released, 1);
  EXPECT_EQ(HistoryRedo(h, nullptr), 0);
  EXPECT_EQ(HistoryUndo(h, nullptr, 0), 0);
  EXPECT_FALSE(HistoryCanUndo(h));
  HistoryDestroy(h);
}

// A 100 x 100 target with alpha counting up, for the tile tests.
struct Target {
  CDrtPict pict{nullptr};
  VelBrushTarget t{};
  Target(int32_t w, int32_t h) {
    pict.SetSize(w, h);
    t = *pict.GetTarget();
    // The largest value at 100 x 100 is 198, so the byte does not wrap and a pixel tells its x +
    // y.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        t.alpha->plane[0][y * t.alpha->pitch[0] + x] = static_cast<uint8_t>(x + y);
  }
  uint8_t& A(int32_t x, int32_t y) { return t.alpha->plane[0][y * t.alpha->pitch[0] + x]; }
};

TEST(TileSetTest, SavesOnlyTheTilesADabMeets) {
  Target target(100, 100);
  VelBrushTileSet* set = TileSetMake(nullptr, target.t.rect, false, true);
  ASSERT_EQ(set->columns, 4);
  ASSERT_EQ(set->count, 16);
  // Squares are 32 pixels a side. Columns 20 to 39 cross x = 32 while rows 5 to 14 stay in the
  // first row, so tiles 0 and 1 are saved.
  EXPECT_TRUE(TileSetSave(nullptr, set, target.t, CodecRect{20, 5, 40, 15}));
  for (int32_t i = 0; i < set->count; ++i) EXPECT_EQ(set->alpha[i] != nullptr, i <= 1) << i;
  // Paint, then swap: the before content comes back and the swapped squares are reported.
  for (int32_t y = 5; y < 15; ++y)
    for (int32_t x = 20; x < 40; ++x) target.A(x, y) = 255;
  VelBrushTileSet* fresh = TileSetPrepareSwap(nullptr, set, target.t);
  CodecRect changed{};
  // Whole squares are reported, not just the dab. The set now holds the painted pixels, so the
  // same two calls act as redo.
  TileSetCommitSwap(nullptr, set, fresh, target.t, &changed);
  EXPECT_EQ(changed.left, 0);
  EXPECT_EQ(changed.top, 0);
  EXPECT_EQ(changed.right, 64);
  EXPECT_EQ(changed.bottom, 32);
  EXPECT_EQ(target.A(25, 10), 35);
  // Swapping again is the redo.
  fresh = TileSetPrepareSwap(nullptr, set, target.t);
  TileSetCommitSwap(nullptr, set, fresh, target.t, &changed);
  EXPECT_EQ(target.A(25, 10), 255);
  EXPECT_EQ(target.A(19, 10), 29);
  TileSetFree(nullptr, set);
}

TEST(TileSetTest, EdgeTileKeepsOnlyThePictureColumns) {
  Target target(40, 40);
  VelBrushTileSet* set = TileSetMake(nullptr, target.t.rect, true, true);
  TileSetSave(nullptr, set, target.t, CodecRect{35, 35, 40, 40});
  // A side of 40 gives 2 x 2 squares; the last starts at (32, 32) and covers just 8 x 8 picture
  // pixels.
  ASSERT_NE(set->alpha[3], nullptr);
  for (int32_t y = 32; y < 40; ++y)
    for (int32_t x = 32; x < 40; ++x) target.A(x, y) = 0;
  EXPECT_TRUE(TileSetRestore(set, target.t, CodecRect{0, 0, 40, 40}));
  EXPECT_EQ(target.A(39, 39), 78);
  EXPECT_EQ(target.A(32, 32), 64);
  TileSetFree(nullptr, set);
}

TEST(PictTest, ClearAlphaZeroesPaddedRows) {
  CDrtPict pict(nullptr);
  ASSERT_EQ(pict.SetSize(3, 3), 1);
  CodecImage* alpha = pict.GetAlphaPlane();
  // Rows are padded to a multiple of 4 bytes: 3 alpha bytes take 4, and 3 x 3 = 9 colour bytes
  // take 12.
  EXPECT_EQ(alpha->pitch[0], 4);
  EXPECT_EQ(pict.GetColorPlane()->pitch[0], 12);
  CodecMemSet(alpha->plane[0], 7, 12);
  EXPECT_EQ(pict.ClearAlpha(), 1);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(alpha->plane[0][i], 0);
  // A size that cannot be made keeps the picture.
  EXPECT_EQ(pict.SetSize(0, 5), 0);
  EXPECT_EQ(pict.SetSize(70000, 70000), 0);
  EXPECT_EQ(pict.GetAlphaPlane(), alpha);
  EXPECT_EQ(pict.GetWidth(), 3);
}

}  // namespace
