// Measures the outline fit against the outline teacher's points (tools/traindata/teacher/points.mjs)
// on one split of its point set:
//
//   outlineeval POINTS.tsv CACHE [--split test] [--model outline.dat] [--fitted OUT.tsv] [--limit N]
//
// The model file is the program folder's KarvexData/outline.dat unless --model names another.
//
// For every photo of the split the detector runs as the engine runs it; each teacher face takes the
// detected face that overlaps its box best (IoU >= 0.3, one to one), and faces the detector misses
// are counted, not measured. On each found face's key sheet it measures, against the teacher:
//   - the mean shape placed in the face box (no search): what the fit starts from without keys;
//   - the 16 key points of the locator alone;
//   - the start shape built from those keys;
//   - the whole chain (locator and five stages);
//   - the start shape and the five stages from the teacher's own key points (apart from the locator).
// Errors are point distances over the teacher's inter-ocular distance (between the middles of the eye
// corners 39/45 and 51/57), averaged per face over each group (face edge 0-18, brows 19-38, eyes
// 39-62, nose 63-74, lips 75-94; key points: edge K12-K14, brows K1 K2 K5 K6, eyes K0 K3 K4 K7, nose
// K15, lips K8-K11), then over the faces. A face fails when its mean error over all its points
// exceeds 10%. --fitted writes the whole chain's points in the point set's layout (for the contact
// sheet, tools/train/outlinesheet.py).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/SheetKeys.h"
#include "tools/detect/Photo.h"
#include "tools/outline/SheetTools.h"

namespace {

constexpr double kFailShare = 0.10;
constexpr double kMatchIoU = 0.3;

struct TeacherFace {
  std::string head;  // the point set's first six fields, tab-separated
  std::string path, split;
  double box[4];  // l t r b, right and bottom exclusive
  double points[95][2];
  double keys[16][2];
};

bool ParseLine(const std::string& line, TeacherFace* f) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  if (c.size() != 8) return false;
  f->head.clear();
  for (size_t i = 0; i < 6; ++i) f->head += c[i] + "\t";
  f->path = c[0];
  f->split = c[1];
  auto numbers = [](const std::string& text, double* out, size_t n) {
    std::istringstream in(text);
    for (size_t i = 0; i < n; ++i)
      if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    std::string rest;
    return !(in >> rest);
  };
  return numbers(c[4], f->box, 4) && numbers(c[6], &f->points[0][0], 190) &&
         numbers(c[7], &f->keys[0][0], 32);
}

double IoU(const double a[4], const FoundFace& f) {
  const double b[4] = {static_cast<double>(f.left), static_cast<double>(f.top), f.right + 1.0,
                       f.bottom + 1.0};
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]),
               h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0;
  const double u = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - w * h;
  return u > 0 ? w * h / u : 0;
}

struct Group {
  const char* name;
  std::vector<int32_t> points, keys;
};

