// The outline evaluation's pieces: the hand-placed key points' file, the turn of a photo with its
// points, and the maps between a photo and the frame's key sheet of a face, upright and rolled.
#include "tools/outlineeval/EvalCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outline/OutlineModelGen.h"
#include "testdata/MissingTool.h"
#include "tools/outline/SheetTools.h"

namespace {

const char kPoints[] =
    "198 193 183 178 240 177 239 194 282 192 283 175 343 171 323 190 "
    "224 282 262 271 305 280 262 287 191 273 339 273 262 334 263 249";

TEST(HandKeys, LinesAreCheckedFieldByField) {
  HandFace f;
  std::string why;
  ASSERT_TRUE(ParseHandLine(std::string("cache\tphotos/a.jpg\ttest\t") + kPoints, &f, &why)) << why;
  EXPECT_EQ(f.root, "cache");
  EXPECT_EQ(f.path, "photos/a.jpg");
  EXPECT_EQ(f.split, "test");
  EXPECT_EQ(f.keys[15][0], 263);
  EXPECT_EQ(f.keys[15][1], 249);
  EXPECT_NEAR(KeyInterOcular(f.keys), std::hypot(84.0, -2.5), 1e-9);

  const std::string pts = kPoints;
  const struct {
    std::string line, reason;
  } bad[] = {
      {"cache\tphotos/a.jpg\t" + pts, "expected 4"},
      {"disk\tphotos/a.jpg\ttest\t" + pts, "root must be"},
      {"cache\t/etc/a.jpg\ttest\t" + pts, "relative"},
      {"cache\tphotos/../../a.jpg\ttest\t" + pts, "relative"},
      {"cache\tphotos/a.jpg\ttest\t" + pts.substr(0, pts.rfind(' ')), "16 x y pairs"},
      {"cache\tphotos/a.jpg\ttest\t" + pts + " 5", "more than 16"},
      {"cache\tphotos/a.jpg\ttest\t-1" + pts.substr(3), "non-negative"},
      {"cache\tphotos/a.jpg\ttest\t" + pts.substr(0, 3) + "x" + pts.substr(3), "16 x y pairs"},
      {"cache\tphotos/a.jpg\ttest\t1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
       "inter-ocular"},
  };
  for (const auto& c : bad) {
    why.clear();
    EXPECT_FALSE(ParseHandLine(c.line, &f, &why)) << c.line;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why << " / " << c.line;
  }
}

// The shipped file reads, and every face's points are in a plausible arrangement: eye A left of eye B
// with the brows above the eyes, the mouth between the eyes and the chin (a swapped pair or a mistyped
// coordinate shows here); the faces of the source tree's photos lie inside them.
TEST(HandKeys, ShippedFileReads) {
  std::vector<HandFace> faces;
  std::string why;
  ASSERT_TRUE(
      ReadHandKeys(std::string(LUMETRIX_TESTDATA) + "/../tools/outlineeval/hand-keys.tsv", &faces, &why))
      << why;
  ASSERT_FALSE(faces.empty());
  for (const HandFace& f : faces) {
    const auto& k = f.keys;
    const std::string at = f.path + " " + std::to_string(k[0][0]);
    EXPECT_TRUE(f.split == "test" || f.split == "tune") << at << " " << f.split;
    // In the face's own frame: the eye line's direction and its normal pointing to the chin.
    const double ex = k[7][0] - k[0][0], ey = k[7][1] - k[0][1], n = std::hypot(ex, ey);
    const double ux = ex / n, uy = ey / n;
    auto across = [&](int i) { return (k[i][0] - k[0][0]) * ux + (k[i][1] - k[0][1]) * uy; };
    auto down = [&](int i) { return -(k[i][0] - k[0][0]) * uy + (k[i][1] - k[0][1]) * ux; };
    EXPECT_LT(across(0), across(3)) << at;
    EXPECT_LT(across(3), across(4)) << at;
    EXPECT_LT(across(4), across(7)) << at;
    EXPECT_LT(across(1), across(2)) << at;
    EXPECT_LT(across(5), across(6)) << at;
    EXPECT_LT(across(8), across(10)) << at;
    EXPECT_LT(across(12), across(13)) << at;
    for (int brow : {1, 2, 5, 6}) EXPECT_LT(down(brow), std::max(down(3), down(4))) << at << " K" << brow;
    EXPECT_LT(down(15), down(9)) << at;
    EXPECT_LT(down(9), down(11)) << at;
    EXPECT_LT(down(11), down(14)) << at;
    if (f.root != "repo") continue;
    RgbPhoto photo;
    if (!LoadPhoto(std::string(LUMETRIX_TESTDATA) + "/../" + f.path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
    for (const auto& p : f.keys) {
      EXPECT_LT(p[0], photo.width) << at;
      EXPECT_LT(p[1], photo.height) << at;
    }
  }
}

// One bright pixel of a dark photo lands, after the turn, where TurnPoint puts it.
TEST(Turn, PixelsFollowTheirPoints) {
  RgbPhoto p;
  p.width = 61, p.height = 40;
  for (double deg : {-30.0, -15.0, 15.0, 30.0, 90.0}) {
    for (const auto& at : {std::pair<int, int>{10, 7}, {50, 30}}) {
      p.rgb.assign(static_cast<size_t>(p.width) * p.height * 3, 0);
      for (int k = 0; k < 3; ++k) p.rgb[(static_cast<size_t>(at.second) * p.width + at.first) * 3 + k] = 255;
      const Turn turn(p.width, p.height, deg);
      const RgbPhoto out = TurnRgb(p, turn);
      ASSERT_EQ(out.width, turn.outWidth);
      int bx = 0, by = 0, best = -1;
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
          const int v = out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
          if (v > best) best = v, bx = x, by = y;
        }
      double x, y;
      TurnPoint(turn, at.first, at.second, &x, &y);
      EXPECT_LE(std::hypot(bx - x, by - y), 1.0) << deg << " at " << at.first << "," << at.second;
      // Clockwise on screen: a point right of the centre moves down for a positive turn.
      if (at.first == 50 && std::fabs(deg) < 45) {
        EXPECT_EQ(y > turn.outHeight / 2.0 + 5, deg > 0) << deg;
      }
    }
  }
}

// The frame's key sheet of the sample portrait's face, upright, a quarter turn and rolled: the
// sheet's luma at ToSheet(p) is the photo's luma at p, and ToPhoto takes the point back.
TEST(SheetMapTest, FollowsTheFrameSheetForEveryRoll) {
  RgbPhoto photo;
  std::string why;
  if (!LoadPhoto(std::string(LUMETRIX_TESTDATA) + "/../data/samples/grace_hopper.jpg", &photo, &why))
    SKIP_OR_FAIL_MISSING(why);
  // As outlineeval gives the photo to the engine.
  const std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
  const int32_t W = photo.width & ~1;
  auto luma = [&](int32_t x, int32_t y) { return yuyv[(static_cast<size_t>(y) * W + x) * 2]; };
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = W;
  image.height = photo.height;
  image.plane[0] = const_cast<uint8_t*>(yuyv.data());
  image.pitch[0] = W * 2;

  for (int32_t roll : {0, 30, 90, 330}) {
    KVX_Handle* h = nullptr;
    ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
    h->image = image;
    h->faceCount = 1;
    h->faceRect[0] = {170, 150, 360, 345};
    h->faceRoll[0] = roll;
    ASSERT_NE(KVX_KeySheetToServer(h, 0), nullptr);
    const Lineth_SheetImage& sheet = h->keySheet.image;
    ASSERT_NE(sheet.pixels, nullptr) << roll;
    const SheetMap map = SheetMapOf(h);
    // Mean luma difference between the photo at p and the sheet at ToSheet(p + shift).
    auto difference = [&](int32_t dx, int32_t dy) {
      double sum = 0;
      int32_t n = 0;
      for (int32_t y = 170; y < 330; y += 7)
        for (int32_t x = 190; x < 340; x += 7) {
          const double p[2] = {static_cast<double>(x + dx), static_cast<double>(y + dy)};
          int32_t s[2];
          map.ToSheet(p, s);
          EXPECT_TRUE(s[0] >= 0 && s[1] >= 0 && s[0] < sheet.width && s[1] < sheet.height) << roll;
          if (!(s[0] >= 0 && s[1] >= 0 && s[0] < sheet.width && s[1] < sheet.height)) return 1e9;
          sum += std::abs(sheet.pixels[static_cast<size_t>(s[1]) * sheet.pitch + 2 * s[0]] - luma(x, y));
          ++n;
        }
      return sum / n;
    };
    // The sheet's builder smooths and scales, so the grey levels differ a little (measured: 3 to 12
    // on average); a map off by two photo pixels either way, or turned the wrong way, differs more.
    const double at = difference(0, 0);
    EXPECT_LT(at, 13.0) << roll;
    for (int32_t dy = -2; dy <= 2; dy += 2)
      for (int32_t dx = -2; dx <= 2; dx += 2)
        if (dx || dy) {
          EXPECT_LT(at, difference(dx, dy)) << roll << " shift " << dx << "," << dy;
        }
    double back = 0;
    for (int32_t y = 170; y < 330; y += 11)
      for (int32_t x = 190; x < 340; x += 11) {
        const double p[2] = {static_cast<double>(x), static_cast<double>(y)};
        int32_t s[2];
        double q[2];
        map.ToSheet(p, s);
        map.ToPhoto(s, q);
        back = std::max(back, std::hypot(q[0] - x, q[1] - y));
      }
    // The sheet is scaled, so a point comes back within about one sheet pixel in photo pixels.
    EXPECT_LT(back, 2.0) << roll;
    EXPECT_EQ(KVX_OutlineByKeySheet(h, nullptr), KVX_OK);
    KVX_Release(h);
  }
}

}  // namespace

namespace {

// The sample portrait's face through RunFace, upright and rolled by 30 degrees, with the hand-placed
// outline as the teacher and the generated (untrained) model data: every row lands on the face in
// the photo (the fit returns points in the sheet's source, the start shapes on the sheet; a row
// mapped the wrong way lands far off), and the start shape from the teacher's keys puts the eye and
// mouth corners where the keys are.
TEST(RunFaceTest, EveryRowLandsOnTheFaceForEveryRoll) {
  RgbPhoto photo;
  std::string why;
  if (!LoadPhoto(std::string(LUMETRIX_TESTDATA) + "/../data/samples/grace_hopper.jpg", &photo, &why))
    SKIP_OR_FAIL_MISSING(why);
  std::ifstream in(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  double outline[95][2];
  int32_t n = 0;
  for (std::string line; std::getline(in, line) && n < 95;) {
    std::istringstream s(line);
    if (!line.empty() && line[0] != '#' && s >> outline[n][0] >> outline[n][1]) ++n;
  }
  ASSERT_EQ(n, 95);
  double box[4] = {1e9, 1e9, -1e9, -1e9};
  for (const auto& p : outline) {
    box[0] = std::min(box[0], p[0]), box[1] = std::min(box[1], p[1]);
    box[2] = std::max(box[2], p[0]), box[3] = std::max(box[3], p[1]);
  }
  const double side = box[2] - box[0];
  auto onFace = [&](const double(*pts)[2], int32_t count) {
    int32_t inside = 0;
    for (int32_t k = 0; k < count; ++k)
      inside += pts[k][0] > box[0] - side / 4 && pts[k][0] < box[2] + side / 4 &&
                pts[k][1] > box[1] - side / 4 && pts[k][1] < box[3] + side / 4;
    return inside;
  };

  const std::vector<uint8_t> model = Lineth_GenerateModelFile(1);
  const std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = photo.width & ~1;
  image.height = photo.height;
  image.plane[0] = const_cast<uint8_t*>(yuyv.data());
  image.pitch[0] = image.width * 2;
  const KVX_ModelData data{model.data(), static_cast<int32_t>(model.size()), nullptr, 0, nullptr};
  for (int32_t roll : {0, 30}) {
    KVX_Handle* h = nullptr;
    ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);
    h->image = image;
    h->faceCount = 1;
    h->faceRect[0] = {static_cast<int32_t>(box[0]), static_cast<int32_t>(box[1]) - 30,
                      static_cast<int32_t>(box[2]) + 1, static_cast<int32_t>(box[3]) + 1};
    h->faceRoll[0] = roll;
    const FaceRun r = RunFace(h, 0, model, outline);
    ASSERT_TRUE(r.sheet) << roll;
    EXPECT_EQ(h->keySheet.image.pixels, nullptr) << "the sheet is freed, roll " << roll;
    EXPECT_EQ(onFace(r.meanShape, 95), 95) << roll;
    EXPECT_EQ(onFace(r.givenStart, 95), 95) << roll;
    // The start shape copies the keys to these points; the sheet's pixels are about half a photo pixel.
    for (int32_t k : {39, 45, 51, 57, 75, 81})
      EXPECT_LT(std::hypot(r.givenStart[k][0] - outline[k][0], r.givenStart[k][1] - outline[k][1]), 2.0)
          << roll << " point " << k;
    if (r.located) {
      EXPECT_EQ(onFace(r.locatorKeys, 16), 16) << roll;
    }
    // The untrained stages may fail; what they return lies on the face.
    if (r.given) {
      EXPECT_EQ(onFace(r.givenFit, 95), 95) << roll;
    }
    if (r.fitted) {
      EXPECT_EQ(onFace(r.chain, 95), 95) << roll;
    }
    EXPECT_TRUE(r.given || r.fitted) << "no fit at all at roll " << roll
                                     << ": the test shows nothing of the fit's map";
    KVX_Release(h);
  }
}

}  // namespace
