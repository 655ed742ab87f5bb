// Trains dlib's shape predictor on the outline teacher's points and measures it, as an independent
// reference of what the teacher's points can teach, and trains the outline's tree cascade with it
// (the engine runs the cascade in its own format, never dlib):
//
//   dlibshape train POINTS.tsv CACHE OUT.dat [--points 95|68] [--threads N] [--no-mirror] [--trees N]
//   dlibshape eval POINTS.tsv CACHE MODEL.dat [--split test] [--fitted OUT.tsv] [--moves]
//   dlibshape train-sheets SHEETS-DIR OUT.dat [--trees N] [--threads N] [--mirror] [--oversampling N]
//   dlibshape export MODEL.dat OUT.bin [--directions K]
//
// train: every face of the point set's training split that our detector finds in its photo
// (IoU >= 0.3 with the teacher's box, one to one) becomes a training shape in the detector's box, so
// the predictor learns from the boxes it gets in use; each photo also goes in mirrored left to right
// (--no-mirror leaves that out). The predictor learns all 95 outline points, or with --points 68 a
// 68-point subset (ShapeLayout). dlib's trainer keeps its default settings (cascade depth 10, 500
// trees of depth 4 a level, shrinkage 0.1, 20 initial shapes a face, 400 feature pixels, 20 split
// tests; --trees sets the trees a level) on --threads threads (3 unless given). Prints the faces
// used and the training time.
//
// eval: the same error measure as outlineeval on one split (the test split unless given): the
// detector's faces matched to the teacher's as above, the predictor run in each face's box; mean
// point error per group as a share of the teacher's inter-ocular distance, and the faces whose mean
// error over all their points exceeds 10%. --fitted writes the predicted points of a 95-point model
// in the point set's layout (for tools/train/outlinesheet.py --compare). --moves also runs the
// predictor in outlineeval's six box variants of each face (2 pixels left, right, up, down; scaled
// by 0.9 and 1.1) and prints the mean point move against the detected box's points over the
// teacher's inter-ocular distance, runstats.py's box move.
//
// train-sheets: the engine's tree cascade (engine/outline/TreeCascade.h), trained with dlib's trainer
// on outlineeval --sheet-dump's key sheets: each fit's teacher points carried onto its sheet, in the
// square its chain's fitted outline places (3.61 times the outline's rms radius). export writes such
// a predictor in the engine's format, each tree's leaves as 8-bit coefficients of the leaves' K (48
// unless given) principal directions (tools/outline/traintrees.sh runs the three steps). --mirror
// also trains on each sheet mirrored left to right; --oversampling sets the initial shapes a sheet
// (5 unless given).
#include <stdio.h>
#include <stdlib.h>

#include <dlib/image_processing/shape_predictor_trainer.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outline/TreeCascade.h"
#include "tools/common/ToolCli.h"
#include "tools/dlibshape/ShapeSet.h"
#include "tools/outline/TeacherFaces.h"

namespace {

struct SplitFace {
  std::string head;  // the point set's first six fields, each followed by a tab
  TeacherFace face;
};

// The faces of one split by photo, in path order; false with a message.
bool ReadSplit(const std::string& path, const std::string& split,
               std::map<std::string, std::vector<SplitFace>>* photos, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line, faceSplit;
  int32_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    SplitFace f;
    if (!ParseTeacherFace(line, &f.face, &faceSplit)) {
      *error = path + ":" + std::to_string(lineNo) + ": malformed line";
      return false;
    }
    if (faceSplit != split) continue;
    size_t at = 0;
    for (int32_t field = 0; field < 6; ++field) at = line.find('\t', at) + 1;
    f.head = line.substr(0, at);
    (*photos)[f.face.path].push_back(f);
  }
  return true;
}

dlib::array2d<unsigned char> DlibGrey(const RgbPhoto& photo, bool mirrored) {
  const std::vector<uint8_t> grey = GreyOf(photo);
  dlib::array2d<unsigned char> img(photo.height, photo.width);
  for (int32_t y = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; ++x)
      img[y][mirrored ? photo.width - 1 - x : x] = grey[static_cast<size_t>(y) * photo.width + x];
  return img;
}

