#include "app/skinmask/SkinMaskSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/edit/StyleResource.h"
#include "app/library/DBFaceOp.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"

using namespace MyApp;
using libtest::GiveFaces;
using plat::test::TempDir;

namespace {

constexpr int32_t kW = 64, kH = 48;

uint8_t At(CImageData* mask, int32_t x, int32_t y) {
  int32_t pitch = 0;
  const uint8_t* rows = MaskRows(mask, &pitch);
  return rows ? rows[y * pitch + x] : 0xEE;
}

CAppAutoPtr<CImageData> SkinMask(CMediaInfo* photo) {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> m;
  if (photo->GetSkinMask(&raw)) m.Attach(raw);
  return m;
}

class SkinSession : public ::testing::Test {
 protected:
  // A user photo of 64 x 48 with no face, its skin mask all `mask` and its automatic mask all `automatic`.
  void SetUp() override {
    photo_ = CAppAutoPtr<CMediaInfo>(new CMediaInfo(L"/p/skin.jpg", 1234, 99, kSetKindUser, &services_));
    photo_->SetFrameInfo(PhotoFrameInfo{kW, kH, 2, 0, 24});
    GiveFaces(photo_.Get(), {});
    Masks(10, 200);
    hooks_.clock = [this] { return clock_ += 16; };
    hooks_.requestAutoMask = [this](CMediaInfo*) {
      ++autoRequests_;
      return true;
    };
    hooks_.showWaiting = [this](bool show, bool) { waiting_ = show; };
  }
  void Masks(uint8_t mask, uint8_t automatic) {
    photo_->SetSkinMask(NewMask(kW, kH, mask).Get());
    photo_->SetSkinMaskStatus(kImageStatusReady);
    photo_->SetAutoSkinMask(NewMask(kW, kH, automatic).Get());
    photo_->SetAutoSkinMaskStatus(kImageStatusReady);
  }
  void Stroke(SkinMaskSession& s, SkinMaskCanvas::Tool tool, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    s.Canvas().SetBrushRadius(5, 1.0);
    s.StrokeBegin(x0, y0, tool);
    s.StrokeMove((x0 + x1) / 2, (y0 + y1) / 2);
    s.StrokeMove(x1, y1);
    s.StrokeEnd(x1, y1);
  }
  CAppAutoPtr<CImageData> Stored() {
    IAPPSQLiteConnection* raw = nullptr;
    CAppAutoPtr<IAPPSQLiteConnection> db;
    if (services_.GetDBConnection(&raw) == S_OK) db.Attach(raw);
    CImageData* mask = nullptr;
    CAppAutoPtr<CImageData> out;
    CDBFaceOp op(&services_);
    if (db && op.GetManualSkinMask(db.Get(), L"/p/skin.jpg", &mask) == S_OK) out.Attach(mask);
    return out;
  }

  TempDir tmp_;
  CLibraryServices services_{Utf8ToWide(tmp_.path())};
  CAppAutoPtr<CMediaInfo> photo_;
  SkinMaskSession::Hooks hooks_;
  int32_t clock_ = 0;
  int32_t autoRequests_ = 0;
  bool waiting_ = false;
};

}  // namespace

// A painted and an erased stroke go into the photo's mask where they passed; OK stores the mask in
// the database, marks it painted and has the photo edited again when its style has an effect.
TEST_F(SkinSession, OkWritesThePaintedMaskAndRedoesThePhoto) {
  tagStyleParam block{};
  block.enableMakeup = 1;
  block.lipstickEnable = 1;
  CAppAutoPtr<CStyleResource> style(new CStyleResource(block));
  photo_->SetStyleResource(style.Get());
  Masks(10, 200);
  // Pixels of the right half are skin already (the eraser's ground).
  {
    CAppAutoPtr<CImageData> m = SkinMask(photo_.Get());
    int32_t pitch = 0;
    uint8_t* rows = MaskRows(m.Get(), &pitch);
    for (int32_t y = 0; y < kH; ++y) std::memset(rows + y * pitch + 32, 180, 32);
  }
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  Stroke(session, SkinMaskCanvas::Tool::kMaskBrush, 6, 10, 20, 10);
  Stroke(session, SkinMaskCanvas::Tool::kEraser, 44, 30, 56, 30);
  EXPECT_GT(clock_, 0);

  int32_t redone = 0;
  ASSERT_TRUE(session.ApplyOK([&] { ++redone; }));
  EXPECT_TRUE(session.IsModified());
  EXPECT_EQ(redone, 1);
  EXPECT_EQ(photo_->IsSkinMaskAuto(), 0);
  CAppAutoPtr<CImageData> m = SkinMask(photo_.Get());
  EXPECT_EQ(At(m.Get(), 12, 10), 200);  // painted: the automatic value
  EXPECT_EQ(At(m.Get(), 50, 30), 0);    // erased
  EXPECT_EQ(At(m.Get(), 12, 40), 10);   // untouched
  EXPECT_EQ(At(m.Get(), 50, 5), 180);
  CAppAutoPtr<CImageData> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(At(stored.Get(), 12, 10), 200);
  EXPECT_EQ(At(stored.Get(), 50, 30), 0);
}

