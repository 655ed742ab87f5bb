// The locator on real photos (a portrait and an astronaut), upright and turned: the points keep the
// face's layout, and a turned photo gives the upright photo's points. The built-in cascades are the
// untrained placeholder blocks, so these points come from the locator's estimates and image analysis.
// The whole outline fit with the trained tables puts the eyes, nose and mouth of both faces into boxes
// around them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <string>
#include <vector>

#include "engine/outline/Locator.h"
#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/Refine.h"
#include "engine/outline/SheetKeys.h"
#include "engine/outline/tests/OutlineTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // 3 bytes per pixel
};

// Decodes a JPEG with libjpeg-turbo's djpeg into a binary PPM; false (with the reason) when the tool
// or the file is missing.
bool ReadJpeg(const std::string& path, Rgb* out, std::string* why) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f || path.find('\'') != std::string::npos) {
    if (f) fclose(f);
    *why = path + " is missing";
    return false;
  }
  fclose(f);
  FILE* p = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) {
    *why = "djpeg cannot be started";
    return false;
  }
  int w = 0, h = 0, maxv = 0;
  if (fscanf(p, "P6 %d %d %d", &w, &h, &maxv) == 3 && fgetc(p) != EOF && w > 0 && h > 0 && maxv == 255) {
    out->w = w, out->h = h;
    out->px.resize(static_cast<size_t>(w) * h * 3);
    if (fread(out->px.data(), 1, out->px.size(), p) != out->px.size()) out->px.clear();
  }
  if (pclose(p) != 0 || out->px.empty()) {
    *why = "djpeg could not decode " + path;
    return false;
  }
  return true;
}

// turn: 0 none, 1 a quarter clockwise (chin toward the left), 2 a quarter counter-clockwise (chin
// toward the right), 3 a half turn. Returns where original pixel (x, y) lands.
void Place(int32_t turn, int32_t w, int32_t h, int32_t x, int32_t y, int32_t* nx, int32_t* ny) {
  switch (turn) {
    case 1:
      *nx = h - 1 - y, *ny = x;
      break;
    case 2:
      *nx = y, *ny = w - 1 - x;
      break;
    case 3:
      *nx = w - 1 - x, *ny = h - 1 - y;
      break;
    default:
      *nx = x, *ny = y;
      break;
  }
}

struct Input {
  std::vector<uint8_t> bytes;
  Lineth_LocatorImage image{};
};

// The photo turned and converted to packed 4:2:2 (luma as BT.601) or 24-bit colour.
Input Convert(const Rgb& in, int32_t turn, uint32_t format) {
  const bool quarter = turn == 1 || turn == 2;
  const int32_t w = quarter ? in.h : in.w, h = quarter ? in.w : in.h;
  Input o;
  const int32_t pitch = format == LOC_FMT_YUYV ? (2 * w + 3) & ~3 : (3 * w + 3) & ~3;
  o.bytes.assign(static_cast<size_t>(pitch) * h, 128);
  for (int32_t y = 0; y < in.h; ++y)
    for (int32_t x = 0; x < in.w; ++x) {
      int32_t nx, ny;
      Place(turn, in.w, in.h, x, y, &nx, &ny);
      const uint8_t* s = &in.px[(static_cast<size_t>(y) * in.w + x) * 3];
      uint8_t* row = o.bytes.data() + static_cast<size_t>(ny) * pitch;
      if (format == LOC_FMT_YUYV)
        row[2 * nx] = static_cast<uint8_t>(((66 * s[0] + 129 * s[1] + 25 * s[2] + 128) >> 8) + 16);
      else
        row[3 * nx] = s[2], row[3 * nx + 1] = s[1], row[3 * nx + 2] = s[0];
    }
  o.image = Lineth_LocatorImage{w, h, format, pitch, o.bytes.data()};
  return o;
}

struct Photo {
  const char* name;
  std::string path;
  int32_t box[4];
};

std::vector<Photo> Photos() {
  const std::string data = LUMETRIX_TESTDATA;
  return {{"grace_hopper", data + "/../data/samples/grace_hopper.jpg", {155, 116, 368, 329}},
          {"astronaut", data + "/engine/detect/astronaut.jpg", {132, 55, 203, 126}}};
}

