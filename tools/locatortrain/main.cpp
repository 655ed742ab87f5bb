// locatortrain POINTS.tsv CACHE --out DIR [--tables DIR] [--copies N] [--seed S] [--threads N]
//              [--train-cap N] [--negative-crops N] [--only eye,nose,mouth | none]
//
// Trains the key-point locator's eye, nose and mouth cascades from the outline teacher's point set
// (tools/traindata/teacher/points.mjs): training-split faces give the positives and part of the
// negatives, the cache's negative photos the rest, and the tuning split chooses each cascade's
// strictness. Every face is seen as the locator sees it: the detector's face, its key sheet, the
// locator's upright gray crop, and in it the eye finder's two 68 x 68 crops or the nose and mouth
// search images, all made by the engine's own code. Writes DIR/eye.bin, nose.bin, mouth.bin, the
// tuning table DIR/tune.tsv and with --tables the engine's files of the three tables there
// (locator-eye.bin, locator-nose.bin, locator-mouth.bin; engine/outline/TrainedTables.h) (--only
// none: only those files, from the models already in DIR). --train-cap: photos of a folder (the frames of
// one video) at most; --negative-crops: crops cut from the cache's negative photos.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kit/Resample.h"
#include "engine/kit/Storage.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/Locator.h"
#include "engine/outline/LocatorCrops.h"
#include "engine/outline/NoseMouth.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/locatortrain/LocatorTrain.h"
#include "tools/outline/FaceMatch.h"
#include "tools/outline/SheetTools.h"
#include "tools/train/Train.h"

using namespace loctrain;

namespace {

// Side of the square crops EyeCrops makes; it doubles as their row step, and EyeCropPoint's
// formulas assume 68 as well, so the two must agree.
constexpr int32_t kEyeCrop = 68;

// A point in pixels. The same type serves the photo's gray crop, the 68 x 68 eye crops and the
// search images, so each use has to know which frame its values are in.
struct Pt {
  double x, y;
};

// One face as the locator's feature pass sees it: the gray crop and the teacher's points in it.
struct FaceCrop {
  // Gray crop with its sums. All points and widths below are in this plane's pixels.
  Plane g;
  // Value Lineth_GrayCropUpright reports with the crop; the mouth's search region is computed from
  // it.
  int32_t side = 0;
  // eyeA is the eye with the smaller x, in step with FindEyes, which orders its result the same
  // way.
  Pt eyeA, eyeB, nose, mouth;
  double noseWidth = 0, mouthWidth = 0;
  // Distance between the eyes. Every tuning error is divided by it, so faces of different sizes
  // weigh the same.
  double iod = 0;
  std::string source;
};

// One row of the point set. Box, points and keys are in the photo's pixels, as stored; LoadSplit
// carries them into the gray crop.
struct TeacherFace {
  std::string path, split, source;
  double box[4];
  double points[95][2];
  double keys[16][2];
};

// Splits a row at its tabs and fills f. On false f may be partly filled, so the caller has to drop
// it.
bool ParseLine(const std::string& line, TeacherFace* f) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  // getline yields no field after a final tab, so a row whose last column is empty counts as seven
  // fields and is refused here.
  if (c.size() != 8) return false;
  f->path = c[0], f->split = c[1], f->source = c[3];
  // Reads exactly n finite numbers separated by white space. Too few, text or an infinite value
  // refuses the row; numbers after the nth are ignored.
  auto numbers = [](const std::string& text, double* out, size_t n) {
    std::istringstream in(text);
    for (size_t i = 0; i < n; ++i)
      if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    return true;
  };
  // The arrays are filled as flat runs from their first element: 95 points x 2 = 190 numbers and
  // 16 keys x 2 = 32.
  return numbers(c[4], f->box, 4) && numbers(c[6], &f->points[0][0], 190) &&
         numbers(c[7], &f->keys[0][0], 32);
}

