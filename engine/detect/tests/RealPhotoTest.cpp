// The detector with its built-in trained models on real photos: a portrait and an astronaut, each
// with one face, upright and turned by a quarter either way.
#include "engine/detect/Detector.h"
#include "engine/detect/I420Photo.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "testdata/MissingTool.h"

namespace {

struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // 3 bytes per pixel
};

// Decodes a JPEG with libjpeg-turbo's djpeg (a PNG with ImageMagick's convert) into a binary PPM
// read from its output. Returns false (with the reason) when the tool or the file is missing.
bool ReadJpeg(const std::string& path, Rgb* out, std::string* why) {
  if (path.find('\'') != std::string::npos) {
    *why = "path with a quote";
    return false;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *why = path + " is missing";
    return false;
  }
  fclose(f);
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  const std::string tool = png ? "convert (imagemagick)" : "djpeg (libjpeg-turbo-progs)";
  const std::string cmd =
      png ? "convert '" + path + "' -depth 8 ppm:- 2>/dev/null" : "djpeg -pnm '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *why = tool + " cannot be started";
    return false;
  }
  int w = 0, h = 0, maxv = 0;
  const int n = fscanf(p, "P6 %d %d %d", &w, &h, &maxv);
  if (n == 3 && fgetc(p) != EOF && w > 0 && h > 0 && maxv == 255) {
    out->w = w;
    out->h = h;
    out->px.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    if (fread(out->px.data(), 1, out->px.size(), p) != out->px.size()) out->px.clear();
  }
  const int rc = pclose(p);
  if (out->px.empty() || rc != 0) {
    *why = tool + " could not decode " + path;
    return false;
  }
  return true;
}

// Copies `src` into `dst` at (x, y); the parts outside `dst` are left out.
void Paste(const Rgb& src, Rgb* dst, int32_t x, int32_t y) {
  for (int32_t r = 0; r < src.h; ++r) {
    for (int32_t c = 0; c < src.w; ++c) {
      if (y + r < 0 || y + r >= dst->h || x + c < 0 || x + c >= dst->w) continue;
      for (int k = 0; k < 3; ++k)
        dst->px[(static_cast<size_t>(y + r) * dst->w + x + c) * 3 + k] =
            src.px[(static_cast<size_t>(r) * src.w + c) * 3 + k];
    }
  }
}

// The photo turned by 90 degrees clockwise (true) or counter-clockwise.
Rgb Turn(const Rgb& in, bool clockwise) {
  Rgb o;
  o.w = in.h;
  o.h = in.w;
  o.px.resize(in.px.size());
  for (int32_t y = 0; y < in.h; ++y) {
    for (int32_t x = 0; x < in.w; ++x) {
      const int32_t nx = clockwise ? in.h - 1 - y : y, ny = clockwise ? x : in.w - 1 - x;
      for (int k = 0; k < 3; ++k)
        o.px[(static_cast<size_t>(ny) * o.w + nx) * 3 + k] =
            in.px[(static_cast<size_t>(y) * in.w + x) * 3 + k];
    }
  }
  return o;
}

struct Box {
  int32_t left, top, right, bottom;
};

struct Face {
  Box box;
  int32_t roll;
};

std::vector<Face> DetectWith(QuorvelHandle* handle, MemMgr* mgr, I420Photo& in) {
  int32_t rects[32][4], rolls[32];
  QuorvelResult result{rects, 0, rolls};
  EXPECT_EQ(Quorvel_Detect(mgr, handle, &in.image, 1, &result, nullptr, nullptr), 0);
  std::vector<Face> faces;
  for (int32_t i = 0; i < result.count; ++i)
    faces.push_back(Face{{rects[i][0], rects[i][1], rects[i][2], rects[i][3]}, rolls[i]});
  return faces;
}

// One detection as the engine facade runs it: mode 2, face scale 36, 32 faces.
std::vector<Face> Detect(const Rgb& photo) {
  I420Photo in(photo.px.data(), photo.w, photo.h);
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  if (Quorvel_Init(mgr, &handle, 2, 36, 32) != 0) return {};
  std::vector<Face> faces = DetectWith(handle, mgr, in);
  Quorvel_Release(mgr, handle);
  return faces;
}

bool operator==(const Face& a, const Face& b) {
  return a.box.left == b.box.left && a.box.top == b.box.top && a.box.right == b.box.right &&
         a.box.bottom == b.box.bottom && a.roll == b.roll;
}

// The real-photo check: the found rectangle overlaps the true box by at least 0.6 of their union.
// The detector's boxes run about 1.14 times the true width with their centres within about 0.06 of
// it (the middle 80% of the faces it finds on the tuning photos), which is an overlap of 0.65 to
// 0.77; a box twice the face's width or half of it, or off by a third of it, overlaps by 0.5 or
// less.
double Overlap(const Box& got, const Box& want) {
  const int32_t iw = std::min(got.right, want.right) - std::max(got.left, want.left) + 1;
  const int32_t ih = std::min(got.bottom, want.bottom) - std::max(got.top, want.top) + 1;
  if (iw <= 0 || ih <= 0) return 0.0;
  auto area = [](const Box& b) { return double(b.right - b.left + 1) * (b.bottom - b.top + 1); };
  const double inter = double(iw) * ih;
  return inter / (area(got) + area(want) - inter);
}

// How many of the faces overlap the box by the real-photo check's 0.6.
int64_t FoundAt(const std::vector<Face>& faces, const Box& want) {
  return std::count_if(faces.begin(), faces.end(),
                       [&](const Face& f) { return Overlap(f.box, want) >= 0.6; });
}

// The award photo of the repository's samples (five people; four faces found), false when missing.
bool AwardPhoto(Rgb* photo, std::string* why) {
  return ReadJpeg(std::string(LUMETRIX_TESTDATA) + "/../data/samples/award_winners_small.jpg", photo, why);
}

bool Tight(const Box& got, const Box& want) {
  return Overlap(got, want) >= 0.6;
}

std::string Describe(const std::vector<Face>& faces) {
  std::string s;
  for (const Face& f : faces)
    s += " [" + std::to_string(f.box.left) + " " + std::to_string(f.box.top) + " " +
         std::to_string(f.box.right) + " " + std::to_string(f.box.bottom) + " roll " +
         std::to_string(f.roll) + "]";
  return s.empty() ? " none" : s;
}

struct PhotoCase {
  const char* name;
  std::string path;
  Box face;  // the face box (left, top, right, bottom) in the upright photo
};

std::vector<PhotoCase> Cases() {
  const std::string data = LUMETRIX_TESTDATA;
  // The portrait ships with the repository's sample photos; the astronaut is a 384 x 384 copy of
  // the NASA photo (public domain) under the detector's test data.
  return {{"grace_hopper", data + "/../data/samples/grace_hopper.jpg", {180, 139, 367, 326}},
          {"astronaut", data + "/engine/detect/astronaut.jpg", {131, 57, 200, 125}}};
}