// Runs the locator on the photo turned; points come back in the upright photo's coordinates.
int32_t Locate(const Rgb& rgb, const Photo& ph, int32_t turn, uint32_t format, int32_t kind,
               int32_t out[32]) {
  const Input in = Convert(rgb, turn, format);
  int32_t a[2], b[2];
  Place(turn, rgb.w, rgb.h, ph.box[0], ph.box[1], &a[0], &a[1]);
  Place(turn, rgb.w, rgb.h, ph.box[2], ph.box[3], &b[0], &b[1]);
  const int32_t orientation[4] = {1, 3, 2, 4};
  int32_t pts[32] = {};
  Lineth_LocatorRequest r{std::min(a[0], b[0]),
                          std::min(a[1], b[1]),
                          std::max(a[0], b[0]),
                          std::max(a[1], b[1]),
                          orientation[turn],
                          0,
                          pts,
                          kind};
  OutlineManager m(8 << 20);
  const int32_t rc = Lineth_LocateKeyPoints(m.mgr, &in.image, &r, nullptr, nullptr);
  const int32_t count = kind == 8 ? 16 : 13;
  for (int32_t i = 0; i < count; ++i) {
    // Back to the upright photo: invert Place.
    const int32_t x = pts[2 * i], y = pts[2 * i + 1];
    switch (turn) {
      case 1:
        out[2 * i] = y, out[2 * i + 1] = rgb.h - 1 - x;
        break;
      case 2:
        out[2 * i] = rgb.w - 1 - y, out[2 * i + 1] = x;
        break;
      case 3:
        out[2 * i] = rgb.w - 1 - x, out[2 * i + 1] = rgb.h - 1 - y;
        break;
      default:
        out[2 * i] = x, out[2 * i + 1] = y;
        break;
    }
  }
  return rc;
}

// The layout of the sixteen points of a face in its box.
void ExpectFaceLayout(const int32_t* p, const int32_t box[4]) {
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3], W = R - L, H = B - T;
  auto x = [&](int32_t i) { return p[2 * i]; };
  auto y = [&](int32_t i) { return p[2 * i + 1]; };
  // Eyes in the upper half, in order from outer to inner corner, brows above them.
  for (int32_t i : {0, 3, 4, 7}) {
    EXPECT_GT(y(i), T + H / 8);
    EXPECT_LT(y(i), T + H / 2);
  }
  EXPECT_LT(x(0), x(3));
  EXPECT_LT(x(3), x(4));
  EXPECT_LT(x(4), x(7));
  EXPECT_LT(y(1), y(0));
  EXPECT_LT(y(6), y(7));
  // Nose between the eyes and the mouth, mouth in the lower half, the chin lowest.
  EXPECT_GT(y(15), (y(0) + y(7)) / 2);
  EXPECT_LT(y(15), (y(8) + y(10)) / 2);
  EXPECT_GT(y(8), T + H / 2);
  EXPECT_LT(x(8), x(10));
  EXPECT_LT(y(9), y(11));
  EXPECT_GT(y(14), y(11));
  EXPECT_LT(y(14), B + H / 4);
  EXPECT_GT(x(14), x(8));
  EXPECT_LT(x(14), x(10));
  // Face edges outside the mouth corners and inside the widened box.
  EXPECT_LT(x(12), x(8));
  EXPECT_GT(x(13), x(10));
  EXPECT_GT(x(12), L - W / 4);
  EXPECT_LT(x(13), R + W / 4);
  for (int32_t i : {12, 13}) {
    EXPECT_GT(y(i), y(0));
    EXPECT_LT(y(i), y(14));
  }
}

}  // namespace

TEST(LocatorRealPhoto, UprightPointsKeepTheFaceLayout) {
  for (const Photo& ph : Photos()) {
    Rgb rgb;
    std::string why;
    if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
    for (uint32_t format : {LOC_FMT_YUYV, LOC_FMT_RGB24}) {
      int32_t p[32];
      SCOPED_TRACE(ph.name);
      ASSERT_EQ(Locate(rgb, ph, 0, format, 8, p), LINETH_OK);
      ExpectFaceLayout(p, ph.box);
    }
  }
}

TEST(LocatorRealPhoto, TurnedPhotosGiveTheUprightPoints) {
  for (const Photo& ph : Photos()) {
    Rgb rgb;
    std::string why;
    if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
    SCOPED_TRACE(ph.name);
    int32_t upright[32], turned[32];
    // The feature pass reads the same upright crop whatever the turn: its points agree exactly.
    ASSERT_EQ(Locate(rgb, ph, 0, LOC_FMT_YUYV, 6, upright), LINETH_OK);
    for (int32_t turn : {1, 2, 3}) {
      ASSERT_EQ(Locate(rgb, ph, turn, LOC_FMT_YUYV, 6, turned), LINETH_OK) << turn;
      for (int32_t i = 0; i < 26; ++i) EXPECT_EQ(turned[i], upright[i]) << "turn " << turn << " value " << i;
    }
    // The contour crop is turned too (its even left column and its grid differ by a pixel, so the
    // points may move a little): the face keeps its layout, chin and edges on their sides.
    for (int32_t turn : {1, 2, 3}) {
      ASSERT_EQ(Locate(rgb, ph, turn, LOC_FMT_YUYV, 8, turned), LINETH_OK) << turn;
      SCOPED_TRACE(turn);
      ExpectFaceLayout(turned, ph.box);
    }
  }
}

