// Trains stage 1's point classifiers (every enabled point of the three levels, 50 learners over 8 x 8
// windows) from the outline teacher's training faces:
//
//   trainpoints POINTS.tsv CACHE --source engine/outline/TrainedPoints.cpp --scores data/outline/stage1-scores.bin
//               [--folder-cap 30] [--copies 2] [--negatives 6] [--pool 400] [--threads 2] [--seed 1]
//
// Each training face (at most --folder-cap of a photo folder) gets a key sheet made from its teacher
// box, and for each level the level image the stage resamples: through the similarity from the level
// mean to the face's points, the teacher's points as they are for the first copy and moved by a
// small random similarity (scale 5%, turn 4 degrees, shift 3% of the box) for the others, so that the
// classifiers see frames as off as the fit's are. A point's positive window is the one whose
// top-left corner the search turns into the teacher's point (corner + 4); its negatives are random
// windows of its search range at least 2 pixels away. Writes the feature descriptors and bounds as
// the engine's built-in stage-1 learners (--source, a generated source) and the score tables as the
// stage-1 section of the outline model file (--scores, 473,600 bytes, which outlinemodel puts into
// outline.dat).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModelGen.h"
#include "tools/outline/PointTrainer.h"
#include "tools/outline/SheetTools.h"

namespace {

constexpr int32_t kWindow = 8;
constexpr int32_t kRange = 8;  // stage 1's R

struct Face {
  std::string path;
  double box[4];
  double points[95][2];
};

bool ParseFace(const std::string& line, Face* f, std::string* split) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  if (c.size() != 8) return false;
  f->path = c[0];
  *split = c[1];
  std::istringstream b(c[4]), p(c[6]);
  for (double& v : f->box)
    if (!(b >> v)) return false;
  for (auto& q : f->points)
    if (!(p >> q[0] >> q[1])) return false;
  return true;
}

int32_t HalfWidth(int32_t point) {
  if (point <= 18) return (kRange * 24) >> 5;
  if (point <= 38) return kRange >> 1;
  if (point <= 74) return 6;
  return kRange;
}

struct Images {
  std::vector<uint64_t> level, sum, squares;
  Lineth_GrayImage* L;
  Lineth_IntegralImage *S, *Q;
  explicit Images(int32_t size)
      : level(Lineth_GrayImageSize(size, size) / 8 + 1),
        sum(Lineth_IntegralImageSize(size + 1, size + 1) / 8 + 1),
        squares(sum.size()),
        L(Lineth_GrayImageInit(level.data(), size, size)),
        S(Lineth_IntegralImageInit(sum.data(), size + 1, size + 1)),
        Q(Lineth_IntegralImageInit(squares.data(), size + 1, size + 1)) {}
};

std::string FloatLiteral(float f) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s + "f";
}

}  // namespace