std::vector<Group> Groups() {
  auto range = [](int32_t a, int32_t b) {
    std::vector<int32_t> v;
    for (int32_t i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  return {{"edge", range(0, 18), {12, 13, 14}},
          {"brows", range(19, 38), {1, 2, 5, 6}},
          {"eyes", range(39, 62), {0, 3, 4, 7}},
          {"nose", range(63, 74), {15}},
          {"lips", range(75, 94), {8, 9, 10, 11}}};
}

// Sums of per-face group errors of one measured row.
struct Tally {
  std::string name;
  bool keys = false;
  std::vector<double> sum = std::vector<double>(5, 0.0);
  double all = 0;
  int32_t faces = 0, failed = 0, errors = 0;

  void Add(const int32_t (*pts)[2], const TeacherFace& t, double iod) {
    const std::vector<Group> groups = Groups();
    double total = 0;
    int32_t count = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::vector<int32_t>& idx = keys ? groups[g].keys : groups[g].points;
      double s = 0;
      for (int32_t i : idx) {
        const double* want = keys ? t.keys[i] : t.points[i];
        s += std::hypot(pts[i][0] - want[0], pts[i][1] - want[1]) / iod;
      }
      sum[g] += s / idx.size();
      total += s;
      count += static_cast<int32_t>(idx.size());
    }
    all += total / count;
    failed += total / count > kFailShare;
    ++faces;
  }

  void Print() const {
    if (faces == 0) {
      printf("%-34s  no faces (%d errors)\n", name.c_str(), errors);
      return;
    }
    printf("%-34s", name.c_str());
    for (double s : sum) printf(" %6.1f", 100 * s / faces);
    printf(" %6.1f %7.1f%%  %d", 100 * all / faces, 100.0 * failed / faces, faces);
    if (errors) printf(" (%d not fitted)", errors);
    printf("\n");
  }
};

void Usage(const char* argv0) {
  fprintf(stderr,
          "usage: %s POINTS.tsv CACHE [--split S] [--model outline.dat] [--fitted OUT.tsv] [--limit N]\n",
          argv0);
  exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string split = "test", modelPath, fittedPath;
  int32_t limit = 1 << 30;
  std::vector<std::string> args;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--split" || a == "--model" || a == "--fitted" || a == "--limit") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--split") split = v;
      if (a == "--model") modelPath = v;
      if (a == "--fitted") fittedPath = v;
      if (a == "--limit") limit = atoi(v.c_str());
    } else if (!a.empty() && a[0] == '-') {
      Usage(argv[0]);
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2 || limit <= 0) Usage(argv[0]);

  std::ifstream in(args[0]);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::map<std::string, std::vector<TeacherFace>> photos;  // in path order
  std::string line;
  int32_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (!ParseLine(line, &f)) {
      fprintf(stderr, "%s:%d: malformed line\n", args[0].c_str(), lineNo);
      return 1;
    }
    if (f.split != split) continue;
    photos[f.path].push_back(f);
  }

  std::vector<uint8_t> model;
  if (!modelPath.empty()) {
    std::ifstream m(modelPath, std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(m), {});
    if (model.size() < LINETH_MODEL_FILE_BYTES) {
      fprintf(stderr, "%s: %zu bytes, an outline model file holds %u\n", modelPath.c_str(), model.size(),
              static_cast<unsigned>(LINETH_MODEL_FILE_BYTES));
      return 1;
    }
  } else {
    // The program folder's model file, which the build writes (trained stage 1, generator data else).
    std::string dir = argv[0];
    dir = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.rfind('/'));
    std::ifstream m(dir + "/KarvexData/outline.dat", std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(m), {});
    if (model.size() < LINETH_MODEL_FILE_BYTES) {
      fprintf(stderr, "%s/KarvexData/outline.dat is missing: give --model\n", dir.c_str());
      return 1;
    }
  }
  FILE* fitted = nullptr;
  if (!fittedPath.empty() && !(fitted = fopen(fittedPath.c_str(), "w"))) {
    fprintf(stderr, "cannot write %s\n", fittedPath.c_str());
    return 1;
  }
  if (fitted)
    fprintf(fitted, "# outline fitted by the engine on the teacher's %s faces (outlineeval)\n",
            split.c_str());

  Tally meanShape{"mean shape in the face box"}, locator{"key points of the locator", true},
      start{"start shape from the locator"}, chain{"locator + five stages"},
      teacherStart{"start shape from the teacher's keys"}, given{"five stages from the teacher's keys"};
  int32_t seen = 0, found = 0, photosRead = 0;
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  for (const auto& [path, teacher] : photos) {
    if (photosRead >= limit) break;
    ++photosRead;
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(args[1] + "/" + path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<FoundFace> faces;
    if (DetectInPhoto(photo, &faces) != 0) {
      fprintf(stderr, "%s: detection failed\n", path.c_str());
      return 1;
    }
    // One to one, best overlap first.
    std::vector<std::tuple<double, size_t, size_t>> cand;
    for (size_t i = 0; i < teacher.size(); ++i)
      for (size_t j = 0; j < faces.size(); ++j) {
        const double v = IoU(teacher[i].box, faces[j]);
        if (v >= kMatchIoU) cand.emplace_back(-v, i, j);
      }
    std::sort(cand.begin(), cand.end());
    std::vector<int32_t> match(teacher.size(), -1);
    std::vector<bool> used(faces.size(), false);
    for (const auto& [v, i, j] : cand)
      if (match[i] < 0 && !used[j]) match[i] = static_cast<int32_t>(j), used[j] = true;

    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    KVX_Image image{};
    image.format = KVX_FMT_YUYV;
    image.width = photo.width & ~1;
    image.height = photo.height;
    image.plane[0] = yuyv.data();
    image.pitch[0] = image.width * 2;
    for (size_t i = 0; i < teacher.size(); ++i) {
      ++seen;
      if (match[i] < 0) continue;
      ++found;
      const TeacherFace& t = teacher[i];
      const FoundFace& f = faces[match[i]];
      const double iod =
          std::hypot((t.points[51][0] + t.points[57][0] - t.points[39][0] - t.points[45][0]) / 2,
                     (t.points[51][1] + t.points[57][1] - t.points[39][1] - t.points[45][1]) / 2);
      if (!(iod > 1)) continue;
      Lineth_SheetImage sheet{0, sheetPixels.data(), 0, 0, 0};
      const Lineth_FaceBox box{f.left, f.top, f.right - f.left, f.bottom - f.top};
      Lineth_FaceBox inSheet;
      Lineth_RotationRecord rotation;
      Lineth_CropRecord crop;
      if (Lineth_MakeKeySheet(nullptr, &image, &sheet, RotationCode(f.degrees), &box, &inSheet, &rotation,
                              &crop) != 0) {
        ++chain.errors;
        continue;
      }
      auto toSource = [&](int32_t(*pts)[2], int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
          int32_t s[2];
          SheetToSource(pts[k], crop, rotation, s);
          pts[k][0] = s[0], pts[k][1] = s[1];
        }
      };
      int32_t pts[95][2];
      Lineth_PlaceMeanShape(&inSheet, pts, Lineth_MeanShapeX, Lineth_MeanShapeY);
      toSource(pts, 95);
      meanShape.Add(pts, t, iod);

      int32_t keys[16][2];
      if (Lineth_LocateSheetKeys(nullptr, &sheet, &inSheet, keys) == 0) {
        Lineth_StartShapeRecord work;
        Lineth_BuildStartShape(&work, &inSheet, keys);
        toSource(work.points, 95);
        start.Add(work.points, t, iod);
        toSource(keys, 16);
        locator.Add(keys, t, iod);
      } else {
        ++locator.errors, ++start.errors;
      }

      if (Lineth_FitOutline(nullptr, model.data(), model.size(), &sheet, &inSheet, &rotation, &crop, nullptr,
                            pts) == 0) {
        chain.Add(pts, t, iod);
        if (fitted) {
          fprintf(fitted, "%s", t.head.c_str());
          for (int32_t k = 0; k < 95; ++k) fprintf(fitted, "%s%d %d", k ? " " : "", pts[k][0], pts[k][1]);
          fprintf(fitted, "\t");
          for (int32_t k = 0; k < 16; ++k) fprintf(fitted, "%s0 0", k ? " " : "");
          fprintf(fitted, "\n");
        }
      } else {
        ++chain.errors;
      }

      // The teacher's outline on the sheet gives the keys the stages start from.
      int32_t onSheet[95][2];
      for (int32_t k = 0; k < 95; ++k) {
        const int32_t src[2] = {static_cast<int32_t>(std::lround(t.points[k][0])),
                                static_cast<int32_t>(std::lround(t.points[k][1]))};
        SourceToSheet(src, crop, rotation, onSheet[k]);
      }
      Lineth_SheetKeys teacherKeys;
      KeysFromOutline(onSheet, &teacherKeys);
      Lineth_StartShapeRecord work;
      Lineth_BuildStartShape(&work, &inSheet, teacherKeys.point);
      toSource(work.points, 95);
      teacherStart.Add(work.points, t, iod);
      if (Lineth_FitOutline(nullptr, model.data(), model.size(), &sheet, &inSheet, &rotation, &crop,
                            &teacherKeys, pts) == 0)
        given.Add(pts, t, iod);
      else
        ++given.errors;
    }
  }
  if (fitted) fclose(fitted);

  printf("split %s: %d teacher faces in %d photos, %d found by the detector (%.1f%%)\n", split.c_str(), seen,
         photosRead, found, seen ? 100.0 * found / seen : 0.0);
  printf("mean error per group, %% of the inter-ocular distance; failures: mean error over %.0f%%\n",
         100 * kFailShare);
  printf("%-34s %6s %6s %6s %6s %6s %6s %8s  %s\n", "", "edge", "brows", "eyes", "nose", "lips", "all",
         "failed", "faces");
  for (const Tally* t : {&meanShape, &locator, &start, &chain, &teacherStart, &given}) t->Print();
  return 0;
}
