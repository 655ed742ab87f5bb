// Key sheets and outlines through the handle on the sample portrait: the upright path, the
// de-rotation of other rolls in both packed layouts, the fit with generated outline model data and
// its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/Handle.h"
#include "engine/frame/tests/FramePhoto.h"
#include "engine/frame/tests/LogCapture.h"
#include "engine/outline/OutlineModelGen.h"
#include "testdata/MissingTool.h"

namespace {

using framephoto::Photo;
using framephoto::Rgb;

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

const char kSheetBanner[] = "\n=============KVX_KeySheetToServer============\n";
const char kOutlineBanner[] = "\n=============KVX_OutlineByKeySheet============\n";

struct Arena {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64u << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
};

// Generated outline model data: valid for the loaders, NOT trained (the points are not meaningful).
const std::vector<uint8_t>& ModelFile() {
  static const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  return file;
}

// The portrait, and the face rectangle around its hand-placed outline.
class KeySheet : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb_, &why))
      SKIP_OR_FAIL_MISSING(why);
    const std::vector<KVX_Point> outline =
        framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
    ASSERT_EQ(outline.size(), 95u);
    face_ = {outline[0].x, outline[0].y, outline[0].x, outline[0].y};
    for (const KVX_Point& p : outline) {
      face_.left = std::min(face_.left, p.x);
      face_.top = std::min(face_.top, p.y);
      face_.right = std::max(face_.right, p.x + 1);
      face_.bottom = std::max(face_.bottom, p.y + 1);
    }
  }

  // A handle holding the photo in `format` and the face with `roll`.
  KVX_Handle* Install(const Photo& photo, int32_t roll, const KVX_ModelData* data) {
    KVX_Handle* h = nullptr;
    EXPECT_EQ(KVX_Create(arena_.mgr, data, &h), KVX_OK);
    h->image = photo.image;
    h->faceCount = 1;
    h->faceRect[0] = face_;
    h->faceRoll[0] = roll;
    return h;
  }

  Rgb rgb_;
  KVX_Rect face_{};
  Arena arena_;
};

TEST_F(KeySheet, RefusesMissingHandleAndFacesOutsideTheList) {
  const Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  KVX_Handle* h = Install(photo, 0, nullptr);
  LogCapture capture;
  EXPECT_EQ(KVX_KeySheetToServer(nullptr, 0), nullptr);
  EXPECT_EQ(KVX_KeySheetToServer(h, 1), nullptr);
  EXPECT_EQ(KVX_KeySheetToServer(h, -1), nullptr);
  EXPECT_EQ(h->keySheet.image.pixels, nullptr);
  EXPECT_EQ(gLog, std::string(kSheetBanner) + kSheetBanner + kSheetBanner);
  gLog.clear();
  EXPECT_EQ(KVX_OutlineByKeySheet(nullptr, nullptr), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(gLog, kOutlineBanner);
  KVX_Release(h);
}

TEST_F(KeySheet, QuarterTurnsUseTheImageAndTheIdentityMap) {
  const Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  for (int32_t roll : {0, 90}) {
    KVX_Handle* h = Install(photo, roll, nullptr);
    LogCapture capture;
    KVX_KeySheet* sheet = KVX_KeySheetToServer(h, 0);
    ASSERT_EQ(sheet, &h->keySheet);
    EXPECT_EQ(gLog, kSheetBanner) << roll;
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h->sheetInverse[i], identity[i]) << roll;
    EXPECT_EQ(h->derotationPixels, nullptr);
    ASSERT_NE(sheet->image.pixels, nullptr);
    EXPECT_EQ(sheet->image.format, static_cast<uint32_t>(LINETH_FMT_YUYV));
    EXPECT_GT(sheet->faceBox.width, 0);
    // The turn of a quarter roll is the sheet builder's: its record is a turn, not the identity.
    EXPECT_EQ(sheet->rotation.a == 1 && sheet->rotation.b == 0, roll == 0) << roll;
    // Without outline model data nothing is fitted; the sheet is freed all the same.
    KVX_OutlineRef out = {nullptr, -7};
    gLog.clear();
    EXPECT_EQ(KVX_OutlineByKeySheet(h, &out), KVX_OK);
    EXPECT_EQ(gLog, kOutlineBanner);
    EXPECT_EQ(out.count, -7);
    EXPECT_EQ(h->keySheet.image.pixels, nullptr);
    EXPECT_EQ(h->outline[0].count, 0);
    KVX_Release(h);
  }
}

