// Trains the point classifiers of stages 1 to 4 (every enabled point of the three levels, 50 learners
// over the stage's windows: 8 x 8 in stage 1, 10 x 10 in the eye stages) from the outline teacher's
// training faces:
//
//   trainpoints POINTS.tsv CACHE --scores-dir data/outline
//               [--stages 1,2,3,4] [--folder-cap 30] [--copies 2] [--negatives 6] [--pool 400]
//               [--threads 2] [--seed 1]
//
// Each training face (at most --folder-cap of a photo folder) gets a key sheet made from its teacher
// box, and for each level the level image the stage resamples: through the similarity from the level
// mean to the face's points, the teacher's points as they are for the first copy and moved by a
// small random similarity (scale 5%, turn 4 degrees, shift 3% of the box) for the others, so that the
// classifiers see frames as off as the fit's are. A point's positive window is the one whose
// top-left corner the search turns into the teacher's point (stage 1: corner + 4; stage 2: corner +
// (5, 5.5); stages 3 and 4: corner + (6, 7), the consensus entry's offset plus 5); its negatives are random windows of its
// search range at least 2 pixels away. Writes the feature descriptors and bounds as the engine's
// built-in learners of the stages (<scores-dir>/stage<N>-learners.bin, with stage 2's score tables,
// which the library holds; engine/outline/TrainedTables.h) and the other stages' score tables as their
// sections of the outline model file (<scores-dir>/stage<N>-scores.bin, which outlinemodel puts into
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
#include "tools/common/ToolCli.h"
#include "tools/outline/PointTrainer.h"
#include "tools/outline/SheetTools.h"
#include "tools/outline/TeacherFaces.h"

namespace {

// What the trainer needs of a stage: its points, window, search half-width and where the search puts
// the point relative to the chosen window's top-left corner.
struct StageSpec {
  int32_t stage, points, first, window;
  float offsetX, offsetY;
  uint32_t fileOffset;
};
constexpr uint32_t kBuiltInScores = 0xFFFFFFFF;  // stage 2 keeps its score tables in the library
constexpr StageSpec kSpecs[] = {
    {1, 95, 0, 8, 4.0f, 4.0f, LINETH_OFFSET_STAGE1},
    {2, 24, 39, 10, 5.0f, 5.5f, kBuiltInScores},
    {3, 12, 39, 10, 6.0f, 7.0f, LINETH_OFFSET_STAGE3},
    {4, 12, 51, 10, 6.0f, 7.0f, LINETH_OFFSET_STAGE4},
};
constexpr int32_t kRange[5] = {0, 8, 10, 10, 10};  // R of the stages

int32_t HalfWidth(const StageSpec& st, int32_t point) {
  const int32_t R = kRange[st.stage];
  if (st.stage != 1) return R >> 1;
  if (point <= 18) return (R * 24) >> 5;
  if (point <= 38) return R >> 1;
  if (point <= 74) return 6;
  return R;
}

// The stage's level means and enable bytes in a loaded model.
const Lineth_PointSetArray* LevelMeans(const Lineth_StageModel* m, int32_t stage) {
  switch (stage) {
    case 1:
      return m->s1.levelMean;
    case 2:
      return m->s2.levelMean;
    case 3:
      return m->s3.levelMean;
    default:
      return m->s4.levelMean;
  }
}
const uint8_t* Enable(const Lineth_StageModel* m, int32_t stage, int32_t level) {
  switch (stage) {
    case 1:
      return m->s1.params->enable1[level];
    case 2:
      return m->s2.params->enable2[level];
    case 3:
      return m->s3.params->enable3[level];
    default:
      return m->s4.params->enable4[level];
  }
}

}  // namespace

