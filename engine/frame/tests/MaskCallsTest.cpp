// Skin masks (one face, merged, painted and cut into faces), the makeup getters, feature points and
// model names, on the sample portrait installed with its hand-placed outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/frame/tests/FramePhoto.h"
#include "engine/frame/tests/LogCapture.h"
#include "engine/skin/SkinContext.h"
#include "testdata/MissingTool.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

struct Arena {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1u << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
};

// A mask drawn from text rows: '#' = 200, '+' = 90, anything else 0.
std::vector<uint8_t> Draw(const std::vector<std::string>& rows, int32_t pitch) {
  std::vector<uint8_t> m(rows.size() * pitch, 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      m[y * pitch + x] = rows[y][x] == '#' ? 200 : rows[y][x] == '+' ? 90 : 0;
    }
  }
  return m;
}

std::string Show(const uint8_t* m, int32_t pitch, int32_t w, int32_t h) {
  std::string s;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) s += m[y * pitch + x] == 200 ? '#' : m[y * pitch + x] ? '+' : '.';
    s += '\n';
  }
  return s;
}

TEST(MaskRegion, FourConnectedRegionOfTheSeed) {
  const std::vector<std::string> rows = {
      "##...+",  //
      "#..#.+",  //
      "####.+",  //
      "......",  //
      ".#.++.",
  };
  const int32_t w = 6, h = 5, pitch = 8;
  const std::vector<uint8_t> src = Draw(rows, pitch);
  const struct {
    int32_t x, y;
    const char* want;
  } cases[] = {
      {0, 0, "##....\n#..#..\n####..\n......\n......\n"},
      {5, 2, ".....+\n.....+\n.....+\n......\n......\n"},
      {4, 4, "......\n......\n......\n......\n...++.\n"},
      {2, 3, "......\n......\n......\n......\n......\n"},   // a zero pixel
      {6, 2, "......\n......\n......\n......\n......\n"},   // just outside on the right
      {-1, 0, "......\n......\n......\n......\n......\n"},  // outside on the left
      {1, 5, "......\n......\n......\n......\n......\n"},   // below
  };
  Arena arena;
  for (const auto& c : cases) {
    std::vector<uint8_t> dst(pitch * h, 77);
    ASSERT_EQ(KVX_CopyMaskRegion(arena.mgr, src.data(), pitch, w, h, c.x, c.y, dst.data(), pitch), KVX_OK);
    EXPECT_EQ(Show(dst.data(), pitch, w, h), c.want) << c.x << "," << c.y;
  }
  // A tiny mask is filled whole.
  const std::vector<uint8_t> full(4, 9);
  std::vector<uint8_t> dst(4, 0);
  ASSERT_EQ(KVX_CopyMaskRegion(arena.mgr, full.data(), 2, 2, 2, 1, 1, dst.data(), 2), KVX_OK);
  EXPECT_EQ(dst, full);
}

class Masks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    framephoto::Rgb rgb;
    if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb, &why))
      SKIP_OR_FAIL_MISSING(why);
    photo_ = framephoto::Convert(rgb, KVX_FMT_YUYV);
    outline_ = framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
    ASSERT_EQ(outline_.size(), 95u);
    KVX_Rect r = {outline_[0].x, outline_[0].y, outline_[0].x, outline_[0].y};
    for (const KVX_Point& p : outline_) {
      r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x + 1),
           std::max(r.bottom, p.y + 1)};
    }
    face_ = r;
    makeup_ = framephoto::MakeupModels();
    const KVX_ModelData data = {nullptr, 0, makeup_.data(), static_cast<int32_t>(makeup_.size()), nullptr};
    ASSERT_EQ(KVX_Create(mgr_, &data, &h_), KVX_OK);
  }
  void TearDown() override {
    if (h_) KVX_Release(h_);
  }

  // Installs n copies of the face (the second one with its rectangle moved by dx).
  void Install(int32_t n, int32_t flags, int32_t dx = 0) {
    KVX_FaceRects faces{};
    faces.count = n;
    for (int i = 0; i < n; ++i) faces.rect[i] = face_;
    if (n > 1) faces.rect[1] = {face_.left + dx, face_.top, face_.right + dx, face_.bottom};
    const std::vector<KVX_OutlineRef> outlines(n, KVX_OutlineRef{outline_.data(), 95});
    ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces, outlines.data(), nullptr, nullptr, flags),
              KVX_OK);
  }

  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(96u << 20);
  MemMgr* mgr_ = MemMgrCreate(buffer_.data(), static_cast<int32_t>(buffer_.size()));
  framephoto::Photo photo_;
  std::vector<uint8_t> makeup_;
  std::vector<KVX_Point> outline_;
  KVX_Rect face_{};
  KVX_Handle* h_ = nullptr;
};