// The faces of one split, each on its detected face's key sheet and the locator's gray crop.
std::vector<FaceCrop> LoadSplit(const std::string& pointsPath, const std::string& cache,
                                const std::string& split, int32_t cap) {
  // A point set that can't be opened gives no lines, hence no faces, and main then stops.
  std::ifstream in(pointsPath);
  // Keyed by path in sorted order, so the faces come out in the same order on every run. The
  // seeded random draws in main rely on that.
  std::map<std::string, std::vector<TeacherFace>> photos;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (ParseLine(line, &f) && f.split == split) photos[f.path].push_back(f);
  }
  // At most `cap` photos of a folder (the frames of one video), spread over it.
  std::map<std::string, std::vector<std::string>> byFolder;
  // A path without a slash becomes its own folder, because rfind's npos keeps the whole string.
  for (const auto& [path, faces] : photos) byFolder[path.substr(0, path.rfind('/'))].push_back(path);
  std::vector<std::string> chosen;
  for (const auto& [folder, paths] : byFolder) {
    // A cap of 0 or less means no limit; main loads the tuning split that way.
    const size_t n = cap > 0 ? std::min(paths.size(), static_cast<size_t>(cap)) : paths.size();
    // Even spread by integer division: 100 photos with a cap of 40 give the indexes 0, 2, 5, 7 and
    // so on up to 97. As n is at most the photo count, no index repeats.
    for (size_t i = 0; i < n; ++i) chosen.push_back(paths[i * paths.size() / n]);
  }
  std::vector<FaceCrop> out;
  // One sheet buffer serves all faces, so whatever is needed from a sheet must be copied out
  // before the next face is made.
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  for (const std::string& path : chosen) {
    const std::vector<TeacherFace>& teacher = photos[path];
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(cache + "/" + path, &photo, &error)) continue;
    std::vector<FoundFace> faces;
    if (DetectInPhoto(photo, &faces) != 0) continue;
    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    KVX_Image image = YuyvImageOf(photo, yuyv);
    // Marks detections already taken, so that two teacher faces can't both claim the same one.
    // Matching is greedy, in the order of the rows.
    std::vector<bool> used(faces.size(), false);
    for (const TeacherFace& t : teacher) {
      int32_t best = -1;
      double bestIoU = kTeacherMatchIoU;
      for (size_t j = 0; j < faces.size(); ++j)
        if (const double v = used[j] ? 0 : TeacherBoxIoU(t.box, faces[j]); v >= bestIoU)
          bestIoU = v, best = static_cast<int32_t>(j);
      // A teacher face the detector doesn't find well enough is left out: the locator would have
      // no box to start from.
      if (best < 0) continue;
      used[static_cast<size_t>(best)] = true;
      const FoundFace& f = faces[static_cast<size_t>(best)];
      Lineth_SheetImage sheet{0, sheetPixels.data(), 0, 0, 0};
      const Lineth_FaceBox box{f.left, f.top, f.right - f.left, f.bottom - f.top};
      Lineth_FaceBox inSheet;
      Lineth_RotationRecord rotation;
      Lineth_CropRecord crop;
      if (Lineth_MakeKeySheet(nullptr, &image, &sheet, RotationCode(f.degrees), &box, &inSheet, &rotation,
                              &crop) != 0)
        continue;
      const Lineth_LocatorImage li{sheet.width, sheet.height, LINETH_FMT_YUYV, sheet.pitch, sheet.pixels};
      Lineth_LocatorRequest req{};
      // Turns the box on the sheet, with exclusive right and bottom edges, into the request's own
      // edges. Its left and top are also the origin toG subtracts below.
      Lineth_LocatorBoxFromExclusive(inSheet.x, inSheet.y, inSheet.width, inSheet.height, &req);
      const int32_t cbox[4] = {req.left, req.top, req.right, req.bottom};
      int32_t side = 0;
      float factor = 1;
      ImageHeader* g = Lineth_GrayCropUpright(nullptr, li, cbox, &side, &factor);
      if (!g) continue;
      FaceCrop fc;
      fc.g.width = g->width, fc.g.height = g->height;
      // The crop's rows are step bytes apart while a Plane has no padding, so they are copied one
      // at a time.
      fc.g.px.resize(static_cast<size_t>(g->width) * g->height);
      for (int32_t y = 0; y < g->height; ++y)
        memcpy(&fc.g.px[static_cast<size_t>(y) * g->width], g->data + static_cast<size_t>(y) * g->step,
               static_cast<size_t>(g->width));
      // The crop belongs to this loop and is released once its pixels are copied; from here on
      // fc.g holds the data.
      AlignedFree(&g, nullptr);
      fc.side = side;
      fc.source = t.source;
      // Takes a photo point to the gray crop: round to a whole pixel, map to the sheet, subtract
      // the box corner, divide by the crop's shrink factor. With left 100 and factor 2, sheet x
      // 140 becomes 20.
      auto toG = [&](double x, double y) {
        const int32_t src[2] = {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        int32_t s[2];
        SourceToSheet(src, crop, rotation, s);
        return Pt{(s[0] - req.left) / factor, (s[1] - req.top) / factor};
      };
      // Averages in the photo's frame and maps afterwards, so the rounding in toG happens once.
      auto mid = [&](int32_t a, int32_t b) {
        return toG((t.points[a][0] + t.points[b][0]) / 2, (t.points[a][1] + t.points[b][1]) / 2);
      };
      fc.eyeA = mid(39, 45), fc.eyeB = mid(51, 57);
      // On a turned or mirrored sheet the pair can come out in either order. Training gives eyeA
      // to the left crop and eyeB to the mirrored right one, and tuning compares by position, so
      // both need this order.
      if (fc.eyeA.x > fc.eyeB.x) std::swap(fc.eyeA, fc.eyeB);
      fc.nose = toG(t.keys[15][0], t.keys[15][1]);
      const Pt wl = toG(t.points[66][0], t.points[66][1]), wr = toG(t.points[71][0], t.points[71][1]);
      fc.noseWidth = std::hypot(wr.x - wl.x, wr.y - wl.y);
      const Pt ml = toG(t.points[75][0], t.points[75][1]), mr = toG(t.points[81][0], t.points[81][1]);
      const Pt up = toG(t.points[78][0], t.points[78][1]), lo = toG(t.points[84][0], t.points[84][1]);
      // The mouth's centre takes its x from the two side points and its y from the upper and lower
      // points, so an uneven corner doesn't shift it vertically.
      fc.mouth = {(ml.x + mr.x) / 2, (up.y + lo.y) / 2};
      fc.mouthWidth = std::hypot(mr.x - ml.x, mr.y - ml.y);
      fc.iod = std::hypot(fc.eyeB.x - fc.eyeA.x, fc.eyeB.y - fc.eyeA.y);
      // Faces with eyes closer than 8 pixels are dropped, which also keeps iod well away from zero
      // as a divisor.
      if (fc.iod < 8) continue;
      fc.g.Integrate();
      out.push_back(std::move(fc));
    }
  }
  return out;
}