TEST(DetectorPhotos, FindsTheOneFaceOfEachPhoto) {
  for (const PhotoCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Rgb photo;
    std::string why;
    if (!ReadJpeg(c.path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
    const std::vector<Face> faces = Detect(photo);
    ASSERT_EQ(faces.size(), 1u) << Describe(faces);
    EXPECT_TRUE(Tight(faces[0].box, c.face)) << Describe(faces);
    EXPECT_EQ(faces[0].roll, 1);
  }
}

TEST(DetectorPhotos, FacesTurnedByAQuarterComeWithTheirRoll) {
  // Turned clockwise the face's chin points left: the family turned by 270 degrees (roll code 3);
  // turned counter-clockwise it is the family of 90 degrees (roll code 2).
  for (const PhotoCase& c : Cases()) {
    Rgb photo;
    std::string why;
    if (!ReadJpeg(c.path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
    for (bool clockwise : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (clockwise ? " clockwise" : " counter-clockwise"));
      const Box& f = c.face;
      const Box want = clockwise ? Box{photo.h - 1 - f.bottom, f.left, photo.h - 1 - f.top, f.right}
                                 : Box{f.top, photo.w - 1 - f.right, f.bottom, photo.w - 1 - f.left};
      const std::vector<Face> faces = Detect(Turn(photo, clockwise));
      ASSERT_EQ(faces.size(), 1u) << Describe(faces);
      EXPECT_TRUE(Tight(faces[0].box, want)) << Describe(faces);
      EXPECT_EQ(faces[0].roll, clockwise ? 3 : 2);
    }
  }
}

// The photo turned clockwise by degrees about its centre onto a canvas that holds it whole (black
// around it, bilinear), and where a point of the photo lands on the canvas.
struct Tilt {
  double c, s, cx, cy, ox, oy;
  Tilt(const Rgb& in, double degrees)
      : c(std::cos(degrees * M_PI / 180.0)),
        s(std::sin(degrees * M_PI / 180.0)),
        cx(0.5 * (in.w - 1)),
        cy(0.5 * (in.h - 1)) {
    ox = 0.5 * (std::fabs(c) * in.w + std::fabs(s) * in.h - 1);
    oy = 0.5 * (std::fabs(s) * in.w + std::fabs(c) * in.h - 1);
  }
  void Map(double x, double y, double* tx, double* ty) const {
    *tx = ox + c * (x - cx) - s * (y - cy);
    *ty = oy + s * (x - cx) + c * (y - cy);
  }
  Rgb Apply(const Rgb& in) const {
    Rgb out;
    out.w = static_cast<int32_t>(2 * ox + 1.5) & ~1;
    out.h = static_cast<int32_t>(2 * oy + 1.5) & ~1;
    out.px.assign(static_cast<size_t>(out.w) * out.h * 3, 0);
    for (int32_t y = 0; y < out.h; ++y) {
      for (int32_t x = 0; x < out.w; ++x) {
        const double sx = cx + c * (x - ox) + s * (y - oy), sy = cy - s * (x - ox) + c * (y - oy);
        const int32_t ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
        if (ix < 0 || iy < 0 || ix >= in.w - 1 || iy >= in.h - 1) continue;
        const double fx = sx - ix, fy = sy - iy;
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int32_t px, int32_t py) { return double(in.px[(size_t(py) * in.w + px) * 3 + k]); };
          const double top = at(ix, iy) + fx * (at(ix + 1, iy) - at(ix, iy));
          const double bottom = at(ix, iy + 1) + fx * (at(ix + 1, iy + 1) - at(ix, iy + 1));
          out.px[(size_t(y) * out.w + x) * 3 + k] = static_cast<uint8_t>(top + fy * (bottom - top) + 0.5);
        }
      }
    }
    return out;
  }
  // The true box of a face turned with the photo: its centre moved, upright at its size.
  Box MapBox(const Box& b) const {
    double x, y;
    Map(0.5 * (b.left + b.right), 0.5 * (b.top + b.bottom), &x, &y);
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    const int32_t l = static_cast<int32_t>(std::lround(x - 0.5 * w)),
                  t = static_cast<int32_t>(std::lround(y - 0.5 * h));
    return Box{l, t, l + w, t + h};
  }
};

// The engine's detection (as Detect runs it) with its state's settings changed by `set` first.
std::vector<Face> DetectSetTo(const Rgb& photo, const std::function<void(QuorvelState*)>& set) {
  I420Photo in(photo.px.data(), photo.w, photo.h);
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  if (Quorvel_Init(mgr, &handle, 2, 36, 32) != 0) return {};
  set(handle->state);
  std::vector<Face> faces = DetectWith(handle, mgr, in);
  Quorvel_Release(mgr, handle);
  return faces;
}

// The detector with the first pair of turned scans alone (the second pair finds some of the faces
// that the tests of other mechanisms are about), the first pair's look at its line before the
// second pair came, and whatever else `set` changes.
std::vector<Face> DetectFirstPair(const Rgb& photo, const std::function<void(QuorvelState*)>& set = {}) {
  return DetectSetTo(photo, [&](QuorvelState* st) {
    st->turnDegreesWide = 0;
    st->turnSecondLookLine = -2.5f;
    if (set) set(st);
  });
}

// The detection with the first pair of turned scans alone, at +-turnDegrees, and the hits a face
// they alone found needs (below 0 the engine's own).
std::vector<Face> DetectTurned(const Rgb& photo, int32_t turnDegrees, int32_t turnMinHits = -1,
                               int32_t turnVerifyUpright = -1, const float* secondLookLine = nullptr) {
  return DetectFirstPair(photo, [&](QuorvelState* st) {
    st->turnDegrees = turnDegrees;
    if (turnMinHits >= 0) st->turnMinHits = turnMinHits;
    if (turnVerifyUpright >= 0) st->turnVerifyUpright = turnVerifyUpright;
    if (secondLookLine) {
      st->turnSecondLook = true;
      st->turnSecondLookLine = *secondLookLine;
    }
  });
}

// The photo at half its size, each pixel the mean of a 2 x 2 block.
Rgb Halved(const Rgb& in) {
  Rgb out;
  out.w = in.w / 2;
  out.h = in.h / 2;
  out.px.resize(static_cast<size_t>(out.w) * out.h * 3);
  for (int32_t y = 0; y < out.h; ++y)
    for (int32_t x = 0; x < out.w; ++x)
      for (int k = 0; k < 3; ++k) {
        auto at = [&](int32_t px, int32_t py) { return in.px[(size_t(py) * in.w + px) * 3 + k]; };
        out.px[(size_t(y) * out.w + x) * 3 + k] = static_cast<uint8_t>(
            (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) /
            4);
      }
  return out;
}

// The sample portrait at half its size (to keep the rolled-head tests quick) and its face's box there.
bool HalvedPortrait(Rgb* photo, Box* face, std::string* why) {
  Rgb full;
  if (!ReadJpeg(Cases()[0].path, &full, why)) return false;
  *photo = Halved(full);
  const Box f = Cases()[0].face;
  *face = Box{f.left / 2, f.top / 2, f.right / 2, f.bottom / 2};
  return true;
}

TEST(DetectorPhotos, RolledHeadsFoundOnTheTurnedScans) {
  // The portrait (at half its size, to keep the test quick) rolled by 20 degrees one way and by 40
  // the other, between the views' rolls: the plain scan finds no face, the turned scans find it and
  // its box, turned back, lies on the face in the photo's frame.
  Rgb photo;
  Box face{};
  std::string why;
  if (!HalvedPortrait(&photo, &face, &why)) SKIP_OR_FAIL_MISSING(why);
  ASSERT_GT(QuorvelState{}.turnDegrees, 0) << "the engine runs the turned scans";
  for (const double degrees : {-20.0, 40.0}) {
    SCOPED_TRACE(degrees);
    const Tilt tilt(photo, degrees);
    const Rgb tilted = tilt.Apply(photo);
    const Box want = tilt.MapBox(face);
    const std::vector<Face> faces = DetectTurned(tilted, QuorvelState{}.turnDegrees);
    ASSERT_EQ(faces.size(), 1u) << Describe(faces);
    EXPECT_GE(Overlap(faces[0].box, want), 0.5) << Describe(faces);
    const std::vector<Face> plain = DetectTurned(tilted, 0);
    EXPECT_TRUE(plain.empty()) << Describe(plain);
    // A face only the turned scans found leaves when it has fewer hits behind it than asked.
    const std::vector<Face> held = DetectTurned(tilted, QuorvelState{}.turnDegrees, 1000);
    EXPECT_TRUE(held.empty()) << Describe(held);
  }
}

TEST(DetectorPhotos, TurnedFacesGivenASecondLook) {
  // The rolled portrait of the tests above, looked at once more upright: its patch's gradients
  // are a face's to the second look at both rolls at the engine's line, and a line no face
  // reaches drops it.
  Rgb photo;
  Box face{};
  std::string why;
  if (!HalvedPortrait(&photo, &face, &why)) SKIP_OR_FAIL_MISSING(why);
  const QuorvelState engine{};
  ASSERT_TRUE(engine.turnSecondLook) << "the engine looks twice at the turned scans' faces";
  const int32_t turn = engine.turnDegrees;
  const float line = engine.turnSecondLookLine;
  struct Case {
    double degrees;
    float line;
    bool found;
  };
  for (const Case& c : {Case{-20.0, line, true}, Case{40.0, line, true}, Case{-20.0, 60.0f, false},
                        Case{40.0, 60.0f, false}}) {
    SCOPED_TRACE(std::to_string(c.degrees) + " at the line " + std::to_string(c.line));
    const Tilt tilt(photo, c.degrees);
    const std::vector<Face> faces = DetectTurned(tilt.Apply(photo), turn, -1, -1, &c.line);
    ASSERT_EQ(faces.size(), c.found ? 1u : 0u) << Describe(faces);
    if (c.found) {
      EXPECT_GE(Overlap(faces[0].box, tilt.MapBox(face)), 0.5) << Describe(faces);
    }
  }
}

TEST(DetectorPhotos, PlainScansFalseFaceTurnedAwayBySecondLook) {
  // Beside the bearded man's chin the plain scan also finds a blurred patch of his shirt; its
  // upright patch has no face's gradients, so the second look turns it away and keeps the face.
  Rgb photo;
  std::string why;
  if (!ReadJpeg(std::string(LUMETRIX_TESTDATA) + "/edit/bearded_chin.png", &photo, &why))
    SKIP_OR_FAIL_MISSING(why);
  ASSERT_TRUE(QuorvelState{}.plainSecondLook) << "the engine looks twice at the plain scan's faces";
  const Box face{124, 170, 461, 507};
  const std::vector<Face> looked = Detect(photo);
  ASSERT_EQ(looked.size(), 1u) << Describe(looked);
  EXPECT_GE(Overlap(looked[0].box, face), 0.6) << Describe(looked);

  const std::vector<Face> all = DetectSetTo(photo, [](QuorvelState* st) { st->plainSecondLook = false; });
  ASSERT_EQ(all.size(), 2u) << Describe(all);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const Face& f) { return Overlap(f.box, face) >= 0.6; }),
            1)
      << Describe(all);
}