// Stage 1's key points come from the locator on the sheet; the face box is exclusive on its right
// and bottom, so a box that reaches the picture's edges is still accepted.
TEST(LocatorRealPhoto, SheetKeysAreTheLocatorsSixteenPoints) {
  const Photo ph = Photos()[0];
  Rgb rgb;
  std::string why;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  Input in = Convert(rgb, 0, LOC_FMT_YUYV);
  Lineth_SheetImage sheet{LINETH_FMT_YUYV, in.bytes.data(), in.image.width, in.image.height, in.image.pitch};
  const Lineth_FaceBox face{ph.box[0], ph.box[1], ph.box[2] - ph.box[0] + 1, ph.box[3] - ph.box[1] + 1};
  OutlineManager m(8 << 20);
  int32_t keys[LINETH_KEY_POINTS][2];
  ASSERT_EQ(Lineth_LocateSheetKeys(m.mgr, &sheet, &face, keys), LINETH_OK);
  int32_t direct[32];
  ASSERT_EQ(Locate(rgb, ph, 0, LOC_FMT_YUYV, 8, direct), LINETH_OK);
  for (int32_t i = 0; i < LINETH_KEY_POINTS; ++i) {
    EXPECT_EQ(keys[i][0], direct[2 * i]) << i;
    EXPECT_EQ(keys[i][1], direct[2 * i + 1]) << i;
  }
  const Lineth_FaceBox edge{in.image.width - 240, in.image.height - 240, 240, 240};
  EXPECT_EQ(Lineth_LocateSheetKeys(m.mgr, &sheet, &edge, keys), LINETH_OK);
}

namespace {

// The outline model file as the build writes it: the generator's tables with the trained sections
// of every stage, the lip stage's mouth check, plain pass and lip cascades included, and the
// refinement's rounds after them.
bool TrainedModelFile(std::vector<uint8_t>* file, std::string* why) {
  *file = Lineth_GenerateModelFile(1);
  const std::string dir = std::string(LUMETRIX_TESTDATA) + "/../data/outline/";
  const struct {
    const char* name;
    uint32_t offset, end;
  } sections[] = {{"stage1-scores.bin", LINETH_OFFSET_STAGE1, LINETH_OFFSET_STAGE3},
                  {"stage3-scores.bin", LINETH_OFFSET_STAGE3, LINETH_OFFSET_STAGE4},
                  {"stage4-scores.bin", LINETH_OFFSET_STAGE4, LINETH_OFFSET_MOUTH_CHECK},
                  {"stage5-mouth-scores.bin", LINETH_OFFSET_MOUTH_CHECK, LINETH_OFFSET_PLAIN_PASS},
                  {"stage5-scores.bin", LINETH_OFFSET_PLAIN_PASS, LINETH_MODEL_FILE_BYTES}};
  for (const auto& s : sections) {
    const std::string path = dir + s.name;
    FILE* f = fopen(path.c_str(), "rb");
    const size_t want = s.end - s.offset;
    const size_t got = f ? fread(file->data() + s.offset, 1, want, f) : 0;
    if (f) fclose(f);
    if (got != want) {
      *why = path + " is missing or short";
      return false;
    }
  }
  // The refinement's rounds after the fixed sections, as outlinemodel appends them.
  const std::string refine = dir + "refine.bin";
  FILE* f = fopen(refine.c_str(), "rb");
  if (!f) {
    *why = refine + " is missing";
    return false;
  }
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, f)) > 0;)
    file->insert(file->end(), chunk, chunk + got);
  fclose(f);
  return true;
}