// A copy of the crop moved by a small similarity about its centre and relit.
FaceCrop Augment(const FaceCrop& f, std::mt19937& rng) {
  // Every random amount below is drawn before the pixel loop, so each copy uses the same number of
  // draws whatever the crop's size.
  std::uniform_real_distribution<double> u(-1, 1);
  // Turn of up to 8 degrees either way and a scale between 0.94 and 1.06.
  const double a = u(rng) * 8 * M_PI / 180, s = 1 + 0.06 * u(rng);
  const double tx = 0.03 * f.g.width * u(rng), ty = 0.03 * f.g.width * u(rng);
  // Gain runs from 0.75 to 1.25 and gamma from 1 / 1.4 (about 0.71) to 1.4; taking a power of 1.4
  // makes brightening and darkening equally likely.
  const double gain = 1 + 0.25 * u(rng), offset = 24 * u(rng), gamma = std::pow(1.4, u(rng));
  const double ramp = 30 * u(rng), rampAngle = u(rng) * M_PI;
  const double cx = f.g.width / 2.0, cy = f.g.height / 2.0;
  // The scale is folded into both terms, so ca * ca + sa * sa equals s squared, which the inverse
  // map divides by.
  const double ca = std::cos(a) * s, sa = std::sin(a) * s;
  // Forward map for the points. It must remain the exact inverse of the pixel lookup below, or the
  // labels drift off the picture.
  auto fwd = [&](Pt p) {
    const double x = p.x - cx, y = p.y - cy;
    return Pt{cx + ca * x - sa * y + tx, cy + sa * x + ca * y + ty};
  };
  FaceCrop o = f;
  for (int32_t y = 0; y < f.g.height; ++y)
    for (int32_t x = 0; x < f.g.width; ++x) {
      // Inverse map into the source.
      const double dx = x - cx - tx, dy = y - cy - ty;
      const double det = ca * ca + sa * sa;
      const double sx = cx + (ca * dx + sa * dy) / det, sy = cy + (-sa * dx + ca * dy) / det;
      // Places outside the source repeat its border. The 1.001 leaves room for the right and lower
      // neighbour: at width 200 fx stops at 198.999, so ix + 1 is at most 199.
      const double fx = std::clamp(sx, 0.0, f.g.width - 1.001), fy = std::clamp(sy, 0.0, f.g.height - 1.001);
      const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
      const double ax = fx - ix, ay = fy - iy;
      auto at = [&](int32_t xx, int32_t yy) {
        return static_cast<double>(f.g.px[static_cast<size_t>(std::min(yy, f.g.height - 1)) * f.g.width +
                                          std::min(xx, f.g.width - 1)]);
      };
      // Bilinear blend of the four neighbours.
      double v = (at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax) * (1 - ay) +
                 (at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax) * ay;
      // Gamma works on the 0 to 1 range, then gain and offset apply, then a brightness slope
      // across the crop. With ramp 30 and angle 0, the right edge of a 200-pixel crop gains 30 *
      // 100 / 200 = 15.
      v = 255 * std::pow(v / 255, gamma) * gain + offset +
          ramp * ((x - cx) * std::cos(rampAngle) + (y - cy) * std::sin(rampAngle)) / f.g.width;
      // The value can leave 0 to 255 after relighting; clamping before the cast prevents an
      // out-of-range conversion.
      o.g.px[static_cast<size_t>(y) * f.g.width + x] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
    }
  o.eyeA = fwd(f.eyeA), o.eyeB = fwd(f.eyeB), o.nose = fwd(f.nose), o.mouth = fwd(f.mouth);
  // Lengths change with the scale alone; turning and shifting leave them as they are.
  o.noseWidth *= s, o.mouthWidth *= s, o.iod *= s;
  // o began as a copy of f and still holds f's sums, so they are rebuilt from the new pixels.
  o.g.Integrate();
  return o;
}

// Wraps a plane as an engine image without copying. The plane must outlive the image, and the
// const_cast is there because the image's plane pointer isn't const.
KVX_Image GrayImageOf(const Plane& p) {
  KVX_Image img{};
  img.format = LOC_FMT_GRAY;
  img.width = p.width;
  img.height = p.height;
  img.plane[0] = const_cast<uint8_t*>(p.px.data());
  img.pitch[0] = p.width;
  return img;
}

// The eye finder's two crops of a gray crop (the second mirrored) and their regions.
void EyeCrops(const Plane& g, Plane crops[2], int32_t regions[2][4]) {
  // R and B are the last column and row of the square at the crop's top, the same box FindEyes
  // hands to the finder.
  const int32_t R = g.width - 1, B = std::min(g.width, g.height) - 1;
  // Each region is three quarters of the square, the second starting a quarter in. For a 200 x 240
  // crop R = B = 199, so gw = gh = 149 and ox = 49: the two overlap in the middle.
  const int32_t gw = R * 18 / 24, gh = B * 18 / 24, ox = R * 6 / 24;
  const int32_t reg[2][4] = {{0, 0, gw, gh}, {ox, 0, gw, gh}};
  const KVX_Image src = GrayImageOf(g);
  for (int32_t k = 0; k < 2; ++k) {
    memcpy(regions[k], reg[k], sizeof reg[k]);
    crops[k].width = crops[k].height = kEyeCrop;
    // Zeroed first, so a crop too small to give a region stays black instead of holding no pixels.
    crops[k].px.assign(kEyeCrop * kEyeCrop, 0);
    ImageHeader dst{};
    dst.tag = IMAGE_TAG;
    dst.width = dst.height = kEyeCrop;
    dst.depth = DEPTH_8U;
    dst.channels = 1;
    dst.step = kEyeCrop;
    dst.data = crops[k].px.data();
    if (gw > 0 && gh > 0) Lineth_OrientedCrop(&src, &dst, reg[k], k == 1, 1);
    // The window factors read the integral images, so they are made here, once the pixels are
    // final.
    crops[k].Integrate();
  }
}

// Eye centre of a G point in crop k's pixels.
Pt EyeInCrop(Pt e, const int32_t region[4], bool mirrored) {
  Pt p;
  EyeCropPoint(e.x, e.y, region, mirrored, &p.x, &p.y);
  return p;
}

// The windows name their image by its index in images. Images are only appended and never
// reordered; trim shuffles the windows, not the planes.
struct EyeData {
  std::vector<Plane> images;
  std::vector<EWindow> pos, neg;
};