TEST(DetectorPhotos, PooledFaceKeptByItsOwnLook) {
  // The older man at the right of the award photo stops view 11 late on every window; its windows
  // that nearly pass make a pooled candidate, which the verification accepts and the pooled faces'
  // look keeps. Without the pooling, or with a line no face reaches, only the two others are found.
  // (The first pair of turned scans alone: the second pair finds him without the pool, and the
  // leaning man at the left as well.)
  Rgb photo;
  std::string why;
  if (!AwardPhoto(&photo, &why)) SKIP_OR_FAIL_MISSING(why);
  ASSERT_TRUE(QuorvelNearMissRule{}.on) << "the engine pools the windows that nearly pass";
  const Box man{220, 35, 246, 61};
  const auto found = [&](const std::vector<Face>& faces) { return FoundAt(faces, man); };
  const std::vector<Face> pooled = DetectFirstPair(photo);
  EXPECT_EQ(pooled.size(), 3u) << Describe(pooled);
  EXPECT_EQ(found(pooled), 1) << Describe(pooled);
  for (const float line : {-100.0f, 0.5f}) {
    SCOPED_TRACE(line);
    const std::vector<Face> kept =
        DetectFirstPair(photo, [&](QuorvelState* st) { st->nearRule.lookLine = line; });
    EXPECT_EQ(found(kept), 1) << Describe(kept);
  }
  const std::vector<Face> strict =
      DetectFirstPair(photo, [](QuorvelState* st) { st->nearRule.lookLine = 20.0f; });
  const std::vector<Face> off = DetectFirstPair(photo, [](QuorvelState* st) { st->nearRule.on = false; });
  for (const std::vector<Face>* faces : {&strict, &off}) {
    EXPECT_EQ(faces->size(), 2u) << Describe(*faces);
    EXPECT_EQ(found(*faces), 0) << Describe(*faces);
  }
}

TEST(DetectorPhotos, SecondPairOfTurnedScansFindsTheLeaningHeads) {
  // The man at the left of the award photo leans his head on one side, and the older man at the
  // right stops view 11 late: the engine as shipped finds both, and the two in between; with the
  // second pair of turned scans off the leaning man is lost.
  Rgb photo;
  std::string why;
  if (!AwardPhoto(&photo, &why)) SKIP_OR_FAIL_MISSING(why);
  ASSERT_GT(QuorvelState{}.turnDegreesWide, 0) << "the engine runs the second pair of turned scans";
  const Box leaning{44, 18, 69, 43}, older{220, 35, 246, 61};
  const std::vector<Face> shipped = Detect(photo);
  EXPECT_EQ(shipped.size(), 4u) << Describe(shipped);
  EXPECT_EQ(FoundAt(shipped, leaning), 1) << Describe(shipped);
  EXPECT_EQ(FoundAt(shipped, older), 1) << Describe(shipped);
  const std::vector<Face> first = DetectSetTo(photo, [](QuorvelState* st) { st->turnDegreesWide = 0; });
  EXPECT_EQ(FoundAt(first, leaning), 0) << Describe(first);
}