// A block the session cannot have is reported once and the session goes on without it; the photo's
// own mask never changes. At opening it asks for the working copy of the mask, the display overlay and
// the backup of the mask, in this order; the automatic mask's arrival asks again.
TEST_F(SkinSession, ABlockThatCannotBeHadIsReportedAndTheSessionGoesOnWithout) {
  static std::vector<uint64_t> asked;
  static size_t failAt;
  struct Case {
    const char* what;
    size_t failAt;  // 1-based; 0 nothing fails
    bool overlay, backup;
    std::vector<uint64_t> asked;
  };
  const uint64_t mask = 40 + kW * kH, overlay = kW * kH * 4;
  const Case cases[] = {
      {"nothing fails", 0, true, true, {mask, overlay, mask}},
      {"the working copy", 1, false, true, {mask, mask}},
      {"the overlay", 2, false, true, {mask, overlay, mask}},
      {"the backup", 3, true, false, {mask, overlay, mask}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Masks(10, 200);
    asked.clear();
    failAt = c.failAt;
    SetSkinMaskAllocationFault([](uint64_t bytes) {
      asked.push_back(bytes);
      return asked.size() == failAt;
    });
    int32_t reports = 0;
    SkinMaskSession::Hooks hooks = hooks_;
    hooks.outOfMemory = [&] { ++reports; };
    SkinMaskSession session(&services_, {}, hooks);
    EXPECT_EQ(session.LoadPhoto(photo_.Get()), c.overlay);
    SetSkinMaskAllocationFault(nullptr);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(reports, c.failAt ? 1 : 0);
    EXPECT_EQ(session.Canvas().HasOverlay(), c.overlay);
    CImageData* backup = nullptr;
    EXPECT_EQ(session.GetBackupMask(&backup), c.backup);
    if (backup) backup->Release();
    EXPECT_EQ(At(SkinMask(photo_.Get()).Get(), 5, 5), 10);
  }
  // Without an overlay yet, the automatic mask's arrival builds one and asks for its blocks again.
  Masks(10, 200);
  SetSkinMaskAllocationFault([](uint64_t) { return true; });
  int32_t reports = 0;
  SkinMaskSession::Hooks hooks = hooks_;
  hooks.outOfMemory = [&] { ++reports; };
  SkinMaskSession session(&services_, {}, hooks);
  EXPECT_FALSE(session.LoadPhoto(photo_.Get()));
  const int32_t atLoad = reports;
  session.RefreshWhenAutoSkinFinished(photo_.Get());
  SetSkinMaskAllocationFault(nullptr);
  EXPECT_GT(reports, atLoad);
  EXPECT_FALSE(session.Canvas().HasOverlay());
}

TEST_F(SkinSession, NothingPaintedTakesTheQuickPathAndRedoesNothing) {
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  int32_t redone = 0;
  ASSERT_TRUE(session.ApplyOK([&] { ++redone; }));
  EXPECT_FALSE(session.IsModified());
  EXPECT_EQ(redone, 0);
  EXPECT_EQ(At(SkinMask(photo_.Get()).Get(), 3, 3), 10);
}

TEST_F(SkinSession, ResetGoesBackToTheOpeningMask) {
  photo_->SetSkinMaskAuto(0);
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  Stroke(session, SkinMaskCanvas::Tool::kMaskBrush, 10, 10, 40, 30);
  ASSERT_EQ(session.Canvas().OverlayAlpha(25, 20), kOverlayPainted);
  ASSERT_TRUE(session.CanUndo());
  ASSERT_TRUE(session.ResetPainting());
  EXPECT_EQ(session.Canvas().OverlayAlpha(25, 20), kOverlayNotSkin);
  EXPECT_FALSE(session.CanUndo());
  EXPECT_FALSE(session.CanRedo());
  EXPECT_FALSE(session.Undo());
}

// Revert asks for a fresh automatic mask behind the waiting cover; when it arrives the overlay is
// rebuilt from it. Cancel then puts the opening mask back as a painted mask.
TEST_F(SkinSession, CancelAfterRevertPutsTheOpeningMaskBack) {
  photo_->SetSkinMaskAuto(0);
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  ASSERT_TRUE(session.RevertToAutoMask());
  EXPECT_EQ(autoRequests_, 1);
  EXPECT_TRUE(waiting_);
  EXPECT_FALSE(session.Canvas().HasOverlay());
  EXPECT_EQ(photo_->IsSkinMaskAuto(), 1);
  EXPECT_EQ(photo_->GetSkinMaskStatus(), kImageStatusNone);

  // The edit processor's automatic mask arrives.
  Masks(150, 150);
  session.RefreshWhenAutoSkinFinished(photo_.Get());
  EXPECT_FALSE(waiting_);
  ASSERT_TRUE(session.Canvas().HasOverlay());
  EXPECT_EQ(session.Canvas().OverlayAlpha(5, 5), kOverlaySkin);
  // Reset after a Revert starts from the photo's current mask, not from the backup.
  ASSERT_TRUE(session.ResetPainting());
  EXPECT_EQ(session.Canvas().OverlayAlpha(5, 5), kOverlaySkin);

  session.ApplyCancel();
  EXPECT_EQ(At(SkinMask(photo_.Get()).Get(), 5, 5), 10);
  EXPECT_EQ(photo_->GetSkinMaskStatus(), kImageStatusReady);
  EXPECT_EQ(photo_->IsSkinMaskAuto(), 0);
}

TEST_F(SkinSession, CancelKeepsAPaintedMaskAndRevertNeedsAnEditProcessor) {
  photo_->SetSkinMaskAuto(0);
  hooks_.requestAutoMask = nullptr;
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  Masks(77, 200);  // the photo's mask changed meanwhile; it does not follow the automatic one
  session.ApplyCancel();
  EXPECT_EQ(At(SkinMask(photo_.Get()).Get(), 5, 5), 77);
  EXPECT_FALSE(session.RevertToAutoMask());
  EXPECT_EQ(photo_->GetSkinMaskStatus(), kImageStatusReady);
}

// A face's eye and mouth areas show as skin, clipped at the photo's edge: a face whose rectangles
// run off the left and top edges writes nothing outside the mask.
TEST_F(SkinSession, EyeAndMouthAreasAtTheEdgeShowAsSkin) {
  GiveFaces(photo_.Get(), {{-30, -30, 20, 25}});
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  ASSERT_TRUE(session.Canvas().HasOverlay());
  int32_t skin = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) skin += session.Canvas().OverlayAlpha(x, y) == kOverlaySkin;
  EXPECT_GT(skin, 0);
  EXPECT_EQ(session.Canvas().OverlayAlpha(kW - 1, kH - 1), kOverlayNotSkin);
}