// Windows of one eye crop: those whose box maps back to the eye centre are positives, those far
// from it negatives (the in-between ones are left out).
void EyeWindows(int32_t image, const Plane& crop, const Pt* eye, bool mirrored, EyeData* d) {
  EyeScanScale plan[EYE_CASCADE_MAX_SCALES];
  // The engine's own plan for a 20 x 20 window at three scales, so k is the column number EWindow
  // expects.
  const int32_t cols = Lineth_EyeScanPlan(crop.width, crop.height, 20, 20, 3, plan);
  for (int32_t k = 0; k < cols; ++k) {
    const int32_t ww = plan[k].windowWidth, wh = plan[k].windowHeight;
    if (eye) {
      // Box {x, y, w, h} maps back to the centre x + 2 + w / 2 (x + 1 + w / 2 mirrored), y + 1 + h / 2.
      double ox, oy;
      // Centre of a box placed at the origin. Subtracting it from the eye gives the top-left
      // corner whose box reports that eye: a 40 x 40 box in the unmirrored crop has its centre at
      // (22, 21), so an eye at (50, 30) needs the corner (28, 9).
      EyeBoxCentre(0, 0, ww, wh, mirrored, &ox, &oy);
      const double bx = eye->x - ox, by = eye->y - oy;
      // Up to nine positives per scale, one pixel around the ideal corner, because the scan's grid
      // rarely hits it exactly. Corners that push the window out of the crop are skipped.
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t x = static_cast<int32_t>(std::lround(bx)) + dx,
                        y = static_cast<int32_t>(std::lround(by)) + dy;
          if (x >= 0 && y >= 0 && x + ww <= crop.width && y + wh <= crop.height)
            d->pos.push_back({image, x, y, k});
        }
    }
    for (int32_t r = 0; r < plan[k].rows; ++r) {
      // The step is in 1/1024 pixel and 512 rounds to nearest: a step of 1536 (1.5 pixels) visits
      // 0, 2, 3, 5.
      const int32_t y = (512 + r * plan[k].step) >> 10;
      for (int32_t n = 0; n < plan[k].cols; ++n) {
        const int32_t x = (512 + n * plan[k].step) >> 10;
        if (x + ww > crop.width || y + wh > crop.height) continue;
        if (eye) {
          double cx, cy;
          EyeBoxCentre(x, y, ww, wh, mirrored, &cx, &cy);
          // Windows centred within a quarter of their width from the eye are too close to call
          // negative; at a width of 40 that is anything under 10 pixels. The function knows one
          // eye, so windows over the other eye, where it shows in this crop, do become negatives.
          if (std::hypot(cx - eye->x, cy - eye->y) < 0.25 * ww) continue;
        }
        d->neg.push_back({image, x, y, k});
      }
    }
  }
}

// Counterpart of EyeData for the search images. Here a window carries its scale itself instead of
// a column number.
struct SearchData {
  std::vector<Plane> images;
  std::vector<FWindow> pos, neg;
};

// The nose or mouth search image of a gray crop for given eye points (q, left, top out).
bool SearchPlane(const Plane& g, int32_t side, Pt eyeA, Pt eyeB, bool nose, Plane* out, double* q,
                 int32_t* left, int32_t* top) {
  // The region functions take the eyes as points 0 and 7 in whole pixels.
  Lineth_LocatorPoints pts{};
  pts.p[0] = {static_cast<int32_t>(std::lround(eyeA.x)), static_cast<int32_t>(std::lround(eyeA.y))};
  pts.p[7] = {static_cast<int32_t>(std::lround(eyeB.x)), static_cast<int32_t>(std::lround(eyeB.y))};
  int32_t region[4];
  const bool ok = nose ? Lineth_NoseRegion(pts, g.width, g.height, region)
                       : Lineth_MouthRegion(pts, g.width, g.height, side, region);
  // No region for these eyes: q, left and top stay unset, so callers must skip the face on false.
  if (!ok) return false;
  ImageHeader gh{};
  gh.tag = IMAGE_TAG;
  gh.width = g.width, gh.height = g.height, gh.depth = DEPTH_8U, gh.channels = 1, gh.step = g.width;
  gh.data = const_cast<uint8_t*>(g.px.data());
  // Room for one 32-bit value per pixel of the gray crop plus 4096 bytes: a 200 x 240 crop asks
  // for 196096.
  const int64_t bytes = 4096 + 4 * static_cast<int64_t>(g.width) * g.height;
  FlatStorage* st = FlatStorageCreate(static_cast<int32_t>(bytes), nullptr, true);
  if (!st) return false;
  SearchImage si{};
  const bool made =
      Lineth_SearchImage(nullptr, &gh, region, nose ? NOSE_SEARCH_WIDTH : MOUTH_SEARCH_WIDTH, st, &si);
  if (made) {
    // Copied out before the storage is freed below, since the search image is made with that
    // storage.
    out->width = si.image->width, out->height = si.image->height;
    out->px.resize(static_cast<size_t>(out->width) * out->height);
    for (int32_t y = 0; y < out->height; ++y)
      memcpy(&out->px[static_cast<size_t>(y) * out->width],
             si.image->data + static_cast<size_t>(y) * si.image->step, static_cast<size_t>(out->width));
    out->Integrate();
    *q = si.q, *left = si.left, *top = si.top;
  }
  StorageFree(&st);
  return made;
}