// The photo as packed 4:2:2 (full-range BT.601), width made even. Each pair's chroma is its two
// pixels' mean, or with `blocks` the mean of its 2 x 2 block (rows 2i and 2i + 1): the chroma that
// the photo turned by a quarter turn carries alike.
std::vector<uint8_t> ToYuyv(const Rgb& p, bool blocks = false) {
  const int32_t W = p.w & ~1;
  std::vector<uint8_t> out(static_cast<size_t>(W) * 2 * p.h);
  auto luma = [&](int32_t x, int32_t y) {
    const uint8_t* c = &p.px[(static_cast<size_t>(y) * p.w + x) * 3];
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  };
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < W; x += 2) {
      int32_t u = 0, v = 0, n = 0;
      const int32_t first = blocks ? y & ~1 : y, last = blocks ? std::min(y | 1, p.h - 1) : y;
      for (int32_t r = first; r <= last; ++r)
        for (int32_t k = 0; k < 2; ++k, ++n) {
          const uint8_t* c = &p.px[(static_cast<size_t>(r) * p.w + x + k) * 3];
          const double Y = luma(x + k, r);
          u += static_cast<int32_t>(128 + (c[2] - Y) * 0.564);
          v += static_cast<int32_t>(128 + (c[0] - Y) * 0.713);
        }
      for (int32_t k = 0; k < 2; ++k)
        out[(static_cast<size_t>(y) * W + x) * 2 + 2 * k] =
            static_cast<uint8_t>(std::min(luma(x + k, y) + 0.5, 255.0));
      out[(static_cast<size_t>(y) * W + x) * 2 + 1] = static_cast<uint8_t>(std::clamp(u / n, 0, 255));
      out[(static_cast<size_t>(y) * W + x) * 2 + 3] = static_cast<uint8_t>(std::clamp(v / n, 0, 255));
    }
  return out;
}

// The key sheet of the photo's face in `box` {left, top, right, bottom}, turned by `turnCode`, with its
// face box and records; the sheet's pixels live in `pixels`.
struct FaceSheet {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(LINETH_SHEET_BUFFER_BYTES);
  Lineth_SheetImage sheet{0, nullptr, 0, 0, 0};
  Lineth_FaceBox inSheet{};
  Lineth_RotationRecord rotation{};
  Lineth_CropRecord crop{};
};

int32_t MakeFaceSheet(const Rgb& rgb, const int32_t box[4], int32_t turnCode, FaceSheet* out,
                      bool blockChroma = false) {
  std::vector<uint8_t> yuyv = ToYuyv(rgb, blockChroma);
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = rgb.w & ~1;
  image.height = rgb.h;
  image.plane[0] = yuyv.data();
  image.pitch[0] = image.width * 2;
  out->sheet.pixels = out->pixels.data();
  const Lineth_FaceBox face{box[0], box[1], box[2] - box[0], box[3] - box[1]};
  return Lineth_MakeKeySheet(nullptr, &image, &out->sheet, turnCode, &face, &out->inSheet, &out->rotation,
                             &out->crop);
}

// The whole chain on the photo's face in `box`: the key sheet, the fit; points in the photo.
int32_t FitInBox(const Rgb& rgb, const std::vector<uint8_t>& model, const int32_t box[4], int32_t pts[95][2],
                 int32_t turnCode = LINETH_TURN_NONE, bool blockChroma = false) {
  FaceSheet f;
  const int32_t made = MakeFaceSheet(rgb, box, turnCode, &f, blockChroma);
  if (made != 0) return made;
  return Lineth_FitOutline(nullptr, model.data(), model.size(), &f.sheet, &f.inSheet, &f.rotation, &f.crop,
                           nullptr, pts);
}

// Where a pixel of the photo turned by Place's `turn` lies in the photo of size w x h (Place's inverse).
void Unplace(int32_t turn, int32_t w, int32_t h, int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
  switch (turn) {
    case 1:
      *ox = y, *oy = h - 1 - x;
      break;
    case 2:
      *ox = w - 1 - y, *oy = x;
      break;
    case 3:
      *ox = w - 1 - x, *oy = h - 1 - y;
      break;
    default:
      *ox = x, *oy = y;
      break;
  }
}

// The photo turned by Place's `turn` (0: as it is) and its face box {left, top, right, bottom} with it;
// the box is exclusive on its right and bottom, so its first and last pixels are turned.
Rgb TurnedPhoto(const Rgb& rgb, int32_t turn, const int32_t box[4], int32_t turnedBox[4]) {
  if (turn == 0) {
    memcpy(turnedBox, box, sizeof(int32_t) * 4);
    return rgb;
  }
  Rgb turned;
  const bool quarter = turn == 1 || turn == 2;
  turned.w = quarter ? rgb.h : rgb.w, turned.h = quarter ? rgb.w : rgb.h;
  turned.px.resize(rgb.px.size());
  for (int32_t y = 0; y < rgb.h; ++y)
    for (int32_t x = 0; x < rgb.w; ++x) {
      int32_t nx, ny;
      Place(turn, rgb.w, rgb.h, x, y, &nx, &ny);
      memcpy(&turned.px[(static_cast<size_t>(ny) * turned.w + nx) * 3],
             &rgb.px[(static_cast<size_t>(y) * rgb.w + x) * 3], 3);
    }
  int32_t a[2], b[2];
  Place(turn, rgb.w, rgb.h, box[0], box[1], &a[0], &a[1]);
  Place(turn, rgb.w, rgb.h, box[2] - 1, box[3] - 1, &b[0], &b[1]);
  turnedBox[0] = std::min(a[0], b[0]), turnedBox[1] = std::min(a[1], b[1]);
  turnedBox[2] = std::max(a[0], b[0]) + 1, turnedBox[3] = std::max(a[1], b[1]) + 1;
  return turned;
}

}  // namespace