// The square of `in` of the given side at (x, y), enlarged to out x out pixels (bilinear, pixel
// centres mapped onto each other).
Rgb CutEnlarged(const Rgb& in, int32_t x, int32_t y, int32_t side, int32_t out) {
  Rgb r;
  r.w = r.h = out;
  r.px.resize(static_cast<size_t>(out) * out * 3);
  const double step = static_cast<double>(side) / out;
  for (int32_t oy = 0; oy < out; ++oy) {
    for (int32_t ox = 0; ox < out; ++ox) {
      const double sx = std::clamp(x + (ox + 0.5) * step - 0.5, 0.0, in.w - 1.0);
      const double sy = std::clamp(y + (oy + 0.5) * step - 0.5, 0.0, in.h - 1.0);
      const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
      const int32_t x1 = std::min(x0 + 1, in.w - 1), y1 = std::min(y0 + 1, in.h - 1);
      const double fx = sx - x0, fy = sy - y0;
      for (int k = 0; k < 3; ++k) {
        auto at = [&](int32_t px, int32_t py) { return in.px[(size_t(py) * in.w + px) * 3 + k]; };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        r.px[(size_t(oy) * out + ox) * 3 + k] = static_cast<uint8_t>(v + 0.5);
      }
    }
  }
  return r;
}

TEST(DetectorPhotos, FaceFillingThePhotoFoundByAWidePool) {
  // The tilted head of the student on the right, cut close so that it fills the photo: no window
  // on it passes view 11 and too few nearly pass for a pool of the usual size, but a pool on a face
  // that large needs fewer, and the verification and the pooled faces' look take it. (The first pair
  // of turned scans alone: the second pair finds the tilted head without the wide pool.)
  Rgb photo;
  std::string why;
  if (!ReadJpeg(std::string(LUMETRIX_TESTDATA) + "/../data/samples/two_students.jpg", &photo, &why))
    SKIP_OR_FAIL_MISSING(why);
  ASSERT_GT(QuorvelNearMissRule{}.wideMembers, 0) << "the engine pools the windows on large faces";
  const Box face{409, 365, 498, 454};
  struct Cut {
    int32_t x, y, side, out;
  };
  for (const Cut& c : {Cut{396, 348, 118, 320}, Cut{400, 352, 112, 320}, Cut{408, 352, 118, 480}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " side " + std::to_string(c.side));
    const Rgb cut = CutEnlarged(photo, c.x, c.y, c.side, c.out);
    const double k = static_cast<double>(c.out) / c.side;
    const Box want{static_cast<int32_t>((face.left - c.x) * k), static_cast<int32_t>((face.top - c.y) * k),
                   static_cast<int32_t>((face.right - c.x) * k),
                   static_cast<int32_t>((face.bottom - c.y) * k)};
    const std::vector<Face> faces = DetectFirstPair(cut);
    ASSERT_EQ(faces.size(), 1u) << Describe(faces);
    EXPECT_GE(Overlap(faces[0].box, want), 0.5) << Describe(faces);
    const std::vector<Face> narrow =
        DetectFirstPair(cut, [](QuorvelState* st) { st->nearRule.wideMembers = 0; });
    EXPECT_TRUE(narrow.empty()) << Describe(narrow);
  }
}

TEST(DetectorPhotos, PooledFaceTurnedAwayHidesNoFaceUnderIt) {
  // Mother and daughter cheek to cheek, cut close: a pool over both faces is verified and then
  // turned away by the pooled faces' look. The turned scans, which find the daughter's tilted head,
  // must still scan under it: with every pooled face turned away the faces are those found with
  // no pooling at all, the daughter among them.
  Rgb cut;
  std::string why;
  if (!ReadJpeg(std::string(LUMETRIX_TESTDATA) + "/engine/detect/cheek_to_cheek.jpg", &cut, &why))
    SKIP_OR_FAIL_MISSING(why);
  const Box daughter{77, 75, 180, 178};
  const std::vector<Face> refused = DetectSetTo(cut, [](QuorvelState* st) { st->nearRule.lookLine = 20.0f; });
  const std::vector<Face> off = DetectSetTo(cut, [](QuorvelState* st) { st->nearRule.on = false; });
  EXPECT_EQ(Describe(refused), Describe(off));
  for (const std::vector<Face>* faces : {&refused, &off}) {
    EXPECT_EQ(std::count_if(faces->begin(), faces->end(),
                            [&](const Face& f) { return Overlap(f.box, daughter) >= 0.5; }),
              1)
        << Describe(*faces);
  }
}

TEST(DetectorPhotos, TurnedPhotosFacesGivenASecondLook) {
  // The portrait turned by 90 degrees either way is found by the family of its turn; cut upright
  // at its family's roll, its patch is a face's to the second look (upside down it would not be),
  // and a line no face reaches drops it.
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  ASSERT_TRUE(QuorvelState{}.plainSecondLookFamilies);
  for (const bool clockwise : {true, false}) {
    for (const float line : {0.0f, 60.0f}) {
      SCOPED_TRACE(std::string(clockwise ? "clockwise" : "counter-clockwise") + " at " +
                   std::to_string(line));
      const std::vector<Face> faces = DetectSetTo(
          Turn(photo, clockwise), [&](QuorvelState* st) { st->plainSecondLookFamilyLine = line; });
      EXPECT_EQ(faces.size(), line < 1.0f ? 1u : 0u) << Describe(faces);
    }
  }
}

TEST(DetectorPhotos, TurnedFacesVerifiedOnThePhotoItself) {
  // The rolled portrait of the test above, checked again on the unturned photo by the verifier of
  // its roll. Rolled by 20 degrees counter-clockwise it is found on the - turn by an upright view:
  // its roll is 15 and the verifier of 15 takes it. Rolled by 40 the other way it is found on the
  // + turn by the view of -15: its roll is taken for -30, where the verifier turns it down, so a
  // check up to 30 degrees drops it and one up to 15 leaves it unchecked.
  Rgb photo;
  Box face{};
  std::string why;
  if (!HalvedPortrait(&photo, &face, &why)) SKIP_OR_FAIL_MISSING(why);
  const int32_t turn = QuorvelState{}.turnDegrees;
  struct Case {
    double degrees;
    int32_t upTo;
    bool found;
  };
  for (const Case& c :
       {Case{-20.0, 15, true}, Case{-20.0, 45, true}, Case{40.0, 15, true}, Case{40.0, 30, false}}) {
    SCOPED_TRACE(std::to_string(c.degrees) + " checked up to " + std::to_string(c.upTo));
    const Tilt tilt(photo, c.degrees);
    const std::vector<Face> faces = DetectTurned(tilt.Apply(photo), turn, -1, c.upTo);
    ASSERT_EQ(faces.size(), c.found ? 1u : 0u) << Describe(faces);
    if (c.found) {
      EXPECT_GE(Overlap(faces[0].box, tilt.MapBox(face)), 0.5) << Describe(faces);
    }
  }
}

TEST(DetectorFlow, SameFacesOnEveryRunAndCoreCount) {
  // A photo in which the trained models find a face: every run of one handle, and a run with
  // the three workers squeezed onto one core, report the same faces.
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[1].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  I420Photo in(photo.px.data(), photo.w, photo.h);
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(mgr, &h, 2, 24, 32), 0);
  const std::vector<Face> first = DetectWith(h, mgr, in);
  EXPECT_FALSE(first.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DetectWith(h, mgr, in), first);
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const std::vector<Face> single = DetectWith(h, mgr, in);
  sched_setaffinity(0, sizeof(all), &all);
  EXPECT_EQ(single, first);
  EXPECT_EQ(Quorvel_Release(mgr, h), 0);
}