// Windows of one search image: those whose box centre lies on the target and whose width is
// near the target's, positives; those far from it (or far off its size), negatives.
void SearchWindows(int32_t image, const Plane& p, const Pt* target, double width, SearchData* d) {
  FeatureScanScale plan[32];
  // The engine's plan for the 18 x 13 window, with room for 32 scales.
  const int32_t n = FeatureScanPlan(p.width, p.height, 18, 13, 1.3, plan, 32);
  for (int32_t k = 0; k < n; ++k) {
    const double s = plan[k].scale;
    const int32_t ws = plan[k].windowWidth, hs = plan[k].windowHeight;
    if (target) {
      // The lower bound of 1 keeps a zero target width from dividing.
      const double ratio = ws / std::max(width, 1.0);
      // Scales whose window is roughly as wide as the target. For a target 50 pixels wide these
      // are windows 37 to 69 wide.
      if (ratio > 0.72 && ratio < 1.39) {
        // Inverse of the centre x + 0.5 + ws / 2 used for the negatives below; both must use the
        // same convention.
        const double bx = target->x - 0.5 - ws / 2.0, by = target->y - 0.5 - hs / 2.0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t x = static_cast<int32_t>(std::lround(bx)) + dx,
                          y = static_cast<int32_t>(std::lround(by)) + dy;
            // Strictly less, unlike the eye windows: a window has to end at least one pixel before
            // the right and bottom edges. The grid windows below obey the same limit.
            if (x >= 0 && y >= 0 && x + ws < p.width && y + hs < p.height) d->pos.push_back({image, x, y, s});
          }
      }
    }
    for (int32_t j = 0; j < plan[k].rows; ++j) {
      const int32_t y = (512 + j * plan[k].step) >> 10;
      for (int32_t i = 0; i < plan[k].cols; ++i) {
        const int32_t x = (512 + i * plan[k].step) >> 10;
        if (x + ws >= p.width || y + hs >= p.height) continue;
        if (target) {
          const double cx = x + 0.5 + ws / 2.0, cy = y + 0.5 + hs / 2.0;
          const double ratio = ws / std::max(width, 1.0);
          // The skipped zone encloses the positives: they lie at most 1.5 pixels per axis (about
          // 2.1 in all) from the target, under the 3-pixel floor, and their size range is inside
          // 0.55 to 1.8. So no window gets both labels, while a well-centred one of the wrong size
          // still counts as negative.
          const bool near = std::hypot(cx - target->x, cy - target->y) < std::max(3.0, 0.3 * width);
          if (near && ratio > 0.55 && ratio < 1.8) continue;
        }
        d->neg.push_back({image, x, y, s});
      }
    }
  }
}

// Gray planes of the negative photos, brought to about the crop's size.
std::vector<Plane> NegativeCrops(const std::string& cache, int32_t count, std::mt19937& rng) {
  std::vector<train::ManifestEntry> entries;
  std::string error;
  std::vector<Plane> out;
  // Without a readable manifest there are no negative crops, and the negatives come from the face
  // crops alone.
  if (!train::ReadManifest(cache + "/manifest.tsv", &entries, &error)) return out;
  std::vector<std::string> paths;
  for (const auto& e : entries)
    if (e.kind == train::PhotoKind::Negative) paths.push_back(e.path);
  if (paths.empty()) return out;
  // Shuffled so that stopping at count takes a random choice of photos instead of the manifest's
  // first ones.
  std::shuffle(paths.begin(), paths.end(), rng);
  for (size_t i = 0; i < paths.size() && static_cast<int32_t>(out.size()) < count; ++i) {
    train::GrayImage img;
    // The minimum of 64 also keeps the range for the side below valid, as it starts at 48.
    if (!train::LoadGray(paths[i], &img, &error) || img.width < 64 || img.height < 64) continue;
    // Up to four crops per photo, so 300 crops need at least 75 usable photos.
    for (int32_t k = 0; k < 4 && static_cast<int32_t>(out.size()) < count; ++k) {
      std::uniform_int_distribution<int32_t> side(48, std::min({img.width, img.height, 600}));
      const int32_t s = side(rng);
      const int32_t x = std::uniform_int_distribution<int32_t>(0, img.width - s)(rng);
      const int32_t y = std::uniform_int_distribution<int32_t>(
          0, img.height - s * 6 / 5 > 0 ? img.height - s * 6 / 5 : 0)(rng);
      // Crops are 6/5 as high as wide, like 100 x 120, and cut shorter when the photo ends first.
      // s is at most the photo's height, so h is never less than s.
      const int32_t h = std::min(img.height - y, s * 6 / 5);
      Plane p;
      // Scaled to 200 wide in proportion: 100 x 120 becomes 200 x 240, and a square cut 200 x 200.
      // Pixels are picked by integer division, so the lookup stays within the s x h area.
      p.width = 200, p.height = 200 * h / s;
      p.px.resize(static_cast<size_t>(p.width) * p.height);
      for (int32_t yy = 0; yy < p.height; ++yy)
        for (int32_t xx = 0; xx < p.width; ++xx)
          p.px[static_cast<size_t>(yy) * p.width + xx] = img.At(x + xx * s / p.width, y + yy * h / p.height);
      p.Integrate();
      out.push_back(std::move(p));
    }
  }
  return out;
}