// Set pixels of a mask; its first row is the top row of its rectangle.
int32_t Count(const KVX_Mask& m) {
  int32_t n = 0;
  for (int32_t y = 0; y < m.bottom - m.top; ++y) {
    for (int32_t x = 0; x < m.right - m.left; ++x) n += m.data[y * m.pitch + x] != 0;
  }
  return n;
}

TEST_F(Masks, OneFaceMaskAndArguments) {
  Install(1, 0);
  KVX_Mask all{}, own{};
  LogCapture capture;
  ASSERT_EQ(KVX_GetSkinMask(h_, -1, &all), KVX_OK);
  EXPECT_EQ(gLog, "\n=============KVX_GetSkinMask============\nKFS_SkinMaskDetect face 0 OK!\n");
  ASSERT_EQ(KVX_GetSkinMask(h_, 0, &own), KVX_OK);
  // One face: its own mask, no merged copy.
  EXPECT_EQ(all.data, own.data);
  EXPECT_EQ(h_->skinMaskBuffer, nullptr);
  EXPECT_EQ(all.left, 0);
  EXPECT_GT(all.right, 0);
  EXPECT_GT(Count(all), all.right * all.bottom / 20);
  EXPECT_EQ(KVX_GetSkinMask(h_, 1, &own), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_GetSkinMask(h_, 0, nullptr), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_GetSkinMask(nullptr, 0, &own), KVX_ERR_BAD_ARGUMENT);
}

TEST_F(Masks, MergedMaskIsThePixelwiseMaximum) {
  Install(2, 0, 40);
  KVX_Mask m0{}, m1{}, merged{};
  ASSERT_EQ(KVX_GetSkinMask(h_, 0, &m0), KVX_OK);
  const std::vector<uint8_t> a(m0.data, m0.data + m0.pitch * m0.bottom);
  ASSERT_EQ(KVX_GetSkinMask(h_, 1, &m1), KVX_OK);
  ASSERT_EQ(m1.right, m0.right);
  ASSERT_EQ(m1.bottom, m0.bottom);
  LogCapture capture;
  ASSERT_EQ(KVX_GetSkinMask(h_, -1, &merged), KVX_OK);
  EXPECT_EQ(gLog,
            "\n=============KVX_GetSkinMask============\nKFS_SkinMaskDetect face 0 OK!\n"
            "KFS_SkinMaskDetect face 1 OK!\n");
  EXPECT_EQ(merged.data, h_->skinMaskBuffer);
  EXPECT_EQ(merged.pitch % 4, 0);
  int32_t differs = 0;
  for (int32_t y = 0; y < merged.bottom; ++y) {
    for (int32_t x = 0; x < merged.right; ++x) {
      const uint8_t want = std::max(a[y * m0.pitch + x], m1.data[y * m1.pitch + x]);
      ASSERT_EQ(merged.data[y * merged.pitch + x], want) << x << "," << y;
      differs += a[y * m0.pitch + x] != m1.data[y * m1.pitch + x];
    }
  }
  EXPECT_GT(differs, 0);  // the two faces' masks are not the same

  // A face without a mask adds nothing: the merge takes the other face's size and pixels.
  KFS_Release(h_->skin[0]);
  h_->skin[0] = nullptr;
  gLog.clear();
  ASSERT_EQ(KVX_GetSkinMask(h_, -1, &merged), KVX_OK);
  EXPECT_EQ(gLog,
            "\n=============KVX_GetSkinMask============\nError: KFS_SkinMaskDetect=-2!!!\n"
            "KFS_SkinMaskDetect face 1 OK!\n");
  EXPECT_EQ(Count(merged), Count(m1));
  KFS_Release(h_->skin[1]);
  h_->skin[1] = nullptr;
  EXPECT_EQ(KVX_GetSkinMask(h_, -1, &merged), KVX_ERR_EMPTY_SKIN_MASK);
}