// A detected face's box in dlib's form (inclusive, like the detector's), mirrored when asked.
dlib::rectangle DlibBox(const FoundFace& f, int32_t width, bool mirrored) {
  if (!mirrored) return dlib::rectangle(f.left, f.top, f.right, f.bottom);
  return dlib::rectangle(width - 1 - f.right, f.top, width - 1 - f.left, f.bottom);
}

// The photo's faces that the detector finds, with the index of the detected face of each (or -1).
bool FindFaces(const std::string& cache, const std::string& path, const std::vector<SplitFace>& faces,
               RgbPhoto* photo, std::vector<FoundFace>* found, std::vector<int32_t>* match) {
  std::string error;
  if (!LoadPhoto(cache + "/" + path, photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (DetectInPhoto(*photo, found) != 0) {
    fprintf(stderr, "%s: detection failed\n", path.c_str());
    return false;
  }
  std::vector<std::array<double, 4>> boxes;
  for (const SplitFace& f : faces)
    boxes.push_back({f.face.box[0], f.face.box[1], f.face.box[2], f.face.box[3]});
  *match = MatchFaces(boxes, *found);
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

int Train(const std::string& points, const std::string& cache, const std::string& out, int32_t parts,
          int32_t threads, bool mirror, int32_t trees) {
  const std::vector<int32_t> layout = ShapeLayout(parts);
  std::map<std::string, std::vector<SplitFace>> photos;
  std::string error;
  if (layout.empty()) {
    fprintf(stderr, "--points takes 95 or 68\n");
    return 2;
  }
  if (!ReadSplit(points, "train", &photos, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  dlib::array<dlib::array2d<unsigned char>> images;
  std::vector<std::vector<dlib::full_object_detection>> shapes;
  int32_t teacherFaces = 0, used = 0;
  for (const auto& [path, faces] : photos) {
    teacherFaces += static_cast<int32_t>(faces.size());
    RgbPhoto photo;
    std::vector<FoundFace> found;
    std::vector<int32_t> match;
    if (!FindFaces(cache, path, faces, &photo, &found, &match)) return 1;
    for (const bool mirrored : {false, true}) {
      if (mirrored && !mirror) break;
      std::vector<dlib::full_object_detection> objects;
      for (size_t i = 0; i < faces.size(); ++i) {
        if (match[i] < 0) continue;
        double outline[95][2];
        if (mirrored)
          MirrorOutline(faces[i].face.points, photo.width, outline);
        else
          std::copy(&faces[i].face.points[0][0], &faces[i].face.points[0][0] + 190, &outline[0][0]);
        std::vector<dlib::point> p;
        for (int32_t k : layout) p.emplace_back(std::lround(outline[k][0]), std::lround(outline[k][1]));
        objects.emplace_back(DlibBox(found[match[i]], photo.width, mirrored), p);
      }
      if (objects.empty()) break;
      used += mirrored ? 0 : static_cast<int32_t>(objects.size());
      dlib::array2d<unsigned char> img = DlibGrey(photo, mirrored);
      images.push_back(img);
      shapes.push_back(std::move(objects));
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  printf("training split: %d teacher faces in %zu photos, %d found by the detector; %zu images%s\n",
         teacherFaces, photos.size(), used, images.size(), mirror ? " (each photo also mirrored)" : "");
  if (used == 0) {
    fprintf(stderr, "no training faces\n");
    return 1;
  }
  dlib::shape_predictor_trainer trainer;
  trainer.set_num_threads(static_cast<unsigned long>(threads));
  if (trees > 0) trainer.set_num_trees_per_cascade_level(static_cast<unsigned long>(trees));
  trainer.be_verbose();
  printf(
      "dlib trainer: cascade depth %lu, %lu trees of depth %lu, nu %g, oversampling %lu, feature pool %lu, "
      "%lu split tests, %d points, %d threads\n",
      trainer.get_cascade_depth(), trainer.get_num_trees_per_cascade_level(), trainer.get_tree_depth(),
      trainer.get_nu(), trainer.get_oversampling_amount(), trainer.get_feature_pool_size(),
      trainer.get_num_test_splits(), parts, threads);
  fflush(stdout);
  const dlib::shape_predictor predictor = trainer.train(images, shapes);
  const auto t2 = std::chrono::steady_clock::now();
  // Written beside the target and moved over it: a failed run leaves no half-written model.
  const std::string tmp = out + ".tmp";
  dlib::serialize(tmp) << predictor;
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  printf("loading and detection %.1f s, training %.1f s; wrote %s\n", Seconds(t1 - t0), Seconds(t2 - t1),
         out.c_str());
  return 0;
}

// The face box moved as outlineeval's box variants move it: 2 pixels left, right, up and down, and
// scaled by 0.9 and 1.1 about its centre.
FoundFace MovedBox(const FoundFace& f, int32_t variant) {
  static constexpr int32_t kShift[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
  FoundFace m = f;
  if (variant < 4) {
    m.left += kShift[variant][0], m.right += kShift[variant][0];
    m.top += kShift[variant][1], m.bottom += kShift[variant][1];
    return m;
  }
  const double scale = variant == 4 ? 0.9 : 1.1;
  const double cx = (f.left + f.right + 1) / 2.0, cy = (f.top + f.bottom + 1) / 2.0;
  const double hw = (f.right + 1 - f.left) * scale / 2, hh = (f.bottom + 1 - f.top) * scale / 2;
  m.left = static_cast<int32_t>(std::lround(cx - hw)),
  m.right = static_cast<int32_t>(std::lround(cx + hw)) - 1;
  m.top = static_cast<int32_t>(std::lround(cy - hh)),
  m.bottom = static_cast<int32_t>(std::lround(cy + hh)) - 1;
  return m;
}

int Eval(const std::string& points, const std::string& cache, const std::string& modelPath,
         const std::string& split, const std::string& fittedPath, bool moves) {
  dlib::shape_predictor predictor;
  try {
    dlib::deserialize(modelPath) >> predictor;
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", modelPath.c_str(), e.what());
    return 1;
  }
  const std::vector<int32_t> layout = ShapeLayout(static_cast<int32_t>(predictor.num_parts()));
  if (layout.empty()) {
    fprintf(stderr, "%s: %lu points, not a layout of the outline\n", modelPath.c_str(),
            predictor.num_parts());
    return 1;
  }
  std::map<std::string, std::vector<SplitFace>> photos;
  std::string error;
  if (!ReadSplit(points, split, &photos, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  FILE* fitted = nullptr;
  if (!fittedPath.empty()) {
    if (layout.size() != 95) {
      fprintf(stderr, "--fitted needs a 95-point model\n");
      return 2;
    }
    if (!(fitted = fopen(fittedPath.c_str(), "w"))) {
      fprintf(stderr, "cannot write %s\n", fittedPath.c_str());
      return 1;
    }
    fprintf(fitted, "# outline predicted by dlib's shape predictor (%s) on the teacher's %s faces\n",
            modelPath.c_str(), split.c_str());
  }
  ShapeErrors errors(layout);
  int32_t seen = 0, found = 0;
  // The box move: each variant's points against the detected box's, over the teacher's eye distance.
  double moveSum = 0;
  int32_t moveFits = 0;
  for (const auto& [path, faces] : photos) {
    RgbPhoto photo;
    std::vector<FoundFace> detected;
    std::vector<int32_t> match;
    if (!FindFaces(cache, path, faces, &photo, &detected, &match)) return 1;
    const dlib::array2d<unsigned char> img = DlibGrey(photo, false);
    for (size_t i = 0; i < faces.size(); ++i) {
      ++seen;
      if (match[i] < 0) continue;
      ++found;
      const dlib::full_object_detection shape =
          predictor(img, DlibBox(detected[match[i]], photo.width, false));
      std::vector<std::array<double, 2>> p;
      for (unsigned long k = 0; k < shape.num_parts(); ++k)
        p.push_back({static_cast<double>(shape.part(k).x()), static_cast<double>(shape.part(k).y())});
      errors.Add(p, faces[i].face.points);
      const double iod = InterOcular(faces[i].face.points);
      for (int32_t v = 0; moves && iod > 0 && v < 6; ++v) {
        const dlib::full_object_detection moved =
            predictor(img, DlibBox(MovedBox(detected[match[i]], v), photo.width, false));
        double sum = 0;
        for (unsigned long k = 0; k < moved.num_parts(); ++k)
          sum += std::hypot(moved.part(k).x() - p[k][0], moved.part(k).y() - p[k][1]);
        moveSum += sum / static_cast<double>(moved.num_parts()) / iod;
        ++moveFits;
      }
      if (fitted) {
        fprintf(fitted, "%s", faces[i].head.c_str());
        for (size_t k = 0; k < p.size(); ++k) fprintf(fitted, "%s%.0f %.0f", k ? " " : "", p[k][0], p[k][1]);
        fprintf(fitted, "\t");
        for (int32_t k = 0; k < 16; ++k) fprintf(fitted, "%s0 0", k ? " " : "");
        fprintf(fitted, "\n");
      }
    }
  }
  if (fitted) fclose(fitted);
  printf("split %s: %d teacher faces in %zu photos, %d found by the detector; dlib predictor of %zu points\n",
         split.c_str(), seen, photos.size(), found, layout.size());
  printf("mean error per group, %% of the inter-ocular distance; failures: mean error over %.0f%%\n",
         100 * ShapeErrors::kFailShare);
  printf("%-24s", "");
  for (int32_t g = 0; g < ShapeErrors::kGroups; ++g) printf(" %6s", ShapeErrors::GroupName(g));
  printf(" %6s %8s  faces\n%-24s", "all", "failed", "dlib shape predictor");
  for (int32_t g = 0; g < ShapeErrors::kGroups; ++g) printf(" %6.1f", 100 * errors.Group(g));
  printf(" %6.1f %7.1f%%  %d\n", 100 * errors.All(),
         errors.Faces() ? 100.0 * errors.Failed() / errors.Faces() : 0.0, errors.Faces());
  if (moves && moveFits > 0)
    printf("box variants: %d fits; mean point move over the eye distance %.4f\n", moveFits,
           moveSum / moveFits);
  return 0;
}

// The square a fitted outline places the cascade in (its centre, side `scale` times its rms radius),
// on the sheet, in dlib's inclusive form: as Lineth_RunTreeCascade places it.
dlib::rectangle FitSquare(const float sheet[95][2], double scale) {
  double cx = 0, cy = 0;
  for (int32_t i = 0; i < 95; ++i) cx += sheet[i][0], cy += sheet[i][1];
  cx /= 95, cy /= 95;
  double q = 0;
  for (int32_t i = 0; i < 95; ++i) q += std::pow(sheet[i][0] - cx, 2) + std::pow(sheet[i][1] - cy, 2);
  const double half = scale * std::sqrt(q / 95) / 2;
  return dlib::rectangle(std::lround(cx - half), std::lround(cy - half), std::lround(cx + half),
                         std::lround(cy + half));
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// train-sheets: the cascade trained on outlineeval --sheet-dump's sheets: each row's teacher points
// carried from the photo into the sheet, in the square its chain's fitted outline places.
int TrainSheets(const std::string& dir, const std::string& out, int32_t threads, int32_t trees, double scale,
                bool mirror, int32_t oversampling) {
  std::ifstream index(dir + "/index.tsv");
  if (!index) {
    fprintf(stderr, "%s/index.tsv cannot be read\n", dir.c_str());
    return 1;
  }
  dlib::array<dlib::array2d<unsigned char>> images;
  std::vector<std::vector<dlib::full_object_detection>> shapes;
  std::string line;
  while (std::getline(index, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    std::string cell;
    while (std::getline(ls, cell, '\t')) f.push_back(cell);
    if (f.size() != 10) continue;
    const std::vector<double> crop = Numbers(f[5]), rot = Numbers(f[6]), inv = Numbers(f[7]),
                              teacher = Numbers(f[8]), fit = Numbers(f[9]);
    if (crop.size() != 4 || rot.size() != 6 || inv.size() != 6 || teacher.size() != 190 || fit.size() != 190)
      continue;
    const Lineth_CropRecord c{static_cast<int32_t>(crop[0]), static_cast<int32_t>(crop[1]),
                              static_cast<int32_t>(crop[2]), static_cast<int32_t>(crop[3])};
    const Lineth_RotationRecord r{static_cast<int32_t>(rot[0]), static_cast<int32_t>(rot[1]),
                                  static_cast<int32_t>(rot[2]), static_cast<int32_t>(rot[3]),
                                  static_cast<int32_t>(rot[4]), static_cast<int32_t>(rot[5])};
    const double det = inv[0] * inv[4] - inv[1] * inv[3];
    if (det == 0) continue;
    float sheetFit[95][2], sheetTeacher[95][2];
    for (int32_t k = 0; k < 95; ++k) {
      Lineth_SourceToSheetPoint(static_cast<float>(fit[2 * k]), static_cast<float>(fit[2 * k + 1]), &r, &c,
                                &sheetFit[k][0], &sheetFit[k][1]);
      // The teacher's photo point in the sheet's source (the inverse of the source-to-photo map).
      const double x = teacher[2 * k] - inv[2], y = teacher[2 * k + 1] - inv[5];
      const double sx = (inv[4] * x - inv[1] * y) / det, sy = (inv[0] * y - inv[3] * x) / det;
      Lineth_SourceToSheetPoint(static_cast<float>(sx), static_cast<float>(sy), &r, &c, &sheetTeacher[k][0],
                                &sheetTeacher[k][1]);
    }
    dlib::array2d<unsigned char> img;
    {
      std::ifstream pgm(dir + "/" + f[0] + ".pgm", std::ios::binary);
      std::string magic;
      long w = 0, h = 0, most = 0;
      pgm >> magic >> w >> h >> most;
      pgm.get();
      if (magic != "P5" || w <= 0 || h <= 0 || most != 255) {
        fprintf(stderr, "%s/%s.pgm: not a sheet\n", dir.c_str(), f[0].c_str());
        return 1;
      }
      img.set_size(h, w);
      for (long y = 0; y < h; ++y) pgm.read(reinterpret_cast<char*>(&img[y][0]), w);
    }
    const long width = img.nc();
    for (const bool mirrored : {false, true}) {
      if (mirrored && !mirror) break;
      // Mirrored left to right: the sheet's columns reversed, each point to its partner's place.
      const std::array<int32_t, 95>& partner = MirrorPartner();
      float placed[95][2];
      std::vector<dlib::point> parts(95);
      for (int32_t k = 0; k < 95; ++k) {
        const int32_t to = mirrored ? partner[k] : k;
        const float fx = mirrored ? static_cast<float>(width - 1) - sheetFit[k][0] : sheetFit[k][0];
        const float tx = mirrored ? static_cast<float>(width - 1) - sheetTeacher[k][0] : sheetTeacher[k][0];
        placed[to][0] = fx, placed[to][1] = sheetFit[k][1];
        parts[to] = dlib::point(std::lround(tx), std::lround(sheetTeacher[k][1]));
      }
      // dlib's push_back swaps the image in, leaving the one given empty: the sheet goes in last.
      dlib::array2d<unsigned char> sheet(img.nr(), img.nc());
      for (long y = 0; y < img.nr(); ++y)
        for (long x = 0; x < width; ++x) sheet[y][mirrored ? width - 1 - x : x] = img[y][x];
      images.push_back(sheet);
      shapes.push_back({dlib::full_object_detection(FitSquare(placed, scale), parts)});
    }
  }
  printf("%zu sheets\n", images.size());
  if (images.size() == 0) return 1;
  dlib::shape_predictor_trainer trainer;
  trainer.set_num_threads(static_cast<unsigned long>(threads));
  if (trees > 0) trainer.set_num_trees_per_cascade_level(static_cast<unsigned long>(trees));
  trainer.set_oversampling_amount(static_cast<unsigned long>(oversampling));
  trainer.be_verbose();
  fflush(stdout);
  const dlib::shape_predictor predictor = trainer.train(images, shapes);
  dlib::serialize(out) << predictor << scale;
  return 0;
}

void Put32(FILE* f, uint32_t v) {
  fwrite(&v, 4, 1, f);
}
void Put16(FILE* f, uint32_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
  fwrite(b, 1, 2, f);
}
void PutF(FILE* f, float v) {
  fwrite(&v, 4, 1, f);
}

// export: a predictor of train-sheets in the engine's tree-cascade format (engine/outline/TreeCascade.h):
// its leaves as 8-bit coefficients of their own `directions` principal directions.
int Export(const std::string& model, const std::string& out, int32_t directions) {
  std::ifstream in(model, std::ios::binary);
  int version = 0;
  dlib::matrix<float, 0, 1> initial;
  std::vector<std::vector<dlib::impl::regression_tree>> forests;
  std::vector<std::vector<unsigned long>> anchors;
  std::vector<std::vector<dlib::vector<float, 2>>> deltas;
  double scale = 0;
  try {
    dlib::deserialize(version, in);
    dlib::deserialize(initial, in);
    dlib::deserialize(forests, in);
    dlib::deserialize(anchors, in);
    dlib::deserialize(deltas, in);
    dlib::deserialize(scale, in);
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", model.c_str(), e.what());
    return 1;
  }
  if (version != 1 || initial.size() != 190 || forests.empty() || forests[0].empty() || directions < 1 ||
      directions > 190) {
    fprintf(stderr, "%s: not a 95-point predictor of train-sheets\n", model.c_str());
    return 1;
  }
  const uint32_t trees = static_cast<uint32_t>(forests[0].size());
  const uint32_t leaves = static_cast<uint32_t>(forests[0][0].leaf_values.size());
  uint32_t depth = 0;
  while ((1u << depth) < leaves) ++depth;
  const uint32_t features = static_cast<uint32_t>(anchors[0].size());
  // The leaves' principal directions (about 0: a leaf is a step).
  dlib::matrix<double> scatter = dlib::zeros_matrix<double>(190, 190);
  size_t count = 0;
  for (const auto& level : forests)
    for (const auto& tree : level)
      for (const auto& leaf : tree.leaf_values) {
        const dlib::matrix<double, 0, 1> v = dlib::matrix_cast<double>(leaf);
        scatter += v * dlib::trans(v);
        ++count;
      }
  dlib::eigenvalue_decomposition<dlib::matrix<double>> eig(dlib::make_symmetric(scatter));
  const dlib::matrix<double> vectors = eig.get_pseudo_v();
  const dlib::matrix<double, 0, 1> values = eig.get_real_eigenvalues();
  std::vector<long> order(190);
  for (long k = 0; k < 190; ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](long a, long b) { return values(a) > values(b); });
  double kept = 0, all = 0;
  for (long k = 0; k < 190; ++k) all += values(order[k]), kept += k < directions ? values(order[k]) : 0;
  FILE* f = fopen(out.c_str(), "wb");
  if (!f) return 1;
  fwrite("LTC1", 1, 4, f);
  Put32(f, 95), Put32(f, static_cast<uint32_t>(forests.size())), Put32(f, trees), Put32(f, depth),
      Put32(f, features);
  Put32(f, static_cast<uint32_t>(directions));
  PutF(f, static_cast<float>(scale));
  for (long k = 0; k < 190; ++k) PutF(f, initial(k));
  for (int32_t d = 0; d < directions; ++d)
    for (long k = 0; k < 190; ++k) PutF(f, static_cast<float>(vectors(k, order[d])));
  for (size_t l = 0; l < forests.size(); ++l) {
    for (uint32_t i = 0; i < features; ++i) Put16(f, static_cast<uint32_t>(anchors[l][i]));
    for (uint32_t i = 0; i < features; ++i) PutF(f, deltas[l][i].x()), PutF(f, deltas[l][i].y());
    for (const auto& tree : forests[l]) {
      for (const auto& split : tree.splits)
        Put16(f, static_cast<uint32_t>(split.idx1)), Put16(f, static_cast<uint32_t>(split.idx2));
      for (const auto& split : tree.splits) PutF(f, split.thresh);
      std::vector<std::vector<double>> coefficients;
      double most = 0;
      for (const auto& leaf : tree.leaf_values) {
        std::vector<double> c(static_cast<size_t>(directions));
        for (int32_t d = 0; d < directions; ++d) {
          double dot = 0;
          for (long k = 0; k < 190; ++k) dot += vectors(k, order[d]) * leaf(k);
          c[static_cast<size_t>(d)] = dot;
          most = std::max(most, std::fabs(dot));
        }
        coefficients.push_back(c);
      }
      const float unit = most > 0 ? static_cast<float>(most / 127) : 1.0f;
      PutF(f, unit);
      for (const auto& c : coefficients)
        for (double v : c) {
          const int8_t q = static_cast<int8_t>(std::lround(std::clamp(v / unit, -127.0, 127.0)));
          fwrite(&q, 1, 1, f);
        }
    }
  }
  fclose(f);
  printf(
      "wrote %s: %zu levels, %u trees of depth %u, %u features, %d directions (%.4f of the leaves' spread, "
      "%zu "
      "leaves)\n",
      out.c_str(), forests.size(), trees, depth, features, directions, all > 0 ? kept / all : 0.0, count);
  return 0;
}

const toolcli::Tool kTool{
    "dlibshape",
    "Usage: dlibshape train POINTS.tsv CACHE OUT.dat [--points 95|68] [--threads N] [--no-mirror] [--trees "
    "N]\n"
    "       dlibshape eval POINTS.tsv CACHE MODEL.dat [--split S] [--fitted OUT.tsv] [--moves]\n"
    "       dlibshape train-sheets SHEETS-DIR OUT.dat [--trees N] [--threads N] [--mirror] [--oversampling "
    "N]\n"
    "       dlibshape export MODEL.dat OUT.bin [--directions K]",
    "Trains dlib's shape predictor on the outline teacher's points, or measures a trained one, as an\n"
    "independent reference of what the teacher's points can teach; trains and exports the outline's\n"
    "tree cascade on the engine's key sheets.",
    {{"--points", true},
     {"--threads", true},
     {"--trees", true},
     {"--directions", true},
     {"--no-mirror"},
     {"--mirror"},
     {"--oversampling", true},
     {"--split", true},
     {"--fitted", true},
     {"--moves"}}};

int Usage(const std::string& why) {
  return toolcli::UsageError(kTool, why);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 2) return Usage("expected train or eval");
  const std::string mode = argv[1];
  std::string split = "test", fitted;
  int32_t parts = 95, threads = 3, trees = 0, directions = 48, oversampling = 5;
  bool mirror = true, sheetMirror = false, moves = false;
  std::vector<std::string> args;
  for (int32_t i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--split" || a == "--fitted" || a == "--points" || a == "--threads" || a == "--trees" ||
         a == "--directions" || a == "--oversampling") &&
        i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--split") split = v;
      if (a == "--fitted") fitted = v;
      if (a == "--points") parts = atoi(v.c_str());
      if (a == "--threads") threads = atoi(v.c_str());
      if (a == "--trees") trees = atoi(v.c_str());
      if (a == "--directions") directions = atoi(v.c_str());
      if (a == "--oversampling") oversampling = atoi(v.c_str());
    } else if (a == "--no-mirror") {
      mirror = false;
    } else if (a == "--mirror") {
      sheetMirror = true;
    } else if (a == "--moves") {
      moves = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(a + " needs a value");
    } else {
      args.push_back(a);
    }
  }
  if ((mode == "train-sheets" || mode == "export") && args.size() == 2) args.push_back("");
  if (args.size() != 3 || threads < 1 || trees < 0 || oversampling < 1)
    return Usage("expected the point set, the cache and the model file");
  if (mode == "train") return Train(args[0], args[1], args[2], parts, threads, mirror, trees);
  if (mode == "eval") return Eval(args[0], args[1], args[2], split, fitted, moves);
  if (mode == "train-sheets")
    return TrainSheets(args[0], args[1], threads, trees, 3.61, sheetMirror, oversampling);
  if (mode == "export") return Export(args[0], args[1], directions);
  return Usage("unknown command " + mode + " (train or eval)");
}