const toolcli::Tool kTool{
    "trainpoints",
    "Usage: trainpoints POINTS.tsv CACHE --scores-dir DIR [--stages 1,2,3,4]\n"
    "                   [--folder-cap N] [--copies N] [--negatives N] [--pool N] [--threads N] [--seed N]",
    "Trains the point classifiers of outline stages 1 to 4 from the outline teacher's training faces\n"
    "and writes the engine's learner files of them and the stages' score tables into DIR.",
    {{"--scores-dir", true},
     {"--stages", true},
     {"--folder-cap", true},
     {"--copies", true},
     {"--negatives", true},
     {"--pool", true},
     {"--threads", true},
     {"--seed", true}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string scoresDir, stagesText = "1,2,3,4";
  int32_t folderCap = 30, copies = 2, negatives = 6, threads = 2;
  BoostOptions boost;
  std::vector<std::string> args;
  bool bad = false;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    auto num = [&]() { return more ? atoi(argv[++i]) : -1; };
    if (a == "--scores-dir" && more)
      scoresDir = argv[++i];
    else if (a == "--stages" && more)
      stagesText = argv[++i];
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
      bad = true;
    else
      args.push_back(a);
  }
  std::vector<StageSpec> specs;
  for (const StageSpec& st : kSpecs)
    if (stagesText.find(std::to_string(st.stage)) != std::string::npos) specs.push_back(st);
  if (bad || args.size() != 2 || scoresDir.empty() || specs.empty() || folderCap < 0 || copies < 1 ||
      negatives < 1 || boost.pool < 1 || threads < 1) {
    return toolcli::UsageError(kTool,
                               "expected the point set, the cache and --scores-dir, and "
                               "positive counts");
  }

  // Training faces, at most folderCap of a folder, spread over it.
  std::vector<TeacherFace> faces;
  std::string error;
  if (!ReadTrainingFaces(args[0], folderCap, &faces, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // The stages' level means and enable bytes, from the built-in tables.
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  std::vector<Lineth_StageModel*> models;
  for (const StageSpec& st : specs) {
    models.push_back(Lineth_LoadStageWith(st.stage, nullptr, file.data(), file.size(),
                                          Lineth_BuiltinStageTables(st.stage)));
    if (!models.back()) {
      fprintf(stderr, "cannot load stage %d\n", st.stage);
      return 1;
    }
  }

  // Samples per stage, level and point.
  std::vector<std::vector<PointSample>> samples(specs.size() * LINETH_LEVELS * 95);
  auto slot = [](size_t s, int32_t L, int32_t i) { return (s * LINETH_LEVELS + L) * 95 + i; };
  std::mt19937 rng(boost.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  int32_t used = 0;
  for (const TeacherFace& f : faces) {
    RgbPhoto photo;
    if (!LoadPhoto(args[1] + "/" + f.path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    KVX_Image image = YuyvImageOf(photo, yuyv);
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
    for (int32_t copy = 0; copy < copies; ++copy) {
      // The frame's points: the truth, or the truth moved by a small similarity about its centre.
      std::vector<Lineth_Point2f> moved = truth;
      if (copy > 0) {
        double cx = 0, cy = 0;
        for (const auto& p : truth) cx += p.x / 95, cy += p.y / 95;
        const double sc = 1 + 0.05 * unit(rng), r = 0.07 * unit(rng);
        const double tx = 0.03 * inSheet.width * unit(rng), ty = 0.03 * inSheet.width * unit(rng);
        for (auto& p : moved) {
          const double x = p.x - cx, y = p.y - cy;
          p = {static_cast<float>(cx + tx + sc * (std::cos(r) * x - std::sin(r) * y)),
               static_cast<float>(cy + ty + sc * (std::sin(r) * x + std::cos(r) * y))};
        }
      }
      for (size_t si = 0; si < specs.size(); ++si) {
        const StageSpec& st = specs[si];
        Lineth_PointSet movedSet{st.points, moved.data() + st.first};
        for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
          const int32_t S = 200 >> L, W = st.window;
          LevelImages im(S);
          Lineth_Similarity T;
          Lineth_ToModelFrame(&movedSet, LevelMeans(models[si], st.stage)->sets[L], nullptr, nullptr, nullptr,
                              &T);
          Lineth_MakeLevelImage(gray, &T, im.L, im.S, im.Q);
          const float c2 = T.a * T.a + T.b * T.b, c = c2 == 0 ? 1.0f : 1.0f / c2;
          const uint8_t* enable = Enable(models[si], st.stage, L);
          for (int32_t i = 0; i < st.points; ++i) {
            if (!enable[i]) continue;
            // The truth in this level's frame: T^-1 of the teacher's point.
            const Lineth_Point2f& q = truth[st.first + i];
            const float u = (q.x - T.tx) * c, v = (q.y - T.ty) * c;
            const float fx = T.a * u + T.b * v, fy = T.a * v - T.b * u;
            const int32_t px = static_cast<int32_t>(std::lround(fx - st.offsetX));
            const int32_t py = static_cast<int32_t>(std::lround(fy - st.offsetY));
            auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x <= S - W && y <= S - W; };
            if (!inside(px, py)) continue;
            std::vector<PointSample>& out = samples[slot(si, L, i)];
            out.push_back(CutSample(im.S, im.Q, px, py, W, true));
            const int32_t K = HalfWidth(st, st.first + i);
            std::uniform_int_distribution<int32_t> off(-K, K);
            for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
              const int32_t dx = off(rng), dy = off(rng);
              if (std::max(std::abs(dx), std::abs(dy)) < 2 || !inside(px + dx, py + dy)) continue;
              out.push_back(CutSample(im.S, im.Q, px + dx, py + dy, W, false));
              ++k;
            }
          }
        }
      }
    }
    MemFree(nullptr, gray);
  }
  fprintf(stderr, "trainpoints: %d training faces (of %zu), %d copies each\n", used, faces.size(), copies);

  // Classifiers in loading order per stage: level 0, 1, 2, enabled points ascending.
  struct Job {
    size_t stage;
    int32_t level, point;
  };
  std::vector<Job> jobs;
  for (size_t si = 0; si < specs.size(); ++si)
    for (int32_t L = 0; L < LINETH_LEVELS; ++L)
      for (int32_t i = 0; i < specs[si].points; ++i)
        if (Enable(models[si], specs[si].stage, L)[i]) jobs.push_back({si, L, i});
  std::vector<std::vector<TrainedLearner>> trained(jobs.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&]() {
    for (size_t k; (k = next++) < jobs.size();) {
      const Job& j = jobs[k];
      const StageSpec& st = specs[j.stage];
      BoostOptions o = boost;
      o.seed = boost.seed + static_cast<uint32_t>(k);
      const std::vector<PointSample>& s = samples[slot(j.stage, j.level, j.point)];
      size_t np = 0;
      for (const PointSample& x : s) np += x.positive;
      if (np < 20) {
        fprintf(stderr, "trainpoints: stage %d level %d point %d has only %zu positives\n", st.stage, j.level,
                st.first + j.point, np);
        failed = true;
        return;
      }
      trained[k] = TrainClassifier(s, st.window, o);
      // How well the classifier tells its own training windows apart: positives above 0, negatives not.
      int32_t tp = 0, tn = 0;
      for (const PointSample& x : s) {
        const int32_t score = TrainerScore(trained[k], x, st.window);
        if (x.positive ? score > 0 : score <= 0) (x.positive ? tp : tn)++;
      }
      fprintf(stderr,
              "trainpoints: stage %d level %d point %2d: %zu windows, positives kept %.2f, negatives refused "
              "%.2f\n",
              st.stage, j.level, st.first + j.point, s.size(), 1.0 * tp / np, 1.0 * tn / (s.size() - np));
    }
  };
  std::vector<std::thread> pool;
  for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  if (failed) return 1;
  for (size_t si = 0; si < specs.size(); ++si) Lineth_FreeStage(specs[si].stage, &models[si], nullptr);

  // Per stage: the score tables (its section of the model file) and the descriptors and bounds
  // (stage 2's with its score tables, which the library holds).
  for (size_t si = 0; si < specs.size(); ++si) {
    const StageSpec& st = specs[si];
    std::vector<const TrainedLearner*> learners;
    for (size_t k = 0; k < jobs.size(); ++k)
      if (jobs[k].stage == si)
        for (const TrainedLearner& l : trained[k]) learners.push_back(&l);
    const std::string stage = scoresDir + "/stage" + std::to_string(st.stage);
    if (st.fileOffset != kBuiltInScores) {
      const std::string scores = LearnerScoreBytes(learners);
      const uint32_t sectionEnd = st.stage == 1   ? LINETH_OFFSET_STAGE3
                                  : st.stage == 3 ? LINETH_OFFSET_STAGE4
                                                  : LINETH_OFFSET_MOUTH_CHECK;
      if (scores.size() != sectionEnd - st.fileOffset) {
        fprintf(stderr, "trainpoints: stage %d: %zu score bytes for a section of %u\n", st.stage,
                scores.size(), sectionEnd - st.fileOffset);
        return 1;
      }
      if (!WriteFileAtomically(stage + "-scores.bin", scores)) return 1;
    }
    if (!WriteFileAtomically(stage + "-learners.bin",
                             LearnerFileBytes(learners, st.fileOffset == kBuiltInScores)))
      return 1;
    fprintf(stderr, "trainpoints: stage %d: %zu learners\n", st.stage, learners.size());
  }
  fprintf(stderr, "trainpoints: learners written to %s\n", scoresDir.c_str());
  return 0;
}