TEST_F(Masks, WholeImageModeAnswersOnlyForAllFaces) {
  Install(2, 0x1000, 40);
  KVX_Mask m{};
  EXPECT_EQ(KVX_GetSkinMask(h_, 0, &m), KVX_ERR_SKIN_MODE);
  LogCapture capture;
  ASSERT_EQ(KVX_GetSkinMask(h_, -1, &m), KVX_OK);
  EXPECT_EQ(gLog, "\n=============KVX_GetSkinMask============\nKFS_SkinMaskDetect all face OK!\n");
  std::vector<uint8_t> painted(16 * 16, 1);
  const KVX_Mask mask = {painted.data(), 16, 0, 0, 16, 16};
  EXPECT_EQ(KVX_SetSkinMask(h_, 0, &mask), KVX_ERR_SKIN_MODE);
  gLog.clear();
  EXPECT_EQ(KVX_SetSkinMask(h_, -1, &mask), KVX_OK);
  EXPECT_EQ(gLog, "\n=============KVX_SetSkinMask============\nlFaceCur=-1\nKFS_SkinMaskSet Face=-1 OK\n");
}

TEST_F(Masks, PaintedMaskArguments) {
  Install(1, 0);
  std::vector<uint8_t> px(64, 1);
  const struct {
    KVX_Mask mask;
    int face;
  } bad[] = {
      {{nullptr, 8, 0, 0, 8, 8}, 0},   {{px.data(), 8, 0, 0, 0, 8}, 0}, {{px.data(), 8, 4, 0, 4, 8}, 0},
      {{px.data(), 8, 0, 5, 8, 2}, 0}, {{px.data(), 4, 0, 0, 8, 8}, 0}, {{px.data(), 8, -2, 0, 6, 8}, 0},
      {{px.data(), 8, 0, 0, 8, 8}, 1},
  };
  for (const auto& b : bad) EXPECT_EQ(KVX_SetSkinMask(h_, b.face, &b.mask), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_SetSkinMask(h_, 0, nullptr), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_SetSkinMask(nullptr, 0, &bad[0].mask), KVX_ERR_BAD_ARGUMENT);
}

// A mask with a rectangle off the corner: its own (right - left) x (bottom - top) bytes are read and
// land at (left, top) of the face's mask.
TEST_F(Masks, PaintedMaskForOneFaceReadsOnlyItsRectangle) {
  Install(1, 0);
  const int32_t w = 30, hgt = 20, left = 100, top = 50;
  std::vector<uint8_t> px(static_cast<size_t>(w) * hgt);  // exactly the rectangle's bytes
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(1 + i % 200);
  const KVX_Mask mask = {px.data(), w, left, top, left + w, top + hgt};
  LogCapture capture;
  ASSERT_EQ(KVX_SetSkinMask(h_, 0, &mask), KVX_OK);
  EXPECT_EQ(gLog, "\n=============KVX_SetSkinMask============\nlFaceCur=0\nKFS_SkinMaskSet Face=0 OK\n");
  const KFS_SkinMask& got = h_->skin[0]->mask;
  ASSERT_EQ(got.width, left + w);
  ASSERT_EQ(got.height, top + hgt);
  EXPECT_EQ(got.pixels[(top - 1) * got.pitch + left], 0);
  EXPECT_EQ(got.pixels[top * got.pitch + left - 1], 0);
  EXPECT_EQ(got.pixels[top * got.pitch + left], px[0]);
  EXPECT_EQ(got.pixels[(top + hgt - 1) * got.pitch + left + w - 1], px.back());
  // The installed mask is what the getter hands out.
  KVX_Mask back{};
  ASSERT_EQ(KVX_GetSkinMask(h_, 0, &back), KVX_OK);
  EXPECT_EQ(back.right, left + w);
  EXPECT_EQ(back.data[(top + 3) * back.pitch + left + 5], px[3 * w + 5]);
}