// The eye centres the finder gives on a gray crop (its first face), with the given model.
bool FindEyes(const Plane& g, const std::vector<uint8_t>& model, Pt* a, Pt* b) {
  // Runs the engine's whole eye search, not just the cascade, so tuning measures the positions the
  // locator would work with. On false a and b are left untouched.
  Lineth_EyePairFinder* finder = nullptr;
  if (Lineth_EyePairCreateWith(nullptr, model.data(), model.size(), &finder) != 0) return false;
  const KVX_Image img = GrayImageOf(g);
  const int32_t box[4] = {0, 0, g.width - 1, std::min(g.width, g.height) - 1};
  const int32_t code = 1;
  Lineth_EyePairRequest req{box, &code, 1};
  Lineth_EyePairResult res{};
  const bool ok = Lineth_EyePairFind(finder, &img, &req, &res) == 0;
  if (ok) {
    const Lineth_FaceEyes& e = res.faces[0];
    Pt p0{static_cast<double>(e.box[0][0] + e.box[0][2] / 2),
          static_cast<double>(e.box[0][1] + e.box[0][3] / 2)};
    Pt p1{static_cast<double>(e.box[1][0] + e.box[1][2] / 2),
          static_cast<double>(e.box[1][1] + e.box[1][3] / 2)};
    // Orders the eyes by x to line up with eyeA and eyeB.
    if (p1.x < p0.x) std::swap(p0, p1);
    *a = p0, *b = p1;
  }
  // Reached whether or not eyes were found, so the finder is released on both paths.
  Lineth_EyePairRelease(finder);
  return ok;
}

// The nose (point 15) or mouth (point 18) the locator's search gives with the cascade; false when
// the cascade found nothing (the nose then falls back to the eyes, the mouth to the corner step).
bool FindPart(const FaceCrop& f, Pt eyeA, Pt eyeB, const std::vector<uint8_t>& blob, bool nose, Pt* out) {
  // Loads the blob through the engine's loader for each face and releases it at the end. If
  // loading fails, out is left unset.
  FeatureCascade* c = FeatureCascadeLoad(nullptr, blob.data(), blob.size());
  if (!c) return false;
  ImageHeader gh{};
  gh.tag = IMAGE_TAG;
  gh.width = f.g.width, gh.height = f.g.height, gh.depth = DEPTH_8U, gh.channels = 1, gh.step = f.g.width;
  gh.data = const_cast<uint8_t*>(f.g.px.data());
  Lineth_LocatorPoints pts{};
  // The search reads the eyes from points 0 and 7 and writes its result into the same set, from
  // which it is taken below.
  pts.p[0] = {static_cast<int32_t>(eyeA.x), static_cast<int32_t>(eyeA.y)};
  pts.p[7] = {static_cast<int32_t>(eyeB.x), static_cast<int32_t>(eyeB.y)};
  int32_t rc = 0, count;
  if (nose) {
    count = Lineth_FindNose(nullptr, c, &gh, &pts, &rc);
    *out = {static_cast<double>(pts.p[LP_NOSE].x), static_cast<double>(pts.p[LP_NOSE].y)};
  } else {
    MouthBox box{};
    count = Lineth_FindMouth(nullptr, c, &gh, &pts, f.side, &box, &rc);
    *out = {static_cast<double>(pts.p[LP_MOUTH_CENTRE].x), static_cast<double>(pts.p[LP_MOUTH_CENTRE].y)};
  }
  FeatureCascadeRelease(&c, nullptr);
  // out is filled even with no candidate, where it isn't a cascade hit; callers must look at the
  // return value first.
  return count != 0;
}

// A miss (no candidate) counts as this share of the eye distance.
constexpr double kMissShare = 0.3;