// --- Face lists pinned on real photos ----------------------------------------------------------
//
// testdata/engine/detect/golden-faces.txt holds, for each case below, the face list and a digest
// of every progress report of the run (the faces so far after each queueing step, a null report
// after each rejected verification). They were recorded from the detector before any of its
// speed work, so a faster scan that changes which windows are tried, the order of hits, grouping
// or verification shows up here even where the final faces happen to stay the same. After a
// deliberate change of results (new models), LUMETRIX_RECORD_GOLDEN=1 rewrites the file.

struct Trace {
  int32_t reports = 0, rejections = 0;
  uint64_t digest = 1469598103934665603ull;  // FNV-1a over every report
  void Mix(int32_t v) {
    for (int b = 0; b < 4; ++b) {
      digest ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
      digest *= 1099511628211ull;
    }
  }
};

int32_t RecordProgress(QuorvelResult* faces, void* value) {
  auto* t = static_cast<Trace*>(value);
  if (!faces) {
    ++t->rejections;
    t->Mix(-1);
    return 0;
  }
  ++t->reports;
  t->Mix(faces->count);
  for (int32_t i = 0; i < faces->count; ++i) {
    for (int k = 0; k < 4; ++k) t->Mix(faces->rects[i][k]);
    t->Mix(faces->rolls[i]);
  }
  return 0;
}

struct GoldenCase {
  const char* name;
  int32_t mode, faceScale, normalisedPass;
};

// Pictures made from the two photos: as they are, turned, both side by side on a grey ground
// (two faces of different sizes), and a busy texture without faces.
Rgb GoldenPicture(const std::string& name, const Rgb& grace, const Rgb& astronaut) {
  if (name.rfind("grace", 0) == 0) return name == "grace" ? grace : Turn(grace, name == "grace-cw");
  if (name.rfind("astronaut", 0) == 0)
    return name == "astronaut" ? astronaut : Turn(astronaut, name == "astronaut-cw");
  Rgb out;
  out.w = 960;
  out.h = 640;
  out.px.assign(static_cast<size_t>(out.w) * out.h * 3, 118);
  if (name == "pair") {
    Paste(grace, &out, 20, 20);
    Paste(astronaut, &out, 560, 200);
    return out;
  }
  // Texture: sine waves and a chequered modulation in warm tones.
  for (int32_t r = 0; r < out.h; ++r) {
    for (int32_t c = 0; c < out.w; ++c) {
      const double v = 128 + 60 * std::sin(c * 0.21) * std::cos(r * 0.17) + 40 * (((r / 9) + (c / 7)) % 2);
      const int32_t g = std::clamp(static_cast<int32_t>(v), 0, 255);
      uint8_t* p = &out.px[(static_cast<size_t>(r) * out.w + c) * 3];
      p[0] = static_cast<uint8_t>(g);
      p[1] = static_cast<uint8_t>(g * 0.8);
      p[2] = static_cast<uint8_t>(g * 0.65);
    }
  }
  return out;
}

// scanShutViews: the view models whose first stage no window can pass are scanned window by
// window instead of being known to find nothing. With passes, the Detect records its passes there.
std::string GoldenLine(const GoldenCase& c, const Rgb& picture, bool scanShutViews = false,
                       QuorvelScanTrace* passes = nullptr) {
  I420Photo in(picture.px.data(), picture.w, picture.h);
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  if (Quorvel_Init(mgr, &handle, c.mode, c.faceScale, 32) != 0) return "set-up failed";
  if (scanShutViews) {
    for (PointCascade* v : handle->state->views) v->rejectsAll = false;
  }
  handle->state->trace = passes;
  int32_t rects[32][4], rolls[32];
  QuorvelResult result{rects, 0, rolls};
  Trace trace;
  const int32_t rc =
      Quorvel_Detect(mgr, handle, &in.image, c.normalisedPass, &result, RecordProgress, &trace);
  Quorvel_Release(mgr, handle);
  std::ostringstream line;
  line << c.name << " mode " << c.mode << " scale " << c.faceScale << " norm " << c.normalisedPass << " rc "
       << rc << " reports " << trace.reports << " rejections " << trace.rejections << " digest " << std::hex
       << trace.digest << std::dec << " faces " << result.count;
  for (int32_t i = 0; i < result.count; ++i)
    line << " " << rects[i][0] << "," << rects[i][1] << "," << rects[i][2] << "," << rects[i][3] << ":"
         << rolls[i];
  return line.str();
}