TEST(OutlineRealPhoto, TrainedFitPutsEyesNoseAndMouthIntoTheirBoxes) {
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  // Every round of the shipped refinement is found (the trainer's layout is the engine's).
  Lineth_Refiner refiner;
  int32_t rounds = 0;
  while (Lineth_FindRefiner(model.data(), model.size(), rounds, &refiner)) ++rounds;
  EXPECT_EQ(static_cast<size_t>(rounds) * Lineth_RefinerBytes(), model.size() - LINETH_MODEL_FILE_BYTES);
  EXPECT_GT(rounds, 0);
  // Boxes {left, top, right, bottom} around both eyes, the nose and the mouth, checked drawn on the
  // photos: the outline teacher's points of each feature widened by a tenth (eyes), an eighth (nose)
  // and a fifth (mouth) of the eye distance.
  struct Boxes {
    int32_t eyes[4], nose[4], mouth[4];
  };
  const Boxes boxes[2] = {{{190, 172, 335, 206}, {226, 197, 307, 262}, {213, 251, 322, 308}},
                          {{142, 69, 195, 82}, {152, 79, 183, 103}, {145, 97, 190, 121}}};
  const std::vector<Photo> photos = Photos();
  for (size_t k = 0; k < photos.size(); ++k) {
    const Photo& ph = photos[k];
    SCOPED_TRACE(ph.name);
    Rgb rgb;
    if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
    int32_t pts[95][2];
    ASSERT_EQ(FitInBox(rgb, model, ph.box, pts), 0);
    auto expectInside = [&](const int32_t b[4], int32_t first, int32_t last, const char* what) {
      for (int32_t i = first; i <= last; ++i) {
        EXPECT_TRUE(pts[i][0] >= b[0] && pts[i][0] <= b[2] && pts[i][1] >= b[1] && pts[i][1] <= b[3])
            << what << " point " << i << " at " << pts[i][0] << "," << pts[i][1];
      }
    };
    expectInside(boxes[k].eyes, 39, 62, "eye");
    expectInside(boxes[k].nose, 63, 74, "nose");
    expectInside(boxes[k].mouth, 75, 94, "mouth");
  }
}

TEST(OutlineRealPhoto, OutlineHoldsStillUnderSmallBoxMoves) {
  // Moving the face box by 2 pixels or scaling it by a tenth moves the fitted points, on average,
  // by little of the eye distance: the fits on several cuts of the sheet averaged hold the outline
  // stiller than the single fit, whose choices jump with the cut (five cuts here, to keep the test
  // short).
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  EXPECT_EQ(Lineth_BoxFits(), 1);  // the default: one fit a face
  const Photo ph = Photos()[1];
  Rgb rgb;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  const int32_t* b = ph.box;
  const int32_t grow = (b[2] - b[0]) / 20;
  const int32_t moves[2][4] = {{b[0] + 2, b[1], b[2] + 2, b[3]},
                               {b[0] - grow, b[1] - grow, b[2] + grow, b[3] + grow}};
  const int32_t keep = Lineth_BoxFits();
  double moved[2] = {};
  int32_t single[95][2];
  for (const int32_t fits : {1, 2, 5}) {
    Lineth_SetBoxFits(fits);
    int32_t base[95][2];
    ASSERT_EQ(FitInBox(rgb, model, b, base), 0);
    if (fits == 1) memcpy(single, base, sizeof(single));
    const double eyes = std::hypot((base[51][0] + base[57][0] - base[39][0] - base[45][0]) / 2.0,
                                   (base[51][1] + base[57][1] - base[39][1] - base[45][1]) / 2.0);
    // The cuts' points come back into the photo where the single fit put them, give or take its
    // own jumps: the second cut alone (moved across by 3% of the box) mapped back wrongly would shift
    // the mean by a share of the box.
    double apart = 0;
    for (int32_t k = 0; k < 95; ++k)
      apart += std::hypot(base[k][0] - single[k][0], base[k][1] - single[k][1]) / eyes / 95;
    EXPECT_LT(apart, 0.04) << fits << " cuts";
    if (fits == 2) continue;
    double sum = 0;
    for (const auto& m : moves) {
      int32_t pts[95][2];
      ASSERT_EQ(FitInBox(rgb, model, m, pts), 0);
      for (int32_t k = 0; k < 95; ++k) sum += std::hypot(pts[k][0] - base[k][0], pts[k][1] - base[k][1]);
    }
    moved[fits > 1] = sum / (2 * 95) / eyes;
  }
  Lineth_SetBoxFits(keep);
  printf("mean point move %.4f of the eye distance from one cut, %.4f from five\n", moved[0], moved[1]);
  EXPECT_LT(moved[1], 0.7 * moved[0]);
  EXPECT_LT(moved[1], 0.03);
}