// Cut into faces: a mask of half the image height has scale 2; each face takes the blob nearest its
// halved centre, an empty painting gives every face an empty mask, and a centre off the mask finds
// nothing outside it.
TEST_F(Masks, PaintedMaskIsCutIntoFaces) {
  Install(2, 0, -120);
  const int32_t W = photo_.image.width / 2, H = photo_.image.height / 2;
  std::vector<uint8_t> px(static_cast<size_t>(W) * H, 0);
  auto blob = [&](int32_t cx, int32_t cy, uint8_t v) {
    for (int32_t y = cy - 6; y <= cy + 6; ++y)
      for (int32_t x = cx - 6; x <= cx + 6; ++x) px[y * W + x] = v;
  };
  KVX_Rect c[2];
  for (int f = 0; f < 2; ++f) {
    const KVX_Rect& r = h_->faceRect[f];
    c[f] = {(r.left / 2 + r.right / 2) / 2, (r.top / 2 + r.bottom / 2) / 2, 0, 0};
  }
  blob(c[0].left, c[0].top, 50);       // on face 0's centre
  blob(c[1].left + 10, c[1].top, 60);  // beside face 1's centre: the seed moves onto it
  const KVX_Mask mask = {px.data(), W, 0, 0, W, H};
  LogCapture capture;
  ASSERT_EQ(KVX_SetSkinMask(h_, -1, &mask), KVX_OK);
  EXPECT_EQ(gLog,
            "\n=============KVX_SetSkinMask============\nlFaceCur=-1\nKFS_SkinMaskSet Face=0 OK\n"
            "KFS_SkinMaskSet Face=1 OK\n");
  for (int f = 0; f < 2; ++f) {
    const KFS_SkinMask& m = h_->skin[f]->mask;
    ASSERT_EQ(m.width, W);
    int32_t n = 0, other = 0;
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const uint8_t v = m.pixels[y * m.pitch + x];
        n += v != 0;
        other += v != 0 && v != (f == 0 ? 50 : 60);
      }
    }
    EXPECT_EQ(n, 13 * 13) << f;
    EXPECT_EQ(other, 0) << f;
  }
  // Nothing painted: every face's mask is empty.
  std::fill(px.begin(), px.end(), 0);
  ASSERT_EQ(KVX_SetSkinMask(h_, -1, &mask), KVX_OK);
  for (int f = 0; f < 2; ++f) {
    const KFS_SkinMask& m = h_->skin[f]->mask;
    EXPECT_EQ(std::count(m.pixels, m.pixels + m.pitch * m.height, 0), m.pitch * m.height) << f;
  }
  // A narrow painting whose face centres lie beyond its right edge: the seeds fall outside and find
  // nothing.
  std::vector<uint8_t> narrow(20 * H, 5);
  const KVX_Mask strip = {narrow.data(), 20, 0, 0, 20, H};
  ASSERT_GT(c[1].left, 30);
  ASSERT_EQ(KVX_SetSkinMask(h_, -1, &strip), KVX_OK);
  for (int f = 0; f < 2; ++f) {
    const KFS_SkinMask& m = h_->skin[f]->mask;
    EXPECT_EQ(m.width, 20);
    EXPECT_EQ(std::count(m.pixels, m.pixels + m.pitch * m.height, 0), m.pitch * m.height) << f;
  }
}