TEST(DetectorPhotos, FaceListsMatchTheRecordedOnes) {
  static const GoldenCase kCases[] = {
      {"grace", 2, 36, 1}, {"grace-cw", 2, 36, 1}, {"astronaut", 1, 24, 1}, {"astronaut-ccw", 2, 24, 1},
      {"pair", 2, 36, 1},  {"pair", 1, 24, 0},     {"pair", 6, 24, 1},      {"texture", 1, 24, 1},
  };
  Rgb grace, astronaut;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  const std::string path = std::string(LUMETRIX_TESTDATA) + "/engine/detect/golden-faces.txt";
  std::vector<std::string> got;
  for (const GoldenCase& c : kCases) got.push_back(GoldenLine(c, GoldenPicture(c.name, grace, astronaut)));
  const char* record = std::getenv("LUMETRIX_RECORD_GOLDEN");
  if (record && std::string(record) == "1") {
    std::ofstream out(path);
    out << "# Face lists of the detector's photo test (engine/detect/tests/RealPhotoTest.cpp); one case a "
           "line.\n";
    for (const std::string& line : got) out << line << "\n";
    GTEST_SKIP() << "recorded " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> want;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') want.push_back(line);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]);
}

// Skipping the views that reject every window changes nothing: not the faces, not the reports,
// and not which windows sub-view 0 clears for the later views.
TEST(DetectorPhotos, ShutViewsSkippedGiveTheSameFaceLists) {
  static const GoldenCase kCases[] = {{"grace-cw", 2, 36, 1}, {"pair", 6, 24, 1}};
  Rgb grace, astronaut;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  for (const GoldenCase& c : kCases) {
    const Rgb picture = GoldenPicture(c.name, grace, astronaut);
    EXPECT_EQ(GoldenLine(c, picture), GoldenLine(c, picture, true)) << c.name << " mode " << c.mode;
  }
}

// The wide row kernels (up to eight listed windows within 32 columns with AVX2, sixteen-column
// blocks with AVX-512, sixteen listed windows within the span with AVX-512 VBMI) and the plain one
// find the same faces with the same progress reports.
TEST(DetectorPhotos, RowKernelsGiveTheSameFaceLists) {
  const int32_t before = PointCascadeKernel();
  std::vector<int32_t> wide;
  for (int32_t k : {POINT_KERNEL_AVX2, POINT_KERNEL_AVX512, POINT_KERNEL_AVX512_VBMI})
    if (PointCascadeSelectKernel(k)) wide.push_back(k);
  PointCascadeSelectKernel(before);
  if (wide.empty()) GTEST_SKIP() << "no AVX2 on this processor";
  static const GoldenCase kCases[] = {{"grace", 2, 36, 1}, {"pair", 6, 24, 1}, {"texture", 1, 24, 1}};
  Rgb grace, astronaut;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  for (const GoldenCase& c : kCases) {
    const Rgb picture = GoldenPicture(c.name, grace, astronaut);
    PointCascadeSelectKernel(POINT_KERNEL_PLAIN);
    const std::string plain = GoldenLine(c, picture);
    for (int32_t k : wide) {
      PointCascadeSelectKernel(k);
      EXPECT_EQ(GoldenLine(c, picture), plain) << c.name << " mode " << c.mode << " kernel " << k;
    }
  }
  PointCascadeSelectKernel(before);
}

// A benchmark's pass record changes nothing the Detect finds or reports; every pass it lists ran
// its view jobs on a level of the run, and a full record is counted, never written past its end.
TEST(DetectorPhotos, PassRecordLeavesTheFacesAlone) {
  Rgb grace, astronaut;
  std::vector<QuorvelPassTime> passes(512);
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  // The portrait in the engine's mode, and the two faces on one canvas in mode 6.
  static const GoldenCase kCases[] = {{"grace", 2, 36, 1}, {"pair", 6, 24, 1}};
  for (const GoldenCase& c : kCases) {
    QuorvelScanTrace all{passes.data(), static_cast<int32_t>(passes.size()), 0};
    const Rgb picture = GoldenPicture(c.name, grace, astronaut);
    EXPECT_EQ(GoldenLine(c, picture, false, &all), GoldenLine(c, picture)) << c.name;
    ASSERT_GT(all.count, 2) << c.name;
    ASSERT_LE(all.count, all.capacity) << c.name;
    bool classified = false;
    for (int32_t i = 0; i < all.count; ++i) {
      const QuorvelPassTime& p = passes[static_cast<size_t>(i)];
      EXPECT_TRUE(p.family >= 1 && p.family <= 3 && p.kind >= 0 && p.kind <= 2) << c.name << " pass " << i;
      EXPECT_TRUE(p.Q >= 20 && p.R >= 20 && p.scale > 0 && p.jobNanos > 0) << c.name << " pass " << i;
      // Sixteen view jobs (ten in the normalised pass) at most classify each listed window once.
      if (!p.recheck) {
        EXPECT_LE(p.classified, int64_t{16} * p.windows) << c.name << " pass " << i;
      }
      classified = classified || p.classified > 0;
    }
    EXPECT_TRUE(classified) << c.name;
    std::vector<QuorvelPassTime> two(3);
    two[2].family = -7;
    QuorvelScanTrace few{two.data(), 2, 0};
    EXPECT_EQ(GoldenLine(c, picture, false, &few), GoldenLine(c, picture)) << c.name;
    EXPECT_EQ(few.count, all.count) << c.name;
    EXPECT_EQ(two[2].family, -7) << c.name;
    EXPECT_EQ(two[1].scale, passes[1].scale) << c.name;
  }
}

// Where a run's progress reports came, counted in the passes its trace had listed by then.
// A face whose best windows stop short of the last stage: with every view but view 11 shut and
// view 11's last stage passing nothing, no window of the portrait is a hit. The pooling of the
// windows that nearly pass finds the face and the verification accepts it; without the pooling
// the detector finds nothing.
TEST(DetectorPhotos, WindowsThatNearlyPassFindAFaceNoWindowPasses) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  for (const bool pooling : {false, true}) {
    SCOPED_TRACE(pooling ? "pooled" : "not pooled");
    I420Photo in(photo.px.data(), photo.w, photo.h);
    std::vector<uint8_t> memory(64u << 20);
    MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
    QuorvelHandle* handle = nullptr;
    ASSERT_EQ(Quorvel_Init(mgr, &handle, 2, 36, 32), 0);
    QuorvelState* st = handle->state;
    for (int32_t k = 0; k < 16; ++k) st->views[k]->rejectsAll = k != 11;
    PointCascade* view = st->views[11];
    view->stages[view->stageCount - 1].threshold = 1 << 28;
    st->nearRule.on = pooling;
    const std::vector<Face> faces = DetectWith(handle, mgr, in);
    Quorvel_Release(mgr, handle);
    if (!pooling) {
      EXPECT_TRUE(faces.empty()) << Describe(faces);
      continue;
    }
    ASSERT_EQ(faces.size(), 1u) << Describe(faces);
    const Box want = Cases()[0].face;
    const int32_t cx = (faces[0].box.left + faces[0].box.right) / 2,
                  cy = (faces[0].box.top + faces[0].box.bottom) / 2;
    EXPECT_TRUE(cx > want.left && cx < want.right && cy > want.top && cy < want.bottom) << Describe(faces);
    EXPECT_EQ(faces[0].roll, 1);
  }
}

struct ReportsAtPasses {
  const QuorvelScanTrace* trace;
  std::vector<std::pair<int32_t, int32_t>> reports;  // (passes listed, faces so far)
};

int32_t RecordReportAtPass(QuorvelResult* faces, void* value) {
  auto* r = static_cast<ReportsAtPasses*>(value);
  if (faces) r->reports.emplace_back(r->trace->count, faces->count);
  return 0;
}

// Once a face is found the engine's mode scans only its family, but it still scans every level:
// a level whose normalised pass ran has had its plain pass for that family too, also the level
// right after one whose verification added a face. On the two faces of different sizes the
// verification at a level's end adds the second face while the scan goes on.
TEST(DetectorPhotos, EveryLevelKeepsItsPlainPassAfterAFaceIsAdded) {
  Rgb grace, astronaut;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  const Rgb picture = GoldenPicture("pair", grace, astronaut);
  std::vector<QuorvelPassTime> passes(512);
  QuorvelScanTrace trace{passes.data(), static_cast<int32_t>(passes.size()), 0};
  ReportsAtPasses seen{&trace, {}};
  I420Photo in(picture.px.data(), picture.w, picture.h);
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  ASSERT_EQ(Quorvel_Init(mgr, &handle, 2, 36, 32), 0);
  handle->state->trace = &trace;
  int32_t rects[32][4], rolls[32];
  QuorvelResult result{rects, 0, rolls};
  ASSERT_EQ(Quorvel_Detect(mgr, handle, &in.image, 1, &result, RecordReportAtPass, &seen), 0);
  Quorvel_Release(mgr, handle);
  ASSERT_LE(trace.count, trace.capacity);
  EXPECT_EQ(result.count, 2);
  // The fixture still holds the case: candidates queued for verification at the end of a level
  // that more levels follow, with fewer faces than the run ends with.
  const bool queuedMidScan = std::any_of(seen.reports.begin(), seen.reports.end(), [&](const auto& r) {
    return r.first < trace.count && r.second < result.count;
  });
  ASSERT_TRUE(queuedMidScan) << "no face was verified while levels were left to scan";
  for (int32_t i = 0; i < trace.count; ++i) {
    const QuorvelPassTime& n = passes[static_cast<size_t>(i)];
    if (n.kind != 2) continue;
    const bool plain = std::any_of(
        passes.begin(), passes.begin() + trace.count,
        [&](const QuorvelPassTime& p) { return p.kind != 2 && p.scale == n.scale && p.family == n.family; });
    EXPECT_TRUE(plain) << "level " << n.Q << " x " << n.R << " (scale " << n.scale << ") family " << n.family
                       << ": normalised pass without its plain pass";
  }
}