TEST(OutlineRealPhoto, MedianOfBoxFitsOnThePortrait) {
  // The fits on several cuts combined by each coordinate's median: off by default; over one box it
  // is the plain fit and over two the mean, byte for byte (the median of two values is their
  // middle); over nine boxes the portrait's outline moves less under 2-pixel box moves than the
  // plain fit's.
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  EXPECT_FALSE(Lineth_BoxFitMedian());
  EXPECT_EQ(Lineth_BoxFits(), 1);
  const Photo ph = Photos()[0];
  Rgb rgb;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  const int32_t* b = ph.box;
  int32_t plain[95][2];
  ASSERT_EQ(FitInBox(rgb, model, b, plain), 0);
  struct Setting {
    int32_t fits;
    bool median;
  };
  auto fit = [&](const Setting& s, const int32_t box[4], int32_t pts[95][2]) {
    Lineth_SetBoxFits(s.fits);
    Lineth_SetBoxFitMedian(s.median);
    const int32_t result = FitInBox(rgb, model, box, pts);
    Lineth_SetBoxFits(1);
    Lineth_SetBoxFitMedian(false);
    return result;
  };
  int32_t pts[95][2], mean[95][2];
  for (const bool median : {false, true}) {
    ASSERT_EQ(fit({1, median}, b, pts), 0);
    EXPECT_EQ(memcmp(pts, plain, sizeof(pts)), 0) << "one box, median " << median;
  }
  ASSERT_EQ(fit({2, false}, b, mean), 0);
  ASSERT_EQ(fit({2, true}, b, pts), 0);
  EXPECT_EQ(memcmp(pts, mean, sizeof(pts)), 0) << "median of two fits";
  EXPECT_NE(memcmp(mean, plain, sizeof(pts)), 0);  // the second cut's fit does count

  const double eyes = std::hypot((plain[51][0] + plain[57][0] - plain[39][0] - plain[45][0]) / 2.0,
                                 (plain[51][1] + plain[57][1] - plain[39][1] - plain[45][1]) / 2.0);
  const int32_t moves[2][4] = {{b[0] + 2, b[1], b[2] + 2, b[3]}, {b[0], b[1] - 2, b[2], b[3] - 2}};
  double moved[2] = {};
  for (const Setting& s : {Setting{1, false}, Setting{9, true}}) {
    int32_t base[95][2];
    ASSERT_EQ(fit(s, b, base), 0);
    for (const auto& m : moves) {
      ASSERT_EQ(fit(s, m, pts), 0);
      for (int32_t k = 0; k < 95; ++k)
        moved[s.median] += std::hypot(pts[k][0] - base[k][0], pts[k][1] - base[k][1]) / (2 * 95) / eyes;
    }
  }
  printf("portrait, mean point move under 2-pixel box moves %.4f plain, %.4f median of nine\n", moved[0],
         moved[1]);
  EXPECT_LT(moved[1], moved[0]);
}