// The de-rotation image of a 30-degree roll near the image's corner: each pixel is the input pixel its inverse map rounds to
// (computed here in double precision from the face rectangle), white outside the input, and the
// two packed layouts give the same image.
TEST_F(KeySheet, OtherRollsAreDerotatedInBothPackedLayouts) {
  const int32_t roll = 30;
  const KVX_Rect r = {3, 5, 203, 235};  // clipped to the image when widened
  std::vector<uint8_t> first;
  for (uint32_t format : {KVX_FMT_YUYV, KVX_FMT_YVYU_SWAP}) {
    const Photo photo = framephoto::Convert(rgb_, format);
    KVX_Handle* h = Install(photo, roll, nullptr);
    h->faceRect[0] = r;
    ASSERT_NE(KVX_KeySheetToServer(h, 0), nullptr);
    ASSERT_NE(h->derotationPixels, nullptr);
    ASSERT_NE(h->keySheet.image.pixels, nullptr) << std::hex << format;
    const uint8_t* d = h->derotationPixels;
    if (first.empty()) {
      first.assign(d, d + KVX_DEROTATION_BYTES);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(d, d + KVX_DEROTATION_BYTES), first);
    }
    KVX_Release(h);
  }

  // The widened rectangle, made even, and its maps.
  const int32_t W = rgb_.w & ~1, H = rgb_.h & ~1;
  const int32_t dx = (r.right - r.left) / 4, dy = (r.bottom - r.top) / 4;
  const int32_t L = std::max(r.left - dx, 0) & ~1, T = std::max(r.top - dy, 0) & ~1;
  const int32_t R = std::min(r.right + dx, W - 1) & ~1, B = std::min(r.bottom + dy, H - 1) & ~1;
  const double s = 800.0 / std::max(R - L, B - T), th = roll * M_PI / 180;
  const int32_t ex = (L + R) / 2, ey = (T + B) / 2;
  const Photo ref = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  int compared = 0, white = 0;
  for (int32_t ys = 0; ys < 800; ys += 7) {
    for (int32_t xs = 0; xs < 800; xs += 5) {
      const double x = (std::cos(th) * (xs - 400) + std::sin(th) * (ys - 400)) / s + ex;
      const double y = (-std::sin(th) * (xs - 400) + std::cos(th) * (ys - 400)) / s + ey;
      // Skip positions where single precision may round the other way.
      if (std::fabs(x - std::floor(x) - 0.5) < 0.01 || std::fabs(y - std::floor(y) - 0.5) < 0.01) continue;
      const int32_t xi = static_cast<int32_t>(std::lround(x)), yi = static_cast<int32_t>(std::lround(y));
      const uint8_t got = first[static_cast<size_t>(ys) * 1600 + 2 * xs];
      if (xi < 0 || yi < 0 || xi >= W || yi >= H) {
        EXPECT_EQ(got, 255) << xs << "," << ys;
        ++white;
      } else {
        EXPECT_EQ(got, ref.plane[0][static_cast<size_t>(yi) * W * 2 + 2 * xi]) << xs << "," << ys;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(white, 100);
}

TEST_F(KeySheet, FitsTheOutlineAndMapsItIntoTheImage) {
  const KVX_ModelData data = {ModelFile().data(), static_cast<int32_t>(ModelFile().size()), nullptr, 0,
                              nullptr};
  const Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  for (int32_t roll : {0, 30}) {
    KVX_Handle* h = Install(photo, roll, &data);
    ASSERT_NE(KVX_KeySheetToServer(h, 0), nullptr);
    KVX_OutlineRef out{};
    LogCapture capture;
    ASSERT_EQ(KVX_OutlineByKeySheet(h, &out), KVX_OK) << gLog;
    EXPECT_EQ(gLog, kOutlineBanner);
    EXPECT_EQ(out.points, h->outline[0].point);
    EXPECT_EQ(out.count, 95);
    EXPECT_EQ(h->outline[0].count, 95);
    // The points lie inside the image's clamp and around the face.
    int64_t sx = 0, sy = 0;
    for (const KVX_Point& p : h->outline[0].point) {
      EXPECT_GE(p.x, 1);
      EXPECT_LE(p.x, photo.image.width - 2);
      EXPECT_GE(p.y, 1);
      EXPECT_LE(p.y, photo.image.height - 2);
      sx += p.x;
      sy += p.y;
    }
    EXPECT_GT(sx / 95, face_.left) << roll;
    EXPECT_LT(sx / 95, face_.right) << roll;
    EXPECT_GT(sy / 95, face_.top) << roll;
    EXPECT_LT(sy / 95, face_.bottom) << roll;
    EXPECT_EQ(h->keySheet.image.pixels, nullptr);
    EXPECT_EQ(h->derotationPixels, nullptr);
    KVX_Release(h);
  }
}

// A failed fit is reported and leaves the face's outline block and out as they were.
TEST_F(KeySheet, FailedFitIsReportedAndKeepsTheBlock) {
  const std::vector<uint8_t> shortModel(ModelFile().begin(), ModelFile().begin() + 4096);
  const KVX_ModelData data = {shortModel.data(), static_cast<int32_t>(shortModel.size()), nullptr, 0,
                              nullptr};
  const Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  KVX_Handle* h = Install(photo, 0, &data);
  for (int i = 0; i < 95; ++i) h->outline[0].point[i] = {i, 2 * i};
  h->outline[0].count = 16;
  const KVX_OutlinePoints before = h->outline[0];
  ASSERT_NE(KVX_KeySheetToServer(h, 0), nullptr);
  KVX_OutlineRef out = {nullptr, -7};
  LogCapture capture;
  EXPECT_EQ(KVX_OutlineByKeySheet(h, &out), KVX_ERR_NO_OUTLINE);
  EXPECT_EQ(gLog, std::string(kOutlineBanner) + "Error: Lineth_FitOutline=4!!!\n");
  EXPECT_EQ(std::memcmp(&h->outline[0], &before, sizeof(before)), 0);
  EXPECT_EQ(out.count, -7);
  EXPECT_EQ(h->keySheet.image.pixels, nullptr);
  // Without a sheet (no KVX_KeySheetToServer before) the fit has nothing to work on.
  gLog.clear();
  EXPECT_EQ(KVX_OutlineByKeySheet(h, &out), KVX_ERR_NO_OUTLINE);
  EXPECT_EQ(gLog, std::string(kOutlineBanner) + "Error: Lineth_FitOutline=3!!!\n");
  KVX_Release(h);
}

// A format the engine does not know gets no de-rotated sheet.
TEST_F(KeySheet, UnknownFormatGetsNoSheet) {
  Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
  photo.image.format = 0x999;
  KVX_Handle* h = Install(photo, 60, nullptr);
  LogCapture capture;
  ASSERT_EQ(KVX_KeySheetToServer(h, 0), &h->keySheet);
  EXPECT_EQ(gLog, std::string(kSheetBanner) + "Error: KVX_ResampleToSheet=-101!!!\n");
  EXPECT_EQ(h->keySheet.image.pixels, nullptr);
  EXPECT_EQ(h->derotationPixels, nullptr);
  KVX_Release(h);
}

}  // namespace