// The levels of the portrait whose windows are as large as its face (187 pixels, windows of 20
// level pixels) are among the first of the pyramid. Plainly every second of them only re-checks
// the windows saved one level up, so the windows over the face at that scale are stepped over.
// With the full scans switched on from a scale under the face's, each of those levels lists and
// classifies its own windows.
TEST(DetectorPhotos, FullScansReachTheWindowsOfALargeFace) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  const Box face = Cases()[0].face;
  const double faceScale = (face.right - face.left) / 20.0;
  constexpr double kFrom = 6.0;
  for (const double from : {0.0, kFrom}) {
    SCOPED_TRACE(from > 0 ? "full scans on the top levels" : "alternating levels");
    I420Photo in(photo.px.data(), photo.w, photo.h);
    std::vector<uint8_t> memory(64u << 20);
    MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
    QuorvelHandle* handle = nullptr;
    ASSERT_EQ(Quorvel_Init(mgr, &handle, 2, 36, 32), 0);
    std::vector<QuorvelPassTime> passes(512);
    QuorvelScanTrace trace{passes.data(), static_cast<int32_t>(passes.size()), 0};
    handle->state->trace = &trace;
    handle->state->fullScanFrom = from;
    const std::vector<Face> faces = DetectWith(handle, mgr, in);
    const double start = handle->state->startScale;
    Quorvel_Release(mgr, handle);
    ASSERT_LE(trace.count, trace.capacity);
    ASSERT_GT(start, faceScale * 1.2) << "the fixture's face no longer sits below the pyramid's top";
    EXPECT_EQ(faces.size(), 1u) << Describe(faces);
    // Every level of the pyramid from its top to kFrom, and how the scan treated it.
    int32_t stepped = 0, nearFace = 0;
    for (double P = start; P >= kFrom; P *= 0.8333333333333334) {
      const bool full =
          std::any_of(passes.begin(), passes.begin() + trace.count, [&](const QuorvelPassTime& p) {
            return p.kind != 2 && std::fabs(p.scale - P) < 1e-9 && !p.recheck && p.windows > 0 &&
                   p.classified > 0;
          });
      const bool atFace = P > faceScale / 1.25 && P < faceScale * 1.25;
      nearFace += atFace;
      if (!full) {
        ++stepped;
        EXPECT_EQ(from, 0.0) << "level of scale " << P << " not scanned in full";
      }
    }
    ASSERT_GE(nearFace, 2) << "the fixture should hold two levels at the face's size";
    if (from == 0.0) {
      EXPECT_GT(stepped, 0) << "every top level was scanned in full already";
    }
  }
}

// With fresh windows at every scale of the top levels a face is added on the first level whose
// window passes, one a step larger than the face: on the two-face picture the portrait's box grows
// by 1.2 and fits its face worse than the box the plain scan gives. Left open for one level, the
// face's windows are classified on the next level, a candidate there takes its box, and it fits again.
TEST(DetectorPhotos, OpenTopFacesKeepTheBoxOfTheFacesSize) {
  Rgb grace, astronaut;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &grace, &why) || !ReadJpeg(Cases()[1].path, &astronaut, &why))
    SKIP_OR_FAIL_MISSING(why);
  const Rgb picture = GoldenPicture("pair", grace, astronaut);
  const Box f = Cases()[0].face;
  const Box portrait{f.left + 20, f.top + 20, f.right + 20, f.bottom + 20};  // pasted at (20, 20)
  struct Case {
    double from;
    bool open;
    bool fits;  // the portrait's box overlaps its true box by 0.75 or more
  };
  static const Case kCases[] = {
      {0.0, false, true}, {6.0, false, false}, {6.0, true, true}, {0.0, true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("full scans from " + std::to_string(c.from) + (c.open ? ", faces open" : ""));
    I420Photo in(picture.px.data(), picture.w, picture.h);
    std::vector<uint8_t> memory(64u << 20);
    MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
    QuorvelHandle* handle = nullptr;
    ASSERT_EQ(Quorvel_Init(mgr, &handle, 2, 36, 32), 0);
    handle->state->fullScanFrom = c.from;
    handle->state->openTopFaces = c.open;
    const std::vector<Face> faces = DetectWith(handle, mgr, in);
    Quorvel_Release(mgr, handle);
    ASSERT_EQ(faces.size(), 2u) << Describe(faces);
    double best = 0.0;
    for (const Face& face : faces) best = std::max(best, Overlap(face.box, portrait));
    EXPECT_EQ(best >= 0.75, c.fits) << "overlap " << best << Describe(faces);
  }
}

}  // namespace

namespace {

// The verification of the portrait's face after a detection (its work image in place), one queued
// view-11 candidate at a time, as the final phase verifies them.
struct PortraitVerifier {
  std::vector<uint8_t> memory = std::vector<uint8_t>(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  CandStorage* storage = nullptr;
  QuorvelScanTrace trace{nullptr, 0, 0};

  bool Ready(const Rgb& photo) {
    I420Photo in(photo.px.data(), photo.w, photo.h);
    if (Quorvel_Init(mgr, &handle, 2, 36, 32) != 0) return false;
    DetectWith(handle, mgr, in);
    QuorvelState* st = handle->state;
    storage = CandStorageCreate(mgr);
    st->queue = CandListCreate(storage);
    for (auto*& l : st->familyLists) l = CandListCreate(storage);
    st->rejected = CandListCreate(storage);
    st->verifiedOut = CandListCreate(storage);
    st->family = 1;
    st->finalPhase = true;
    st->trace = &trace;
    return st->r == 1.0f;  // work pixels are photo pixels
  }
  // Faces the queued candidates give.
  int32_t Verify(const std::vector<QuorvelCandidate>& queue) {
    QuorvelState* st = handle->state;
    CandListClear(st->queue);
    for (const QuorvelCandidate& c : queue) CandListPush(st->queue, c);
    handle->faces->count = 0;
    Quorvel_VerifyQueue(mgr, handle->faces, st, nullptr, nullptr);
    return handle->faces->count;
  }
  ~PortraitVerifier() {
    if (storage) CandStorageRelease(storage);
    if (handle) Quorvel_Release(mgr, handle);
  }
};

// The full top levels pool hits that the alternating levels keep apart: a face the plain scan finds
// from one hit comes to verification with two. A two-hit candidate is verified on a finer grid
// (1.5 patch pixels a step against 2), whose windows are not those of the coarser one, so on a
// face whose passing windows lie on the coarse grid only the extra evidence lost it. With the
// mends, such a candidate is tried on the one-hit grid too.
TEST(DetectorPhotos, PooledCandidatesKeepTheOneHitGrid) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  PortraitVerifier v;
  ASSERT_TRUE(v.Ready(photo));
  QuorvelState* st = v.handle->state;
  // View 11 over the upper part of the portrait's face (180..367 x 139..326).
  const auto onFace = [](int32_t hits) { return QuorvelCandidate{1, 32 + 11, 182, 103, 160, 160, hits}; };
  struct Case {
    int32_t hits;
    double from;
    bool mends;
    int32_t faces;
  };
  static const Case kCases[] = {
      {1, 0.0, false, 1},  // one hit: the coarse grid pairs two windows on the face
      {2, 0.0, false, 0},  // two hits: the finer grid pairs none
      {2, 3.2, false, 0},  // full top levels alone do not change the verification
      {2, 3.2, true, 1},   // with the mends the one-hit grid is tried as well
      {2, 0.0, true, 0},   // the mends belong to the full top levels only
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.hits) + " hits, full scans from " + std::to_string(c.from) +
                 (c.mends ? ", mends" : ""));
    st->fullScanFrom = c.from;
    st->fullScanMends = c.mends;
    CandListClear(st->verifiedOut);
    EXPECT_EQ(v.Verify({onFace(c.hits)}), c.faces);
  }
}