TEST(OutlineRealPhoto, KeysFromBoxesInsideTheSheet) {
  // The locator's keys taken from several face boxes inside the one key sheet, by their median: off
  // by default, and one box is the plain fit byte for byte (its keys the locator's own). (How much
  // the outline then moves with the box is measured on the splits, docs/outline/README.md: on this
  // portrait alone the nine boxes' outline moves more than the plain fit's.)
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  EXPECT_EQ(Lineth_KeyBoxes(), 1);
  const Photo ph = Photos()[0];
  Rgb rgb;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  const int32_t* b = ph.box;
  auto fit = [&](int32_t boxes, const int32_t box[4], int32_t pts[95][2]) {
    Lineth_SetKeyBoxes(boxes);
    const int32_t result = FitInBox(rgb, model, box, pts);
    Lineth_SetKeyBoxes(1);
    return result;
  };
  int32_t plain[95][2], pts[95][2];
  ASSERT_EQ(FitInBox(rgb, model, b, plain), 0);
  ASSERT_EQ(fit(1, b, pts), 0);
  EXPECT_EQ(memcmp(pts, plain, sizeof(pts)), 0) << "one box";
  ASSERT_EQ(fit(9, b, pts), 0);
  EXPECT_NE(memcmp(pts, plain, sizeof(pts)), 0);  // the moved boxes' keys do count

  FaceSheet f;
  ASSERT_EQ(MakeFaceSheet(rgb, b, LINETH_TURN_NONE, &f), 0);
  Lineth_SheetKeys own, one, nine;
  own.result = Lineth_LocateSheetKeys(nullptr, &f.sheet, &f.inSheet, own.point);
  ASSERT_EQ(own.result, 0);
  ASSERT_EQ(Lineth_MedianBoxKeys(nullptr, f.sheet, f.inSheet, 1, &one), 0);
  EXPECT_EQ(one.result, 0);
  EXPECT_EQ(memcmp(one.point, own.point, sizeof(own.point)), 0);
  // The median keeps every key near the box's own: moved boxes placed off the face (a centre or a
  // size worked out wrongly) would pull the keys a share of the box away.
  ASSERT_EQ(Lineth_MedianBoxKeys(nullptr, f.sheet, f.inSheet, 9, &nine), 0);
  for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k)
    EXPECT_LT(std::hypot(nine.point[k][0] - own.point[k][0], nine.point[k][1] - own.point[k][1]),
              0.08 * f.inSheet.width)
        << "key " << k;
}

TEST(OutlineRealPhoto, KeysOfMovedCutsMapBackOntoTheSheet) {
  // The locator's keys found on cuts of the sheet around moved face boxes are mapped back onto the
  // sheet before they are averaged, on upright and turned sheets alike.
  EXPECT_EQ(Lineth_KeyCuts(), 1);  // the default: the sheet's own keys
  const Photo ph = Photos()[1];
  Rgb rgb;
  std::string why;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  const struct {
    int32_t turn, code;  // Place's turn of the photo (0: as it is), the sheet's turn that stands the face up
  } cases[] = {{0, LINETH_TURN_NONE}, {1, LINETH_TURN_270}, {2, LINETH_TURN_90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    int32_t box[4];
    const Rgb turned = TurnedPhoto(rgb, c.turn, ph.box, box);
    FaceSheet f;
    ASSERT_EQ(MakeFaceSheet(turned, box, c.code, &f), 0);
    const Lineth_SheetImage& sheet = f.sheet;
    const Lineth_FaceBox& inSheet = f.inSheet;
    const Lineth_RotationRecord& rotation = f.rotation;
    const Lineth_CropRecord& crop = f.crop;
    // A cut's pixel and the sheet's pixel the map sends it to show the same source point, by the
    // crop records (the sheet's turn undone, then the crop's scale and place).
    auto source = [&](const Lineth_CropRecord& cr, double X, double Y) {
      const double dx = X - rotation.tx, dy = Y - rotation.ty;
      const double u = rotation.a * dx + rotation.b * dy + rotation.tx,
                   v = -rotation.b * dx + rotation.a * dy + rotation.ty;
      return std::array<double, 2>{cr.size * u / cr.sheetWidth + cr.x, cr.size * v / cr.sheetWidth + cr.y};
    };
    for (const int32_t move : {1, 4, 5, 8}) {
      Lineth_CropRecord moved;
      double map[3];
      Lineth_BoxMoveCut(inSheet, rotation, crop, move, &moved, map);
      for (const auto& at : {std::array<double, 2>{100, 150}, std::array<double, 2>{420, 300}}) {
        const auto viaCut = source(moved, at[0], at[1]);
        const auto viaSheet = source(crop, map[0] * at[0] + map[1], map[0] * at[1] + map[2]);
        EXPECT_NEAR(viaCut[0], viaSheet[0], 1e-6) << "move " << move;
        EXPECT_NEAR(viaCut[1], viaSheet[1], 1e-6) << "move " << move;
      }
    }
    // Two cuts: the sheet and the one moved across. The cut's keys, mapped back, follow the face:
    // they stay within 0.4 of the move of the sheet's own keys, where keys left in the cut's frame
    // would lie the move less the little the locator follows the box.
    Lineth_SheetKeys own, averaged;
    ASSERT_EQ(Lineth_AverageCutKeys(nullptr, sheet, inSheet, rotation, crop, 1, &own), LINETH_OK);
    ASSERT_EQ(Lineth_AverageCutKeys(nullptr, sheet, inSheet, rotation, crop, 2, &averaged), LINETH_OK);
    ASSERT_EQ(own.result, LINETH_OK);
    ASSERT_EQ(averaged.result, LINETH_OK);
    Lineth_CropRecord moved;
    double map[3];
    Lineth_BoxMoveCut(inSheet, rotation, crop, 1, &moved, map);
    const double q = std::hypot(map[1], map[2]);
    ASSERT_GT(q, 4.0);  // the move is some pixels on the sheet
    double along = 0;   // the cut's keys' mean offset from the sheet's own, along the move
    for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k)
      along += ((2.0 * averaged.point[k][0] - 2 * own.point[k][0]) * map[1] +
                (2.0 * averaged.point[k][1] - 2 * own.point[k][1]) * map[2]) /
               q / static_cast<double>(LINETH_KEY_POINTS);
    EXPECT_LT(std::fabs(along), 0.4 * q);
  }
}

