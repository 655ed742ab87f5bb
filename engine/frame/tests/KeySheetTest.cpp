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
constexpr int32_t kFaceScale = 36;  // the smallest face the detector looks for, in pixels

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
    // The stages' scores of the fit are kept for the fit check: every stage searched points.
    EXPECT_EQ(h->fitScored[0], 1) << roll;
    for (int32_t s = 0; s < 4; ++s) EXPECT_NE(h->fitStageScore[0][s], 0.0) << roll << " stage " << s + 1;
    // And per point: stage 1 searches every point, stages 2 to 4 the eyes' (39 to 62, 39 to 50,
    // 51 to 62), each as often as the others, so the points' scores average to the stage's.
    const int32_t spans[4][2] = {{0, 95}, {39, 63}, {39, 51}, {51, 63}};
    for (int32_t s = 0; s < 4; ++s) {
      double sum = 0;
      for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) {
        const bool searched = i >= spans[s][0] && i < spans[s][1];
        if (!searched) {
          EXPECT_EQ(h->fitPointScore[0][s][i], 0.0f) << roll << " stage " << s + 1 << " point " << i;
        }
        sum += h->fitPointScore[0][s][i];
      }
      EXPECT_NEAR(sum / (spans[s][1] - spans[s][0]), h->fitStageScore[0][s], 0.5)
          << roll << " stage " << s + 1;
    }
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

// A head rolled by 20 degrees either way in a photo whose face the detector reports upright (its
// rolls come in steps of 30 degrees): the sheet follows the roll the eyes show, so the outline lies
// on the rolled face (the hand-placed outline turned with the photo), not upright across it.
TEST_F(KeySheet, RolledHeadGetsARolledOutline) {
  const std::vector<uint8_t> model = framephoto::ReadBytes(LUMETRIX_OUTLINE_MODEL);
  if (model.empty()) SKIP_OR_FAIL_MISSING(std::string(LUMETRIX_OUTLINE_MODEL) + " is missing");
  const KVX_ModelData data = {model.data(), static_cast<int32_t>(model.size()), nullptr, 0, nullptr};
  const std::vector<KVX_Point> hand =
      framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  const double cx = rgb_.w / 2.0, cy = rgb_.h / 2.0;
  KVX_Rect upright{};
  {
    const Photo photo = framephoto::Convert(rgb_, KVX_FMT_YUYV);
    KVX_Handle* h = nullptr;
    ASSERT_EQ(KVX_Create(arena_.mgr, &data, &h), KVX_OK);
    KVX_FaceRects rects{};
    ASSERT_EQ(KVX_FaceDetect(h, &photo.image, kFaceScale, &rects), KVX_OK);
    ASSERT_EQ(rects.count, 1);
    upright = rects.rect[0];
    KVX_Release(h);
  }
  for (const double degrees : {20.0, -20.0}) {
    SCOPED_TRACE(degrees);
    // The photo turned counter-clockwise on screen by `degrees` about its centre (bilinear, grey
    // outside), and where each point of the photo lands.
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    auto turn = [&](double x, double y, double* tx, double* ty) {
      *tx = cx + c * (x - cx) + s * (y - cy);
      *ty = cy - s * (x - cx) + c * (y - cy);
    };
    Rgb turned = rgb_;
    for (int32_t y = 0; y < rgb_.h; ++y)
      for (int32_t x = 0; x < rgb_.w; ++x) {
        const double sx = cx + c * (x - cx) - s * (y - cy), sy = cy + s * (x - cx) + c * (y - cy);
        const int32_t x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
        uint8_t* out = &turned.px[(static_cast<size_t>(y) * rgb_.w + x) * 3];
        if (x0 < 0 || y0 < 0 || x0 + 1 >= rgb_.w || y0 + 1 >= rgb_.h) {
          out[0] = out[1] = out[2] = 128;
          continue;
        }
        const double fx = sx - x0, fy = sy - y0;
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int32_t xx, int32_t yy) {
            return rgb_.px[(static_cast<size_t>(yy) * rgb_.w + xx) * 3 + k];
          };
          const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
          const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
          out[k] = static_cast<uint8_t>(top + (bottom - top) * fy + 0.5);
        }
      }
    const Photo photo = framephoto::Convert(turned, KVX_FMT_YUYV);
    // The detector finds the face upright, not rolled by 20 degrees; the face box is its upright box
    // moved with the turn, reported upright (roll 0, the nearest of its steps).
    double bx, by;
    turn((upright.left + upright.right) / 2.0, (upright.top + upright.bottom) / 2.0, &bx, &by);
    const int32_t half = (upright.right - upright.left) / 2;
    KVX_Handle* h = Install(photo, 0, &data);
    h->faceRect[0] = {static_cast<int32_t>(bx) - half, static_cast<int32_t>(by) - half,
                      static_cast<int32_t>(bx) + half, static_cast<int32_t>(by) + half};
    ASSERT_NE(KVX_KeySheetToServer(h, 0), nullptr);
    KVX_OutlineRef out{};
    ASSERT_EQ(KVX_OutlineByKeySheet(h, &out), KVX_OK);
    double ex[2] = {0, 0}, ey[2] = {0, 0};
    for (int32_t k = 39; k <= 62; ++k) ex[k > 50] += hand[k].x / 12.0, ey[k > 50] += hand[k].y / 12.0;
    const double iod = std::hypot(ex[1] - ex[0], ey[1] - ey[0]);
    // Mean distance from the turned hand points, as a share of the eye distance, by group.
    struct Group {
      const char* name;
      int32_t first, last;
      double limit;
    } groups[] = {
        {"eyes", 39, 62, 0.08}, {"nose", 63, 74, 0.07}, {"lips", 75, 94, 0.06}, {"all", 0, 94, 0.1}};
    for (const Group& g : groups) {
      double sum = 0;
      for (int32_t k = g.first; k <= g.last; ++k) {
        double tx, ty;
        turn(hand[k].x, hand[k].y, &tx, &ty);
        sum += std::hypot(out.points[k].x - tx, out.points[k].y - ty) / iod;
      }
      const double mean = sum / (g.last - g.first + 1);
      printf("rolled %+.0f: %s %.3f of the eye distance\n", degrees, g.name, mean);
      EXPECT_LT(mean, g.limit) << g.name;
    }
    KVX_Release(h);
  }
}