// A candidate rejected once in a run and queued again (a rejected candidate goes on to the final
// phase, which groups and verifies it again) keeps its verdict without its windows, on the
// engine's own path; a candidate that was accepted, or another box, is verified as usual.
TEST(DetectorPhotos, RejectedCandidateKeepsItsVerdict) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  PortraitVerifier v;
  ASSERT_TRUE(v.Ready(photo));
  QuorvelState* st = v.handle->state;
  ASSERT_EQ(st->fullScanFrom, 0.0);
  ASSERT_FALSE(st->fullScanMends);
  ASSERT_FALSE(st->verifyRejectedAgain);
  const QuorvelCandidate off{1, 32 + 11, 20, 470, 100, 100, 2};
  ASSERT_EQ(v.Verify({off}), 0);
  const int64_t first = v.trace.verifyWindows;
  EXPECT_GT(first, 0);
  EXPECT_EQ(v.Verify({off}), 0);
  EXPECT_EQ(v.trace.verifyWindows, first);
  EXPECT_EQ(st->rejected->total, 2);  // kept for the final phase both times
  // Another box, or the same box with other hits (another grid), is verified as usual.
  QuorvelCandidate moved = off;
  moved.x += 4;
  EXPECT_EQ(v.Verify({moved}), 0);
  const int64_t afterMoved = v.trace.verifyWindows;
  EXPECT_GT(afterMoved, first);
  QuorvelCandidate single = off;
  single.hits = 1;
  EXPECT_EQ(v.Verify({single}), 0);
  EXPECT_GT(v.trace.verifyWindows, afterMoved);
  // An accepted candidate is not held: the face is found each time.
  const QuorvelCandidate face{1, 32 + 11, 182, 103, 160, 160, 1};
  EXPECT_EQ(v.Verify({face}), 1);
  EXPECT_EQ(v.Verify({face}), 1);
  // Switched off, the rejected candidate costs its windows again, with the same verdict.
  st->verifyRejectedAgain = true;
  const int64_t before = v.trace.verifyWindows;
  EXPECT_EQ(v.Verify({off}), 0);
  EXPECT_EQ(v.trace.verifyWindows - before, first);
}

// The verification's hook sees every patch a verification model classifies, with the model, the
// family, the candidate and the cascades' verdict, and the verdict it returns is the one kept: a
// hook that reverses every verdict loses the face and takes the candidate off it.
TEST(DetectorPhotos, VerificationHookDecidesTheVerdict) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  PortraitVerifier v;
  ASSERT_TRUE(v.Ready(photo));
  QuorvelState* st = v.handle->state;
  ASSERT_EQ(st->verdictHook, nullptr);
  struct Seen {
    int32_t calls = 0, model = -2, family = 0, x = 0, spread = 0;
    bool verdict = false, reverse = false;
  } seen;
  st->verdictHook = [](void* value, const QuorvelState*, const uint8_t* patch, int32_t model, int32_t family,
                       const QuorvelCandidate& c, bool accepted) {
    Seen& s = *static_cast<Seen*>(value);
    ++s.calls;
    s.model = model, s.family = family, s.x = c.x, s.verdict = accepted;
    uint8_t lo = 255, hi = 0;
    for (int32_t r = 0; r < 50; ++r)
      for (int32_t k = 0; k < 50; ++k)
        lo = std::min(lo, patch[r * 52 + k]), hi = std::max(hi, patch[r * 52 + k]);
    s.spread = hi - lo;
    return s.reverse ? !accepted : accepted;
  };
  st->verdictHookValue = &seen;
  const QuorvelCandidate face{1, 32 + 11, 182, 103, 160, 160, 1};
  const QuorvelCandidate off{1, 32 + 11, 20, 470, 100, 100, 2};
  EXPECT_EQ(v.Verify({face}), 1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.model, 0);  // view 11's candidates go to the first verification model
  EXPECT_EQ(seen.family, 1);
  EXPECT_EQ(seen.x, face.x);
  EXPECT_TRUE(seen.verdict);
  EXPECT_GT(seen.spread, 40);  // the face's pixels, not an empty patch
  EXPECT_EQ(v.Verify({off}), 0);
  EXPECT_FALSE(seen.verdict);
  seen.reverse = true;
  CandListClear(st->verifiedOut);
  EXPECT_EQ(v.Verify({face}), 0);
  EXPECT_EQ(v.Verify({off}), 1);
  EXPECT_EQ(seen.calls, 4);
}

// Every way a face enters the list passes the hook: the verification, the groups accepted on their
// own hits and the final rescue. A hook that keeps each verdict finds the faces the detector finds
// without it; one that turns every candidate down leaves none.
TEST(DetectorPhotos, EveryFaceOfADetectionPassesTheHook) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(Cases()[0].path, &photo, &why)) SKIP_OR_FAIL_MISSING(why);
  I420Photo in(photo.px.data(), photo.w, photo.h);
  struct Hooked {
    int32_t mode;  // 0 none, 1 keeps every verdict, 2 turns every candidate down
    int32_t calls;
  };
  auto detect = [&](Hooked* h) {
    std::vector<uint8_t> memory(64u << 20);
    MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
    QuorvelHandle* handle = nullptr;
    EXPECT_EQ(Quorvel_Init(mgr, &handle, 2, 36, 32), 0);
    if (h->mode) {
      handle->state->verdictHook = [](void* value, const QuorvelState*, const uint8_t*, int32_t, int32_t,
                                      const QuorvelCandidate&, bool accepted) {
        Hooked& k = *static_cast<Hooked*>(value);
        ++k.calls;
        return k.mode == 1 && accepted;
      };
      handle->state->verdictHookValue = h;
    }
    const std::vector<Face> faces = DetectWith(handle, mgr, in);
    Quorvel_Release(mgr, handle);
    return faces;
  };
  Hooked none{0, 0}, keep{1, 0}, refuse{2, 0};
  const std::vector<Face> plain = detect(&none), kept = detect(&keep), refused = detect(&refuse);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(kept.size(), plain.size()) << Describe(kept);
  for (size_t f = 0; f < plain.size(); ++f) EXPECT_EQ(Overlap(kept[f].box, plain[f].box), 1.0) << f;
  EXPECT_GT(keep.calls, 0);
  EXPECT_TRUE(refused.empty()) << Describe(refused);
}

}  // namespace