TEST(OutlineRealPhoto, CutsOfTurnedSheetsMapBackIntoThePhoto) {
  // A face lying on its side is fitted on a turned key sheet; the cuts of that sheet move its crop in
  // the source, so a cut turned the wrong way would shift the mean. The mean of the sheet and one cut
  // moved across by 3% of the box stays where the single fit is, and the face keeps its layout.
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  const Photo ph = Photos()[1];
  Rgb rgb;
  if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
  const struct {
    int32_t turn, code;  // Place's turn of the photo, the sheet's turn that stands the face up
  } cases[] = {{1, LINETH_TURN_270}, {2, LINETH_TURN_90}};
  const int32_t keep = Lineth_BoxFits();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    int32_t box[4];
    const Rgb turned = TurnedPhoto(rgb, c.turn, ph.box, box);
    int32_t single[95][2], mean[95][2];
    Lineth_SetBoxFits(1);
    ASSERT_EQ(FitInBox(turned, model, box, single, c.code), 0);
    Lineth_SetBoxFits(2);
    ASSERT_EQ(FitInBox(turned, model, box, mean, c.code), 0);
    Lineth_SetBoxFits(keep);
    // Eyes above the mouth in the face's own frame: the chin lies toward the side the turn put it.
    const double eyesX = (single[39][0] + single[57][0]) / 2.0,
                 mouthX = (single[75][0] + single[81][0]) / 2.0;
    EXPECT_EQ(mouthX < eyesX, c.turn == 1);
    const double eyes = std::hypot((single[51][0] + single[57][0] - single[39][0] - single[45][0]) / 2.0,
                                   (single[51][1] + single[57][1] - single[39][1] - single[45][1]) / 2.0);
    double apart = 0;
    for (int32_t k = 0; k < 95; ++k)
      apart += std::hypot(mean[k][0] - single[k][0], mean[k][1] - single[k][1]) / eyes / 95;
    EXPECT_LT(apart, 0.04);
  }
}

TEST(OutlineRealPhoto, FourTurnsOfThePhotoGiveOneOutline) {
  // The key sheet stands the face upright before the fit, so the photo turned by any quarter turn
  // (with its face box turned alike) gives the upright photo's outline, mapped back, within a pixel.
  // The photos carry their chroma by 2 x 2 blocks, which a quarter turn keeps as it is (pairs of
  // pixels side by side would become pairs one above the other).
  std::vector<uint8_t> model;
  std::string why;
  ASSERT_TRUE(TrainedModelFile(&model, &why)) << why;
  const struct {
    int32_t turn, code;  // Place's turn of the photo, the sheet's turn that stands the face up
  } cases[] = {{1, LINETH_TURN_270}, {2, LINETH_TURN_90}, {3, LINETH_TURN_180}};
  for (const Photo& ph : Photos()) {
    SCOPED_TRACE(ph.name);
    Rgb rgb;
    if (!ReadJpeg(ph.path, &rgb, &why)) SKIP_OR_FAIL_MISSING(why);
    int32_t upright[95][2];
    ASSERT_EQ(FitInBox(rgb, model, ph.box, upright, LINETH_TURN_NONE, true), 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.turn);
      int32_t box[4], pts[95][2];
      const Rgb turned = TurnedPhoto(rgb, c.turn, ph.box, box);
      ASSERT_EQ(FitInBox(turned, model, box, pts, c.code, true), 0);
      for (int32_t k = 0; k < 95; ++k) {
        int32_t x, y;
        Unplace(c.turn, rgb.w, rgb.h, pts[k][0], pts[k][1], &x, &y);
        EXPECT_LE(std::abs(x - upright[k][0]), 1) << "point " << k;
        EXPECT_LE(std::abs(y - upright[k][1]), 1) << "point " << k;
      }
    }
  }
}