TEST_F(SkinSession, WriteBackRefusesMasksThatAreNotReady) {
  photo_->SetSkinMaskAuto(0);
  SkinMaskSession session(&services_, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo_.Get()));
  Stroke(session, SkinMaskCanvas::Tool::kMaskBrush, 10, 10, 20, 10);
  photo_->SetAutoSkinMaskStatus(kImageStatusNone);
  EXPECT_FALSE(session.ConvertDisplayDataToMaskData());
  EXPECT_EQ(At(SkinMask(photo_.Get()).Get(), 15, 10), 10);
  EXPECT_FALSE(Stored());
}

// A painted mask the database does not keep (here it cannot be opened: its folder lies under a
// file) is said: OK answers false with SaveFailed, and the photo is not edited again.
TEST_F(SkinSession, OkSaysAPaintedMaskTheDatabaseDidNotKeep) {
  const std::string file = tmp_ / "not-a-folder";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  CLibraryServices broken(Utf8ToWide(file + "/data"));
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/p/lost.jpg", 1234, 99, kSetKindUser, &broken));
  photo->SetFrameInfo(PhotoFrameInfo{kW, kH, 2, 0, 24});
  GiveFaces(photo.Get(), {});
  photo->SetSkinMask(NewMask(kW, kH, 10).Get());
  photo->SetSkinMaskStatus(kImageStatusReady);
  photo->SetAutoSkinMask(NewMask(kW, kH, 200).Get());
  photo->SetAutoSkinMaskStatus(kImageStatusReady);
  SkinMaskSession session(&broken, {}, hooks_);
  ASSERT_TRUE(session.LoadPhoto(photo.Get()));
  Stroke(session, SkinMaskCanvas::Tool::kMaskBrush, 6, 10, 20, 10);
  int32_t redone = 0;
  EXPECT_FALSE(session.ApplyOK([&] { ++redone; }));
  EXPECT_TRUE(session.SaveFailed());
  EXPECT_EQ(redone, 0);
  // The same on a database that works.
  SkinMaskSession good(&services_, {}, hooks_);
  ASSERT_TRUE(good.LoadPhoto(photo_.Get()));
  Stroke(good, SkinMaskCanvas::Tool::kMaskBrush, 6, 10, 20, 10);
  EXPECT_TRUE(good.ApplyOK([] {}));
  EXPECT_FALSE(good.SaveFailed());
}