int main(int argc, char** argv) {
  std::string sourcePath, scoresPath;
  int32_t folderCap = 30, copies = 2, negatives = 6, threads = 2;
  BoostOptions boost;
  std::vector<std::string> args;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto num = [&]() { return i + 1 < argc ? atoi(argv[++i]) : -1; };
    if (a == "--source" && i + 1 < argc)
      sourcePath = argv[++i];
    else if (a == "--scores" && i + 1 < argc)
      scoresPath = argv[++i];
    else if (a == "--folder-cap")
      folderCap = num();
    else if (a == "--copies")
      copies = num();
    else if (a == "--negatives")
      negatives = num();
    else if (a == "--pool")
      boost.pool = num();
    else if (a == "--threads")
      threads = num();
    else if (a == "--seed")
      boost.seed = static_cast<uint32_t>(num());
    else if (!a.empty() && a[0] == '-')
      args.clear(), args.push_back(""), args.push_back(""), args.push_back("");
    else
      args.push_back(a);
  }
  if (args.size() != 2 || sourcePath.empty() || scoresPath.empty() || folderCap < 0 || copies < 1 ||
      negatives < 1 || boost.pool < 1 || threads < 1) {
    fprintf(stderr,
            "usage: %s POINTS.tsv CACHE --source OUT.cpp --scores OUT.bin [--folder-cap N] [--copies N]"
            " [--negatives N] [--pool N] [--threads N] [--seed N]\n",
            argv[0]);
    return 2;
  }

  // Training faces, at most folderCap of a folder, spread over it.
  std::ifstream in(args[0]);
  std::map<std::string, std::vector<Face>> byFolder;
  std::string line, split;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Face f;
    if (!ParseFace(line, &f, &split)) {
      fprintf(stderr, "%s: malformed line\n", args[0].c_str());
      return 1;
    }
    if (split != "train") continue;
    byFolder[f.path.substr(0, f.path.rfind('/') + 1)].push_back(f);
  }
  std::vector<Face> faces;
  for (auto& [folder, list] : byFolder) {
    const size_t n = list.size(), take = folderCap > 0 ? std::min<size_t>(n, folderCap) : n;
    for (size_t k = 0; k < take; ++k) faces.push_back(list[k * n / take]);
  }

  // The stage's level means and enable bytes, from the built-in tables.
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageModel* model = Lineth_LoadStage1(nullptr, file.data(), file.size());
  if (!model) {
    fprintf(stderr, "cannot load stage 1\n");
    return 1;
  }
  const Lineth_FitGroup<95>& g = model->s1;

  // Samples per level and point.
  std::vector<std::vector<PointSample>> samples(LINETH_LEVELS * 95);
  std::mt19937 rng(boost.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  int32_t used = 0;
  for (const Face& f : faces) {
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(args[1] + "/" + f.path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    KVX_Image image{};
    image.format = KVX_FMT_YUYV;
    image.width = photo.width & ~1;
    image.height = photo.height;
    image.plane[0] = yuyv.data();
    image.pitch[0] = image.width * 2;
    Lineth_SheetImage sheet{0, sheetPixels.data(), 0, 0, 0};
    const Lineth_FaceBox box{static_cast<int32_t>(f.box[0]), static_cast<int32_t>(f.box[1]),
                             static_cast<int32_t>(f.box[2] - f.box[0]),
                             static_cast<int32_t>(f.box[3] - f.box[1])};
    Lineth_FaceBox inSheet;
    Lineth_RotationRecord rotation;
    Lineth_CropRecord crop;
    if (Lineth_MakeKeySheet(nullptr, &image, &sheet, LINETH_TURN_NONE, &box, &inSheet, &rotation, &crop) != 0)
      continue;
    int32_t result;
    Lineth_GrayImage* gray = Lineth_MakeSheetGray(nullptr, &sheet, &result);
    if (!gray) continue;
    ++used;
    // The teacher's points on the (unturned) sheet.
    std::vector<Lineth_Point2f> truth(95);
    for (int32_t i = 0; i < 95; ++i)
      truth[i] = {static_cast<float>((f.points[i][0] - crop.x) * crop.sheetWidth / crop.size),
                  static_cast<float>((f.points[i][1] - crop.y) * crop.sheetWidth / crop.size)};
    Lineth_PointSet truthSet{95, truth.data()};
    for (int32_t copy = 0; copy < copies; ++copy) {
      // The frame's points: the truth, or the truth moved by a small similarity about its centre.
      std::vector<Lineth_Point2f> moved = truth;
      if (copy > 0) {
        double cx = 0, cy = 0;
        for (const auto& p : truth) cx += p.x / 95, cy += p.y / 95;
        const double s = 1 + 0.05 * unit(rng), r = 0.07 * unit(rng);
        const double tx = 0.03 * inSheet.width * unit(rng), ty = 0.03 * inSheet.width * unit(rng);
        for (auto& p : moved) {
          const double x = p.x - cx, y = p.y - cy;
          p = {static_cast<float>(cx + tx + s * (std::cos(r) * x - std::sin(r) * y)),
               static_cast<float>(cy + ty + s * (std::sin(r) * x + std::cos(r) * y))};
        }
      }
      Lineth_PointSet movedSet{95, moved.data()};
      for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
        const int32_t S = 200 >> L;
        Images im(S);
        Lineth_Similarity T;
        std::vector<Lineth_Point2f> frame(95);
        Lineth_ToModelFrame(&movedSet, g.levelMean->sets[L], nullptr, nullptr, nullptr, &T);
        Lineth_MakeLevelImage(gray, &T, im.L, im.S, im.Q);
        // The truth in this level's frame: T^-1 of the teacher's points.
        const float c2 = T.a * T.a + T.b * T.b, c = c2 == 0 ? 1.0f : 1.0f / c2;
        for (int32_t i = 0; i < 95; ++i) {
          const float u = (truthSet.points[i].x - T.tx) * c, v = (truthSet.points[i].y - T.ty) * c;
          frame[i] = {T.a * u + T.b * v, T.a * v - T.b * u};
        }
        for (int32_t i = 0; i < 95; ++i) {
          if (!g.params->enable1[L][i]) continue;
          const int32_t px = static_cast<int32_t>(std::lround(frame[i].x)) - kWindow / 2;
          const int32_t py = static_cast<int32_t>(std::lround(frame[i].y)) - kWindow / 2;
          auto inside = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x <= S - kWindow && y <= S - kWindow;
          };
          std::vector<PointSample>& out = samples[L * 95 + i];
          if (!inside(px, py)) continue;
          out.push_back(CutSample(im.S, im.Q, px, py, kWindow, true));
          const int32_t K = HalfWidth(i);
          std::uniform_int_distribution<int32_t> off(-K, K);
          for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
            const int32_t dx = off(rng), dy = off(rng);
            if (std::max(std::abs(dx), std::abs(dy)) < 2 || !inside(px + dx, py + dy)) continue;
            out.push_back(CutSample(im.S, im.Q, px + dx, py + dy, kWindow, false));
            ++k;
          }
        }
      }
    }
    MemFree(nullptr, gray);
  }
  fprintf(stderr, "trainpoints: %d training faces (of %zu), %d copies each\n", used, faces.size(), copies);

  // Classifiers in loading order: level 0, 1, 2, enabled points ascending.
  std::vector<int32_t> order;
  for (int32_t L = 0; L < LINETH_LEVELS; ++L)
    for (int32_t i = 0; i < 95; ++i)
      if (g.params->enable1[L][i]) order.push_back(L * 95 + i);
  std::vector<std::vector<TrainedLearner>> trained(order.size());
  std::atomic<size_t> next{0};
  auto work = [&]() {
    for (size_t k; (k = next++) < order.size();) {
      BoostOptions o = boost;
      o.seed = boost.seed + static_cast<uint32_t>(k);
      const std::vector<PointSample>& s = samples[order[k]];
      if (s.size() < 20) {
        fprintf(stderr, "trainpoints: level %d point %d has only %zu samples\n", order[k] / 95, order[k] % 95,
                s.size());
        exit(1);
      }
      trained[k] = TrainClassifier(s, kWindow, o);
      // How well the classifier tells its own training windows apart: positives above 0, negatives not.
      int32_t tp = 0, tn = 0, np = 0, nn = 0;
      for (const PointSample& x : s) {
        const int32_t score = TrainerScore(trained[k], x, kWindow);
        (x.positive ? np : nn)++;
        if (x.positive ? score > 0 : score <= 0) (x.positive ? tp : tn)++;
      }
      fprintf(stderr,
              "trainpoints: level %d point %2d: %zu windows, positives kept %.2f, negatives refused %.2f\n",
              order[k] / 95, order[k] % 95, s.size(), np ? 1.0 * tp / np : 0.0, nn ? 1.0 * tn / nn : 0.0);
    }
  };
  std::vector<std::thread> pool;
  for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  Lineth_FreeStage1(&model, nullptr);

  // The score tables: the stage-1 section of the model file.
  std::vector<uint8_t> scores;
  for (const auto& c : trained)
    for (const TrainedLearner& l : c)
      for (int16_t v : l.scores) {
        const uint16_t u = static_cast<uint16_t>(v);
        scores.push_back(static_cast<uint8_t>(u)), scores.push_back(static_cast<uint8_t>(u >> 8));
      }
  if (scores.size() != LINETH_OFFSET_STAGE3) {
    fprintf(stderr, "trainpoints: %zu score bytes, the stage-1 section holds %u\n", scores.size(),
            static_cast<unsigned>(LINETH_OFFSET_STAGE3));
    return 1;
  }
  {
    const std::string tmp = scoresPath + ".tmp";
    FILE* o = fopen(tmp.c_str(), "wb");
    if (!o || fwrite(scores.data(), 1, scores.size(), o) != scores.size() || fclose(o) != 0 ||
        rename(tmp.c_str(), scoresPath.c_str()) != 0) {
      fprintf(stderr, "cannot write %s\n", scoresPath.c_str());
      return 1;
    }
  }
  // The descriptors and bounds: the engine's built-in stage-1 learners.
  const size_t learners = order.size() * static_cast<size_t>(boost.learners);
  std::string src;
  src +=
      "// Stage 1's point classifiers trained from real faces by tools/outline/trainpoints; do not edit.\n";
  src +=
      "// Their score tables are the stage-1 section of the outline model file "
      "(data/outline/stage1-scores.bin).\n";
  src += "// " + std::to_string(used) + " training faces, " + std::to_string(copies) + " copies each, " +
         std::to_string(negatives) + " negatives a positive, " + std::to_string(boost.pool) +
         " candidate features a round.\n";
  src += "#include \"engine/outline/TrainedPoints.h\"\n\nnamespace {\n\n";
  src += "const uint8_t kStage1Descriptors[" + std::to_string(5 * learners) + "] = {\n";
  size_t col = 0;
  for (const auto& c : trained)
    for (const TrainedLearner& l : c)
      for (uint8_t b : {l.type, l.x, l.y, l.width, l.height}) {
        src += (col % 25 == 0 ? "    " : " ") + std::to_string(b) + ",";
        if (++col % 25 == 0) src += "\n";
      }
  if (col % 25) src += "\n";
  src += "};\n\nconst float kStage1Bounds[" + std::to_string(2 * learners) + "] = {\n";
  col = 0;
  for (const auto& c : trained)
    for (const TrainedLearner& l : c)
      for (float v : {l.lower, l.upper}) {
        src += (col % 10 == 0 ? "    " : " ") + FloatLiteral(v) + ",";
        if (++col % 10 == 0) src += "\n";
      }
  if (col % 10) src += "\n";
  src += "};\n\nconst Lineth_TrainedLearners kStage1{1, " + std::to_string(learners) +
         ", kStage1Descriptors, kStage1Bounds};\n\n}  // namespace\n\n";
  src += "const Lineth_TrainedLearners* Lineth_TrainedStageLearners(int32_t stage) {\n";
  src += "  return stage == 1 ? &kStage1 : nullptr;\n}\n";
  {
    const std::string tmp = sourcePath + ".tmp";
    FILE* o = fopen(tmp.c_str(), "w");
    if (!o || fwrite(src.data(), 1, src.size(), o) != src.size() || fclose(o) != 0 ||
        rename(tmp.c_str(), sourcePath.c_str()) != 0) {
      fprintf(stderr, "cannot write %s\n", sourcePath.c_str());
      return 1;
    }
  }
  fprintf(stderr, "trainpoints: %zu classifiers, %zu learners written to %s and %s\n", order.size(), learners,
          sourcePath.c_str(), scoresPath.c_str());
  return 0;
}