// Limits a hit's error to the cost of a miss, so one wild hit can't dominate the mean: 0.45 of the
// eye distance counts as 0.3.
double Capped(double e) {
  return std::min(e, kMissShare);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // A short write is remembered rather than returned at once, so the file still gets closed.
  // fclose flushes, and a full disk may show up only there.
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

// Each option here needs its branch in main's loop, which reports names it doesn't know as errors.
const toolcli::Tool kTool{
    "locatortrain",
    "Usage: locatortrain POINTS.tsv CACHE --out DIR [--tables DIR] [--copies N] [--seed S] [--threads N]\n"
    "                    [--train-cap N] [--negative-crops N] [--only eye,nose,mouth | none]",
    "Trains the key-point locator's eye, nose and mouth cascades from the outline teacher's point set\n"
    "and the training cache's negative photos; writes DIR/eye.bin, nose.bin, mouth.bin, the tuning\n"
    "table DIR/tune.tsv and with --tables the engine's files of the three tables.",
    {{"--out", true},
     {"--tables", true},
     {"--copies", true},
     {"--seed", true},
     {"--threads", true},
     {"--train-cap", true},
     {"--negative-crops", true},
     {"--only", true}}};

// Order matters: the eye cascade is settled first, because tuning the nose and mouth runs the
// finder with that eye model. Each cascade is trained once, then tried at several strictnesses on
// the tuning faces, and the one with the lowest mean error is written.
int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 3) return toolcli::UsageError(kTool, "expected the point set and the cache folder");
  const std::string points = argv[1], cache = argv[2];
  std::string outDir = ".", tables, only = "eye,nose,mouth";
  // copies counts the original face, so 3 means two augmented versions of each.
  int32_t copies = 3, threads = 2, cap = 40, negativeCrops = 300;
  uint32_t seed = 1;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--out")
      outDir = v;
    else if (a == "--tables")
      tables = v;
    else if (a == "--copies")
      copies = atoi(v.c_str());
    else if (a == "--seed")
      seed = static_cast<uint32_t>(atoi(v.c_str()));
    else if (a == "--threads")
      threads = atoi(v.c_str());
    else if (a == "--train-cap")
      cap = atoi(v.c_str());
    else if (a == "--only")
      only = v;
    else if (a == "--negative-crops")
      negativeCrops = atoi(v.c_str());
    else
      return toolcli::UsageError(kTool, "unknown option " + a);
  }
  // A missing file gives an empty vector, which the callers take to mean that there is no model.
  auto readBlob = [&](const char* name) {
    std::ifstream in(outDir + "/" + name + ".bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto writeTables = [&](const std::vector<uint8_t>& noseBlob, const std::vector<uint8_t>& mouthBlob,
                         const std::vector<uint8_t>& eyeModel) {
    // Checked before anything is written, so a missing model leaves the existing tables as they
    // were.
    if (noseBlob.empty() || mouthBlob.empty() || eyeModel.empty()) {
      fprintf(stderr, "the tables need all three models in %s\n", outDir.c_str());
      return false;
    }
    return Write(tables + "/locator-nose.bin", noseBlob) && Write(tables + "/locator-mouth.bin", mouthBlob) &&
           Write(tables + "/locator-eye.bin", eyeModel);
  };
  // --only none: the tables from the models already in DIR.
  if (only == "none")
    return !tables.empty() && writeTables(readBlob("nose"), readBlob("mouth"), readBlob("eye")) ? 0 : 1;
  // One generator feeds the augmentation, negative crops, shuffles and eye jitter in turn.
  // Skipping a part with --only therefore changes the draws of the parts after it, even with the
  // same seed.
  std::mt19937 rng(seed);
  const std::vector<FaceCrop> trainFaces = LoadSplit(points, cache, "train", cap);
  const std::vector<FaceCrop> tuneFaces = LoadSplit(points, cache, "tune", 0);
  fprintf(stderr, "faces: %zu training, %zu tuning\n", trainFaces.size(), tuneFaces.size());
  // Both are needed: one to learn from, the other as the divisor of every mean error.
  if (trainFaces.empty() || tuneFaces.empty()) return 1;
  std::vector<FaceCrop> faces;
  for (const FaceCrop& f : trainFaces) {
    faces.push_back(f);
    for (int32_t k = 1; k < copies; ++k) faces.push_back(Augment(f, rng));
  }
  const std::vector<Plane> negatives = NegativeCrops(cache, negativeCrops, rng);
  fprintf(stderr, "crops: %zu with augmented copies; %zu negative crops\n", faces.size(), negatives.size());
  // Opened before the long training, so an output folder that can't be written ends the run early.
  // The table is started afresh and gets rows only for the cascades trained in this run.
  FILE* tune = fopen((outDir + "/tune.tsv").c_str(), "w");
  if (!tune) return 1;
  fprintf(tune, "cascade\tstricter\tmean error (share of eye distance, misses %.1f)\tfound\n", kMissShare);
  const size_t kMaxPositives = 7000;
  // Shuffling before cutting keeps a sample from all faces instead of the first ones. It is
  // generic because eye and feature windows are different types.
  auto trim = [&](auto* v, size_t n) {
    std::shuffle(v->begin(), v->end(), rng);
    if (v->size() > n) v->resize(n);
  };
  // Tried from loosest to strictest. A later one wins only with a strictly smaller error, so a tie
  // keeps the looser.
  const std::vector<double> deltas = {-1.0, -0.5, 0.0, 0.5, 1.0, 2.0};

  // Eye cascade.
  std::vector<uint8_t> eyeBlob = readBlob("eye");
  if (only.find("eye") != std::string::npos) {
    EyeData d;
    for (const FaceCrop& f : faces) {
      Plane crops[2];
      int32_t regions[2][4];
      EyeCrops(f.g, crops, regions);
      for (int32_t k = 0; k < 2; ++k) {
        // Crop 0 is paired with the left eye and the mirrored crop 1 with the right one, so a
        // single cascade learns both eyes in one orientation.
        const Pt e = EyeInCrop(k == 0 ? f.eyeA : f.eyeB, regions[k], k == 1);
        d.images.push_back(std::move(crops[k]));
        EyeWindows(static_cast<int32_t>(d.images.size() - 1), d.images.back(), &e, k == 1, &d);
      }
    }
    for (const Plane& n : negatives) {
      Plane crops[2];
      int32_t regions[2][4];
      EyeCrops(n, crops, regions);
      for (int32_t k = 0; k < 2; ++k) {
        d.images.push_back(std::move(crops[k]));
        // With no eye given, every window of the plan that fits in the crop becomes a negative.
        EyeWindows(static_cast<int32_t>(d.images.size() - 1), d.images.back(), nullptr, k == 1, &d);
      }
    }
    // Just the positives are limited; the full set of negatives stays available for the trainer to
    // draw from at each stage.
    trim(&d.pos, kMaxPositives);
    fprintf(stderr, "eye: %zu positives, %zu negative windows\n", d.pos.size(), d.neg.size());
    BoostParams p;
    // Learners in each of the eight stages. At a hit rate of 0.99 per stage, about 0.99^8 = 92% of
    // the training positives get through them all.
    p.stageCounts = {5, 10, 20, 30, 40, 50, 60, 70};
    p.hitRate = 0.99;
    p.seed = seed;
    p.threads = threads;
    p.verbose = true;
    const ECascade base = TrainEyeCascade(d.images, d.pos, d.neg, p, nullptr);
    double bestErr = 1e9;
    for (double delta : deltas) {
      ECascade c = base;
      // The first two stages keep their trained thresholds; strictness is varied from stage 2 on.
      // It starts from base each time, so the deltas don't add up.
      EStricter(&c, 2, delta);
      const std::vector<uint8_t> blob = WriteEyeBlob(c);
      double err = 0;
      for (const FaceCrop& f : tuneFaces) {
        Pt a, b;
        if (!FindEyes(f.g, blob, &a, &b)) {
          err += kMissShare;
          continue;
        }
        // Mean of both eyes, each capped by itself: with eyes 60 pixels apart, misses of 6 and 30
        // pixels give 0.1 and 0.3, together 0.2.
        err += (Capped(std::hypot(a.x - f.eyeA.x, a.y - f.eyeA.y) / f.iod) +
                Capped(std::hypot(b.x - f.eyeB.x, b.y - f.eyeB.y) / f.iod)) /
               2;
      }
      // Divided by all tuning faces, found or not, so a stricter cascade can't look better by
      // giving up on hard faces.
      err /= static_cast<double>(tuneFaces.size());
      fprintf(tune, "eye\t%.1f\t%.4f\t-\n", delta, err);
      fprintf(stderr, "eye stricter %.1f: tuning error %.4f\n", delta, err);
      // Errors are at most 0.3, so the first delta already replaces a model read from disk.
      if (err < bestErr) bestErr = err, eyeBlob = blob;
    }
    if (!Write(outDir + "/eye.bin", eyeBlob)) return 1;
  }
  // Needed even when the eyes aren't trained in this run, as the tuning below finds them with this
  // model.
  if (eyeBlob.empty()) {
    fprintf(stderr, "no eye model in %s\n", outDir.c_str());
    return 1;
  }

  // Nose and mouth cascades, on search images cut from the teacher's eyes moved by up to 6% of
  // their distance (the finder's eyes are not exact either).
  std::vector<uint8_t> blobs[2];
  for (int32_t part = 0; part < 2; ++part) {
    const bool nose = part == 0;
    const char* name = nose ? "nose" : "mouth";
    // Read even if this part is skipped, so that the tables can combine new models with earlier
    // ones.
    blobs[part] = readBlob(name);
    if (only.find(name) == std::string::npos) continue;
    SearchData d;
    std::uniform_real_distribution<double> jit(-0.06, 0.06);
    for (const FaceCrop& f : faces) {
      // Each coordinate moves on its own: with eyes 60 pixels apart, by up to 3.6 pixels.
      const Pt a{f.eyeA.x + jit(rng) * f.iod, f.eyeA.y + jit(rng) * f.iod};
      const Pt b{f.eyeB.x + jit(rng) * f.iod, f.eyeB.y + jit(rng) * f.iod};
      Plane s;
      double q;
      int32_t left, top;
      if (!SearchPlane(f.g, f.side, a, b, nose, &s, &q, &left, &top)) continue;
      // The search image starts at (left, top) of the gray crop and is smaller by the factor q, so
      // points are shifted and divided, and widths just divided.
      const Pt t = nose ? Pt{(f.nose.x - left) / q, (f.nose.y - top) / q}
                        : Pt{(f.mouth.x - left) / q, (f.mouth.y - top) / q};
      const double w = (nose ? f.noseWidth : f.mouthWidth) / q;
      d.images.push_back(std::move(s));
      SearchWindows(static_cast<int32_t>(d.images.size() - 1), d.images.back(), &t, w, &d);
    }
    for (const Plane& n : negatives) {
      // A photo without a face has no eyes, so they are set at 30% and 70% of the width: (60, 80)
      // and (140, 80) in a 200-pixel crop. This yields search images of the usual shape.
      const Pt a{n.width * 0.3, n.width * 0.4}, b{n.width * 0.7, n.width * 0.4};
      Plane s;
      double q;
      int32_t left, top;
      if (!SearchPlane(n, n.height - n.width, a, b, nose, &s, &q, &left, &top)) continue;
      d.images.push_back(std::move(s));
      SearchWindows(static_cast<int32_t>(d.images.size() - 1), d.images.back(), nullptr, 0, &d);
    }
    trim(&d.pos, kMaxPositives);
    fprintf(stderr, "%s: %zu positives, %zu negative windows\n", name, d.pos.size(), d.neg.size());
    BoostParams p;
    // Stage sizes add up to 249 stumps for the nose and 304 for the mouth. The threeRects below
    // are counted within those totals.
    p.stageCounts = nose ? std::vector<int32_t>{7, 10, 16, 22, 28, 38, 54, 74}
                         : std::vector<int32_t>{6, 15, 32, 51, 68, 54, 78};
    p.threeRects = nose ? 50 : 34;
    p.hitRate = 0.99;
    // A seed of its own for each cascade: seed for the eyes, seed + 1 for the nose, seed + 2 for
    // the mouth.
    p.seed = seed + 1 + static_cast<uint32_t>(part);
    p.threads = threads;
    p.verbose = true;
    const FCascade base = TrainFeatureCascade(d.images, d.pos, d.neg, p, nullptr);
    double bestErr = 1e9;
    for (double delta : deltas) {
      FCascade c = base;
      FStricter(&c, 2, delta);
      const std::vector<uint8_t> blob = WriteFeatureBlob(c);
      double err = 0;
      int32_t found = 0;
      for (const FaceCrop& f : tuneFaces) {
        Pt a, b, got;
        // The finder's eyes are used, as in the locator. Where it finds none, the teacher's take
        // over, so an eye miss isn't charged to the nose or mouth.
        if (!FindEyes(f.g, eyeBlob, &a, &b)) a = f.eyeA, b = f.eyeB;
        if (!FindPart(f, a, b, blob, nose, &got)) {
          err += kMissShare;
          continue;
        }
        ++found;
        const Pt want = nose ? f.nose : f.mouth;
        // Divided by the eye distance like the eye errors, so the rows of the tuning table can be
        // compared.
        err += Capped(std::hypot(got.x - want.x, got.y - want.y) / f.iod);
      }
      err /= static_cast<double>(tuneFaces.size());
      fprintf(tune, "%s\t%.1f\t%.4f\t%d/%zu\n", name, delta, err, found, tuneFaces.size());
      fprintf(stderr, "%s stricter %.1f: tuning error %.4f (%d found)\n", name, delta, err, found);
      if (err < bestErr) bestErr = err, blobs[part] = blob;
    }
    if (!Write(outDir + "/" + name + ".bin", blobs[part])) return 1;
  }
  fclose(tune);
  // Last, since it needs all three models. The trained ones are already in DIR by now, so a
  // failure here doesn't lose them, and --only none can write the tables later.
  if (!tables.empty() && !writeTables(blobs[0], blobs[1], eyeBlob)) return 1;
  return 0;
}
