// Trains the lip stage's plain-pass classifiers and its lip cascades (groups A, B, C of the three
// levels and 20 items, 5 + 15 + 30 learners each) with their thresholds, from the outline teacher's
// training faces, with PointTrainer's boosting on the engine's own features:
//
//   trainlips POINTS.tsv CACHE --learners data/outline/stage5-lip-learners.bin --scores data/outline/stage5-scores.bin
//             [--folder-cap 30] [--copies 2] [--negatives 8] [--keep 0.97] [--also-keep 0.9,0.99]
//             [--pool 400] [--threads 2] [--seed 1]
//
// The frames are the lip stage's own: each level image resampled through the similarity from the
// level mean (the cascades) or the plain pass's mean to the face's lip points, the teacher's points as
// they are in the first copy and moved by a small random similarity in the others. A cascade's
// positive window is the one the search turns into the teacher's point (corner + 8, item 13 corner +
// (8, 4)); groups B and C see the windows 8 pixels left and right of it, as the search runs them for
// the special items (12-14, 16-18; for the other items, which never run them, they copy group A's). Negatives: random windows of the search box at least 2 pixels away. Each cascade
// stage learns from the windows the earlier stages pass; its threshold keeps the --keep share of the
// training positives still passing (in the engine's units of 8192); --also-keep writes the same
// learners with the thresholds of other shares as <learners>.keep<share>, to choose among on the
// tuning split. The plain pass's positive is the
// window whose consensus entry (corner + (1, 2)) lands 5 pixels above and left of the point.
//
// Writes the learners' descriptors, bounds and the lip thresholds as the library's learner file
// (--learners; engine/outline/TrainedTables.h) and their score tables as the model file's section from the plain pass on (--scores). The mouth
// check is trained by tools/outline/trainmouth.
#include <stdio.h>
#include <stdlib.h>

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
#include "tools/outline/TeacherFaces.h"
#include "tools/outline/TeacherSheet.h"

namespace {

constexpr int32_t kCascadeW = 16, kPlainW = 12;
constexpr int32_t kCascades = LINETH_LIP_GROUPS * LINETH_LEVELS * LINETH_LIP_POINTS;
constexpr float kUnit = 8192.0f;

// The items whose search also runs groups B and C, 8 pixels left and right.
bool IsSpecial(int32_t item) {
  return item == 12 || item == 13 || item == 14 || item == 16 || item == 17 || item == 18;
}

}  // namespace