TEST_F(Masks, MakeupGettersFeaturePointsAndNames) {
  Install(1, 0);
  KVX_Mask eyeA{}, eyeB{}, lip{};
  LogCapture capture;
  EXPECT_EQ(KVX_GetEyeMask(h_, 1, &eyeA, &eyeB), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_GetLipMask(h_, -1, &lip), KVX_ERR_BAD_ARGUMENT);
  KVX_BrowCurve browA{}, browB{};
  EXPECT_EQ(KVX_GetBrowCurve(nullptr, 0, &browA, &browB), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(gLog, "\n=============KVX_GetEyeMask============\n\n=============KVX_GetLipMask============\n");
  ASSERT_EQ(KVX_GetEyeMask(h_, 0, &eyeA, &eyeB), KVX_OK);
  EXPECT_GT(Count(eyeA), 0);
  EXPECT_GT(Count(eyeB), 0);
  // The first eye's mask lies around the first eye of the outline.
  EXPECT_LE(eyeA.left, outline_[42].x);
  EXPECT_GE(eyeA.right, outline_[42].x);
  ASSERT_EQ(KVX_GetLipMask(h_, 0, &lip), KVX_OK);
  EXPECT_GT(Count(lip), 0);
  EXPECT_LE(lip.top, outline_[78].y);
  EXPECT_GE(lip.bottom, outline_[84].y);
  ASSERT_EQ(KVX_GetBrowCurve(h_, 0, &browA, &browB), KVX_OK);
  EXPECT_GT(browA.count, 2);
  EXPECT_GT(browB.count, 2);

  std::vector<int32_t> points(2 * 95, -1);
  int count = -1;
  int32_t rect[4] = {};
  KVX_GetFeaturePoints(h_, 0, points.data(), &count, rect);
  EXPECT_EQ(count, 95);
  EXPECT_EQ(points[2 * 60], outline_[60].x);
  EXPECT_EQ(points[2 * 94 + 1], outline_[94].y);
  EXPECT_EQ(rect[2], face_.right);
  KVX_GetFeaturePoints(h_, 0, nullptr, nullptr, nullptr);
  count = -1;
  KVX_GetFeaturePoints(h_, 32, points.data(), &count, rect);
  KVX_GetFeaturePoints(nullptr, 0, points.data(), &count, rect);
  EXPECT_EQ(count, -1);

  KVX_EffectModel model{};
  std::strcpy(model.name, "evening");
  EXPECT_EQ(KVX_GetModelName(nullptr, &model), model.name);
  EXPECT_EQ(KVX_GetModelName(nullptr, nullptr), nullptr);
}

// The largest block the manager can still hand out (a leak makes it smaller).
uint32_t LargestBlock(MemMgr* mgr, uint32_t limit) {
  uint32_t lo = 0, hi = limit;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo + 1) / 2;
    void* p = MemAlloc(mgr, mid);
    if (p) {
      MemFree(mgr, p);
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// A whole session of installations, masks and key sheets gives every byte back at release.
TEST_F(Masks, ReleaseReturnsEverySessionBuffer) {
  KVX_Release(h_);
  h_ = nullptr;
  const uint32_t limit = static_cast<uint32_t>(buffer_.size());
  const uint32_t before = LargestBlock(mgr_, limit);
  const KVX_ModelData data = {nullptr, 0, makeup_.data(), static_cast<int32_t>(makeup_.size()), nullptr};
  ASSERT_EQ(KVX_Create(mgr_, &data, &h_), KVX_OK);
  Install(2, 0, 40);
  KVX_Mask m{};
  ASSERT_EQ(KVX_GetSkinMask(h_, -1, &m), KVX_OK);
  std::vector<uint8_t> painted(64 * 64, 3);
  const KVX_Mask paint = {painted.data(), 64, 0, 0, 64, 64};
  EXPECT_EQ(KVX_SetSkinMask(h_, -1, &paint), KVX_OK);
  KVX_FaceRects moved{};
  moved.count = 1;
  moved.rect[0] = {face_.left + 9, face_.top, face_.right + 9, face_.bottom};
  moved.roll[0] = 30;
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &moved, nullptr, nullptr, nullptr, 0x10),
            KVX_ERR_NO_OUTLINE);
  EXPECT_NE(KVX_KeySheetToServer(h_, 0), nullptr);
  EXPECT_NE(KVX_KeySheetToServer(h_, 0), nullptr);  // a sheet left without its outline call
  KVX_Release(h_);
  h_ = nullptr;
  EXPECT_EQ(LargestBlock(mgr_, limit), before);
}

}  // namespace