const toolcli::Tool kTool{
    "trainlips",
    "Usage: trainlips POINTS.tsv CACHE --learners OUT.bin --scores OUT.bin [--folder-cap N] [--copies N]\n"
    "                 [--negatives N] [--keep F] [--also-keep F,F] [--pool N] [--threads N] [--seed N]",
    "Trains the lip stage's plain-pass classifiers and lip cascades with their thresholds from the\n"
    "outline teacher's training faces and writes the engine's learner file of them and the score table.",
    {{"--learners", true},
     {"--scores", true},
     {"--folder-cap", true},
     {"--copies", true},
     {"--negatives", true},
     {"--keep", true},
     {"--also-keep", true},
     {"--pool", true},
     {"--threads", true},
     {"--seed", true}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string learnersPath, scoresPath;
  int32_t folderCap = 30, copies = 2, negatives = 8, threads = 2;
  double keep = 0.97;
  std::vector<double> alsoKeep;  // thresholds written for other shares too, to choose on the tuning split
  BoostOptions boost;
  std::vector<std::string> args;
  bool bad = false;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    auto num = [&]() { return more ? atoi(argv[++i]) : -1; };
    if (a == "--learners" && more)
      learnersPath = argv[++i];
    else if (a == "--scores" && more)
      scoresPath = argv[++i];
    else if (a == "--folder-cap")
      folderCap = num();
    else if (a == "--copies")
      copies = num();
    else if (a == "--negatives")
      negatives = num();
    else if (a == "--keep" && more)
      keep = atof(argv[++i]);
    else if (a == "--also-keep" && more) {
      std::stringstream list(argv[++i]);
      for (std::string v; std::getline(list, v, ',');) alsoKeep.push_back(atof(v.c_str()));
    } else if (a == "--pool")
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
  if (bad || args.size() != 2 || learnersPath.empty() || scoresPath.empty() || folderCap < 0 || copies < 1 ||
      negatives < 1 || boost.pool < 1 || threads < 1 || !(keep > 0 && keep <= 1)) {
    return toolcli::UsageError(kTool,
                               "expected the point set, the cache, --learners and --scores, and "
                               "positive counts");
  }

  std::vector<TeacherFace> faces;
  std::string error;
  if (!ReadTrainingFaces(args[0], folderCap, &faces, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // The lip stage's level means, from the built-in tables (their shape models are the trained ones).
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageModel* model =
      Lineth_LoadStageWith(5, nullptr, file.data(), file.size(), Lineth_BuiltinStageTables(5));
  if (!model) {
    fprintf(stderr, "cannot load the lip stage\n");
    return 1;
  }
  const Lineth_LipGroup& g = model->s5;

  // Samples: cascades by (group, level, item), then the plain pass by item.
  std::vector<std::vector<PointSample>> cascadeSamples(kCascades), plainSamples(LINETH_LIP_POINTS);
  auto slot = [](int32_t group, int32_t L, int32_t item) {
    return static_cast<size_t>((group * LINETH_LEVELS + L) * LINETH_LIP_POINTS + item);
  };
  std::mt19937 rng(boost.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int32_t used = 0;
  for (const TeacherFace& f : faces) {
    TeacherSheet ts;
    const int32_t made = MakeTeacherSheet(args[1], f, &ts, &error);
    if (made < 0) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (made == 0) continue;
    ++used;
    const Lineth_GrayImage* gray = ts.gray;
    const Lineth_FaceBox& inSheet = ts.inSheet;
    const std::vector<Lineth_Point2f>& truth = ts.truth;
    for (int32_t copy = 0; copy < copies; ++copy) {
      std::vector<Lineth_Point2f> moved = truth;
      if (copy > 0) {
        double cx = 0, cy = 0;
        for (int32_t i = 75; i < 95; ++i) cx += truth[i].x / 20, cy += truth[i].y / 20;
        const double sc = 1 + 0.05 * unit(rng), r = 0.07 * unit(rng);
        const double tx = 0.02 * inSheet.width * unit(rng), ty = 0.02 * inSheet.width * unit(rng);
        for (auto& p : moved) {
          const double x = p.x - cx, y = p.y - cy;
          p = {static_cast<float>(cx + tx + sc * (std::cos(r) * x - std::sin(r) * y)),
               static_cast<float>(cy + ty + sc * (std::sin(r) * x + std::cos(r) * y))};
        }
      }
      // The cascades: set A in model order.
      std::vector<Lineth_Point2f> a(LINETH_LIP_POINTS), b(LINETH_LIP_POINTS);
      for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) a[i] = moved[kLipModelOrder[i]], b[i] = moved[75 + i];
      Lineth_PointSet setA{LINETH_LIP_POINTS, a.data()}, setB{LINETH_LIP_POINTS, b.data()};
      for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
        const int32_t S = 200 >> L;
        LevelImages im(S);
        Lineth_Similarity T;
        Lineth_ToModelFrame(&setA, g.levelMean->sets[L], nullptr, nullptr, nullptr, &T);
        Lineth_MakeLevelImage(gray, &T, im.L, im.S, im.Q);
        auto inside = [&](int32_t x, int32_t y) {
          return x >= 0 && y >= 0 && x + kCascadeW <= S - 1 && y + kCascadeW <= S - 1;
        };
        for (int32_t item = 0; item < LINETH_LIP_POINTS; ++item) {
          const Lineth_Point2f p = SheetToFrame(T, truth[kLipModelOrder[item]]);
          const int32_t px = static_cast<int32_t>(std::lround(p.x - 8));
          const int32_t py = static_cast<int32_t>(std::lround(p.y - (item == 13 ? 4 : 8)));
          std::uniform_int_distribution<int32_t> off(-8, 8);
          std::vector<std::pair<int32_t, int32_t>> negs;
          for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
            const int32_t dx = off(rng), dy = off(rng);
            if (std::max(std::abs(dx), std::abs(dy)) < 2) continue;
            negs.push_back({px + dx, py + dy});
            ++k;
          }
          for (int32_t group = 0; group < LINETH_LIP_GROUPS; ++group) {
            const int32_t shift = group == 0 ? 0 : group == 1 ? -8 : 8;
            std::vector<PointSample>& out = cascadeSamples[slot(group, L, item)];
            if (!inside(px + shift, py)) continue;
            out.push_back(CutSample(im.S, im.Q, px + shift, py, kCascadeW, true));
            for (const auto& [nx, ny] : negs)
              if (inside(nx + shift, ny))
                out.push_back(CutSample(im.S, im.Q, nx + shift, ny, kCascadeW, false));
          }
        }
      }
      // The plain pass: set B in outline order, 200 x 200.
      {
        LevelImages im(200);
        Lineth_Similarity T;
        Lineth_ToModelFrame(&setB, g.plainMean->sets[0], nullptr, nullptr, nullptr, &T);
        Lineth_MakeLevelImage(gray, &T, im.L, im.S, im.Q);
        auto inside = [&](int32_t x, int32_t y) {
          return x >= 0 && y >= 0 && x + kPlainW <= 200 && y + kPlainW <= 200;
        };
        for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) {
          const Lineth_Point2f p = SheetToFrame(T, truth[75 + i]);
          const int32_t px = static_cast<int32_t>(std::lround(p.x - 6));
          const int32_t py = static_cast<int32_t>(std::lround(p.y - 7));
          if (!inside(px, py)) continue;
          std::vector<PointSample>& out = plainSamples[i];
          out.push_back(CutSample(im.S, im.Q, px, py, kPlainW, true));
          std::uniform_int_distribution<int32_t> off(-6, 6);
          for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
            const int32_t dx = off(rng), dy = off(rng);
            if (std::max(std::abs(dx), std::abs(dy)) < 2 || !inside(px + dx, py + dy)) continue;
            out.push_back(CutSample(im.S, im.Q, px + dx, py + dy, kPlainW, false));
            ++k;
          }
        }
      }
    }
  }
  Lineth_FreeStage(5, &model, nullptr);
  fprintf(stderr, "trainlips: %d training faces (of %zu), %d copies each\n", used, faces.size(), copies);

  // Jobs: the 20 plain classifiers, then the 180 cascades in file order.
  const int32_t jobs = LINETH_LIP_POINTS + kCascades;
  std::vector<std::vector<TrainedLearner>> trained(jobs);
  std::vector<float> thresholds(static_cast<size_t>(kCascades) * LINETH_CASCADE_STAGES);
  std::vector<std::vector<float>> alsoThresholds(alsoKeep.size(), thresholds);
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&]() {
    for (int32_t k; (k = next++) < jobs;) {
      BoostOptions o = boost;
      o.seed = boost.seed + static_cast<uint32_t>(k);
      if (k < LINETH_LIP_POINTS) {
        const std::vector<PointSample>& s = plainSamples[k];
        if (std::count_if(s.begin(), s.end(), [](const PointSample& x) { return x.positive; }) < 20) {
          fprintf(stderr, "trainlips: plain item %d has too few positives\n", k);
          failed = true;
          return;
        }
        trained[k] = TrainClassifier(s, kPlainW, o);
        continue;
      }
      const int32_t c = k - LINETH_LIP_POINTS;
      // The search runs groups B and C only for the special items; the others copy group A's cascade.
      const int32_t group = c / (LINETH_LEVELS * LINETH_LIP_POINTS), item = c % LINETH_LIP_POINTS;
      if (group != 0 && !IsSpecial(item)) continue;
      std::vector<PointSample> s = cascadeSamples[c];
      std::vector<int32_t> running(s.size(), 0);
      for (int32_t st = 0; st < LINETH_CASCADE_STAGES; ++st) {
        size_t np = 0;
        for (const PointSample& x : s) np += x.positive;
        if (np < 20 || np == s.size()) {
          fprintf(stderr, "trainlips: cascade %d stage %d: %zu positives of %zu windows\n", c, st, np,
                  s.size());
          failed = true;
          return;
        }
        o.learners = kLipCascadeLearners[st];
        const std::vector<TrainedLearner> l = TrainClassifier(s, kCascadeW, o);
        trained[k].insert(trained[k].end(), l.begin(), l.end());
        std::vector<int32_t> pos;
        for (size_t i = 0; i < s.size(); ++i) {
          running[i] += TrainerScore(l, s[i], kCascadeW);
          if (s[i].positive) pos.push_back(running[i]);
        }
        std::sort(pos.begin(), pos.end());
        auto quantile = [&](double share) {
          const size_t at = static_cast<size_t>(std::floor((1.0 - share) * static_cast<double>(pos.size())));
          return static_cast<float>(pos[std::min(at, pos.size() - 1)]) / kUnit;
        };
        const float t = quantile(keep);
        thresholds[static_cast<size_t>(c) * LINETH_CASCADE_STAGES + st] = t;
        for (size_t v = 0; v < alsoKeep.size(); ++v)
          alsoThresholds[v][static_cast<size_t>(c) * LINETH_CASCADE_STAGES + st] = quantile(alsoKeep[v]);
        // The next stage learns from the windows this one passes, as the search runs it.
        std::vector<PointSample> kept;
        std::vector<int32_t> keptRunning;
        size_t negKept = 0;
        for (size_t i = 0; i < s.size(); ++i)
          if (!(static_cast<float>(running[i]) < t * kUnit)) {
            kept.push_back(s[i]), keptRunning.push_back(running[i]);
            negKept += !s[i].positive;
          }
        if (st + 1 < LINETH_CASCADE_STAGES && negKept < 10) {
          // Too few negatives left to learn from: the later stages keep the full set.
          continue;
        }
        s.swap(kept), running.swap(keptRunning);
      }
      size_t np = 0, nn = 0;
      for (const PointSample& x : s) (x.positive ? np : nn)++;
      fprintf(stderr, "trainlips: cascade %3d: %zu of %zu windows pass (%zu negatives)\n", c, s.size(),
              cascadeSamples[c].size(), nn);
    }
  };
  std::vector<std::thread> pool;
  for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  if (failed) return 1;
  for (int32_t c = LINETH_LEVELS * LINETH_LIP_POINTS; c < kCascades; ++c) {
    if (IsSpecial(c % LINETH_LIP_POINTS)) continue;
    const int32_t a = c % (LINETH_LEVELS * LINETH_LIP_POINTS);
    trained[LINETH_LIP_POINTS + c] = trained[LINETH_LIP_POINTS + a];
    for (std::vector<float>* th : {&thresholds})
      for (int32_t st = 0; st < LINETH_CASCADE_STAGES; ++st)
        (*th)[static_cast<size_t>(c) * LINETH_CASCADE_STAGES + st] =
            (*th)[static_cast<size_t>(a) * LINETH_CASCADE_STAGES + st];
    for (std::vector<float>& th : alsoThresholds)
      for (int32_t st = 0; st < LINETH_CASCADE_STAGES; ++st)
        th[static_cast<size_t>(c) * LINETH_CASCADE_STAGES + st] =
            th[static_cast<size_t>(a) * LINETH_CASCADE_STAGES + st];
  }

  std::vector<const TrainedLearner*> learners;
  for (const auto& v : trained)
    for (const TrainedLearner& l : v) learners.push_back(&l);
  const std::string scores = LearnerScoreBytes(learners);
  if (scores.size() != LINETH_MODEL_FILE_BYTES - LINETH_OFFSET_PLAIN_PASS) {
    fprintf(stderr, "trainlips: %zu score bytes for a section of %u\n", scores.size(),
            LINETH_MODEL_FILE_BYTES - LINETH_OFFSET_PLAIN_PASS);
    return 1;
  }
  if (!WriteFileAtomically(scoresPath, scores)) return 1;
  // The learners with the thresholds in the library's learner file (engine/outline/TrainedTables.h).
  const std::string learnerBytes = LearnerFileBytes(learners, false);
  auto writeLearners = [&](const std::string& path, const std::vector<float>& th, double share) {
    std::string bytes = learnerBytes;
    for (float v : th) {
      const uint32_t u = std::bit_cast<uint32_t>(v);
      for (int32_t b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(u >> (8 * b)));
    }
    fprintf(stderr, "trainlips: %s: %d training faces, %d copies each, %d negatives a positive, keep %.3f\n",
            path.c_str(), used, copies, negatives, share);
    return WriteFileAtomically(path, bytes);
  };
  if (!writeLearners(learnersPath, thresholds, keep)) return 1;
  for (size_t v = 0; v < alsoKeep.size(); ++v) {
    char suffix[40];
    snprintf(suffix, sizeof suffix, ".keep%.3f", alsoKeep[v]);
    if (!writeLearners(learnersPath + suffix, alsoThresholds[v], alsoKeep[v])) return 1;
  }
  fprintf(stderr, "trainlips: %zu learners written to %s\n", learners.size(), learnersPath.c_str());
  return 0;
}
