// Trains the lip stage's mouth check, six boosted stages of 5, 15, 30, 40, 60 and 70 learners over the
// 24 x 16 windows of its 40 x 40 image, with their thresholds, from the outline teacher's training
// faces, with PointTrainer's boosting on the engine's own features; or counts how often the built-in
// check finds the mouth where the lip stage runs it:
//
//   trainmouth POINTS.tsv CACHE --learners data/outline/stage5-mouth-learners.bin
//              --scores data/outline/stage5-mouth-scores.bin [--folder-cap 30] [--copies 4]
//              [--negatives 48] [--keep 0.99] [--also-keep 0.95,0.999] [--max-positives 2500]
//              [--max-negatives 6000] [--pool 300] [--seed 1]
//   trainmouth POINTS.tsv CACHE --fires SPLIT --model outline.dat
//
// The check asks whether a mouth lies where the current lip points put it: the level-0 image through
// the similarity from the level mean to the points, shrunk to 40 x 40, is scanned over the 24 x 16
// windows whose corner lies within 4 pixels of the one the points centre on the mouth. Frames here:
// the teacher's lip points moved by a small random similarity (the first copy unmoved), and moved far
// (the mouth shifted by 0.35 to 0.7 of its width, or scaled by 0.6 to 0.77 or 1.3 to 1.6). Positives:
// the windows within one pixel of the one centred on the teacher's mouth in the near frames;
// negatives: windows of the near frames at least 3 pixels from it and windows the scan runs in the
// far frames (also at least 3 pixels from it). Each stage learns from the windows the earlier stages
// pass (at most --max-positives and --max-negatives of them, drawn at random); its threshold keeps the
// --keep share of the training positives still passing (in the engine's units of 8192). --also-keep
// writes the same learners with the thresholds of other shares as <learners>.keep<share>, to choose
// among on the tuning split.
//
// --fires runs stages 1 to 4 on every face of the split (on the point set's face box), from the
// teacher's key points and from the locator's, and counts the faces on which the built-in check finds
// the mouth at the lip stage's entry, with the lips' mean error there (share of the teacher's
// inter-ocular distance) on the faces where it fires and where it does not; and how often it fires on
// the teacher's own lip points and on them moved off the mouth.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/SheetKeys.h"
#include "engine/outline/Shrink.h"
#include "tools/common/ToolCli.h"
#include "tools/outline/PointTrainer.h"
#include "tools/outline/SheetTools.h"
#include "tools/outline/TeacherSheet.h"

namespace {

constexpr int32_t kW = 24, kH = 16, kSmall = 40, kFactor = 5, kReach = 4;
constexpr float kUnit = 8192.0f;

// The check's small image of the frame from the level mean to the lip points a (model order), and the
// corner of the window the points centre on the mouth (before the scan's reach). T receives the frame.
struct SmallFrame {
  LevelImages level{200}, small{kSmall};
  Lineth_Similarity T{};
  float cx = 0, cy = 0;
  bool Make(const Lineth_LipGroup& g, const Lineth_GrayImage* gray, const std::vector<Lineth_Point2f>& a) {
    std::vector<Lineth_Point2f> in = a, out(LINETH_LIP_POINTS);
    Lineth_PointSet setA{LINETH_LIP_POINTS, in.data()}, frame{LINETH_LIP_POINTS, out.data()};
    Lineth_ToModelFrame(&setA, g.levelMean->sets[0], nullptr, nullptr, &frame, &T);
    Lineth_MakeLevelImage(gray, &T, level.L, level.S, level.Q);
    if (Lineth_ShrinkImage(nullptr, 200, 200, 200, kSmall, kSmall, kSmall, level.L->rows[0], small.L->rows[0],
                           1, LINETH_SHRINK_8BIT) != 0)
      return false;
    Lineth_IntegralImages(small.L, small.S, small.Q);
    Corner(out.data(), &cx, &cy);
    return true;
  }
  // The corner the check computes from frame points p (model order).
  static void Corner(const Lineth_Point2f* p, float* x, float* y) {
    const float f = static_cast<float>(kFactor);
    *x = ((p[0].x + p[6].x) * 0.5f) / f - 12.0f;
    *y = ((p[17].y + p[3].y) * 0.5f) / f - 8.0f;
  }
};

bool Inside(int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x + kW <= kSmall && y + kH <= kSmall;
}

// The lip points of the outline (sheet frame) in model order.
std::vector<Lineth_Point2f> ModelOrder(const std::vector<Lineth_Point2f>& outline) {
  std::vector<Lineth_Point2f> a(LINETH_LIP_POINTS);
  for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) a[i] = outline[kLipModelOrder[i]];
  return a;
}

// The points moved by scale s, turn r and shift (tx, ty) about their centre.
std::vector<Lineth_Point2f> Moved(const std::vector<Lineth_Point2f>& a, double s, double r, double tx,
                                  double ty) {
  double cx = 0, cy = 0;
  for (const auto& p : a)
    cx += p.x / static_cast<double>(a.size()), cy += p.y / static_cast<double>(a.size());
  std::vector<Lineth_Point2f> out = a;
  for (auto& p : out) {
    const double x = p.x - cx, y = p.y - cy;
    p = {static_cast<float>(cx + tx + s * (std::cos(r) * x - std::sin(r) * y)),
         static_cast<float>(cy + ty + s * (std::sin(r) * x + std::cos(r) * y))};
  }
  return out;
}

// The check as the lip stage runs it: some window of the scan passes all six stages.
bool CheckFires(const Lineth_LipGroup& g, const SmallFrame& f) {
  const int32_t x0 = Lineth_SaturateToInt(f.cx - kReach), x1 = Lineth_SaturateToInt(f.cx + kReach);
  const int32_t y0 = Lineth_SaturateToInt(f.cy - kReach), y1 = Lineth_SaturateToInt(f.cy + kReach);
  for (int32_t y = std::max(y0, 0); y <= std::min(y1, kSmall - kH); ++y)
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, kSmall - kW); ++x) {
      int32_t running = 0, k = 0;
      for (; k < g.mouthCheck->count; ++k) {
        running += Lineth_ClassifierScore(g.mouthCheck->stage[k], f.small.S, f.small.Q, x, y, kW, kH);
        if (static_cast<float>(running) < g.mouthThresholds[k] * kUnit) break;
      }
      if (k == g.mouthCheck->count) return true;
    }
  return false;
}

double InterOcular(const std::vector<Lineth_Point2f>& t) {
  const double lx = (t[39].x + t[45].x) / 2.0, ly = (t[39].y + t[45].y) / 2.0;
  const double rx = (t[51].x + t[57].x) / 2.0, ry = (t[51].y + t[57].y) / 2.0;
  return std::hypot(rx - lx, ry - ly);
}

int32_t Fires(const std::string& pointsPath, const std::string& cache, const std::string& split,
              const std::string& modelPath) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(modelPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (bytes.size() < LINETH_MODEL_FILE_BYTES) {
    fprintf(stderr, "%s: not an outline model file\n", modelPath.c_str());
    return 1;
  }
  std::ifstream in(pointsPath);
  if (!in) {
    fprintf(stderr, "%s: cannot be read\n", pointsPath.c_str());
    return 1;
  }
  struct Count {
    int32_t faces = 0, fired = 0, failed = 0;
    double errorFired = 0, errorNot = 0;
  } counts[2];  // from the teacher's keys, from the locator's
  int32_t teacherFaces = 0, onMouth = 0, offMouth = 0;
  std::string line, faceSplit, error;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (!ParseTeacherFace(line, &f, &faceSplit)) {
      fprintf(stderr, "%s: malformed line\n", pointsPath.c_str());
      return 1;
    }
    if (faceSplit != split) continue;
    TeacherSheet ts;
    const int32_t made = MakeTeacherSheet(cache, f, &ts, &error);
    if (made < 0) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (made == 0) continue;
    const double iod = InterOcular(ts.truth);
    // The check on the teacher's own lip points, and on them moved off the mouth by half its width
    // (left, right, up, down) or scaled by 0.7 and 1.45.
    {
      Lineth_StageModel* m =
          Lineth_LoadStageWith(5, nullptr, bytes.data(), bytes.size(), Lineth_BuiltinStageTables(5));
      if (!m) return 1;
      const std::vector<Lineth_Point2f> truth = ModelOrder(ts.truth);
      const double w = std::hypot(truth[6].x - truth[0].x, truth[6].y - truth[0].y) / 2;
      const double moves[7][3] = {{1, 0, 0}, {1, -w, 0},  {1, w, 0},   {1, 0, -w},
                                  {1, 0, w}, {0.7, 0, 0}, {1.45, 0, 0}};
      for (int32_t k = 0; k < 7; ++k) {
        SmallFrame frame;
        const bool fired =
            frame.Make(m->s5, ts.gray, Moved(truth, moves[k][0], 0, moves[k][1], moves[k][2])) &&
            CheckFires(m->s5, frame);
        (k == 0 ? onMouth : offMouth) += fired;
      }
      Lineth_FreeStage(5, &m, nullptr);
      ++teacherFaces;
    }
    for (int32_t source = 0; source < 2; ++source) {
      Count& c = counts[source];
      ++c.faces;
      Lineth_SheetKeys keys;
      if (source == 0) {
        int32_t pts[95][2];
        for (int32_t i = 0; i < 95; ++i)
          pts[i][0] = Lineth_RoundCoordinate(ts.truth[i].x),
          pts[i][1] = Lineth_RoundCoordinate(ts.truth[i].y);
        KeysFromOutline(pts, &keys);
      } else {
        keys.result = Lineth_LocateSheetKeys(nullptr, &ts.sheet, &ts.inSheet, keys.point);
      }
      int32_t work[95][2] = {};
      int32_t result = LINETH_OK;
      for (int32_t stage = 1; stage <= 4 && result == LINETH_OK; ++stage) {
        Lineth_StageModel* m = Lineth_LoadStageWith(stage, nullptr, bytes.data(), bytes.size(),
                                                    Lineth_BuiltinStageTables(stage));
        if (!m) {
          result = LINETH_ERR_NO_MEMORY;
          break;
        }
        result =
            stage == 1 ? Lineth_FitStage1(m, nullptr, &ts.sheet, &ts.inSheet, work, nullptr, 1,
                                          LINETH_MODE_SEARCH, &keys)
            : stage == 2
                ? Lineth_FitStage2(m, nullptr, &ts.sheet, &ts.inSheet, work, nullptr, 1, LINETH_MODE_SEARCH)
            : stage == 3
                ? Lineth_FitStage3(m, nullptr, &ts.sheet, &ts.inSheet, work, nullptr, 1, LINETH_MODE_SEARCH)
                : Lineth_FitStage4(m, nullptr, &ts.sheet, &ts.inSheet, work, nullptr, 1, LINETH_MODE_SEARCH);
        Lineth_FreeStage(stage, &m, nullptr);
      }
      if (result != LINETH_OK) {
        ++c.failed;
        continue;
      }
      std::vector<Lineth_Point2f> outline(95);
      for (int32_t i = 0; i < 95; ++i)
        outline[i] = {static_cast<float>(work[i][0]), static_cast<float>(work[i][1])};
      double lips = 0;
      for (int32_t i = 75; i < 95; ++i)
        lips += std::hypot(outline[i].x - ts.truth[i].x, outline[i].y - ts.truth[i].y) / iod / 20;
      Lineth_StageModel* m =
          Lineth_LoadStageWith(5, nullptr, bytes.data(), bytes.size(), Lineth_BuiltinStageTables(5));
      if (!m) {
        ++c.failed;
        continue;
      }
      SmallFrame frame;
      const bool fired = frame.Make(m->s5, ts.gray, ModelOrder(outline)) && CheckFires(m->s5, frame);
      Lineth_FreeStage(5, &m, nullptr);
      c.fired += fired;
      (fired ? c.errorFired : c.errorNot) += lips;
    }
  }
  printf(
      "%s split: the check fires on the teacher's lip points of %d of %d faces, and on %d of their %d "
      "moves off the mouth (half its width aside, scaled by 0.7 or 1.45)\n",
      split.c_str(), onMouth, teacherFaces, offMouth, 6 * teacherFaces);
  const char* names[2] = {"teacher's keys", "locator's keys"};
  for (int32_t s = 0; s < 2; ++s) {
    const Count& c = counts[s];
    const int32_t ran = c.faces - c.failed, not_ = ran - c.fired;
    printf(
        "%s split, from the %s: the check fires on %d of %d faces (%d not fitted); lips error at the "
        "lip stage's entry %.1f%% where it fires, %.1f%% where it does not\n",
        split.c_str(), names[s], c.fired, ran, c.failed, c.fired ? 100 * c.errorFired / c.fired : 0.0,
        not_ ? 100 * c.errorNot / not_ : 0.0);
  }
  return 0;
}

}  // namespace

const toolcli::Tool kTool{
    "trainmouth",
    "Usage: trainmouth POINTS.tsv CACHE --learners OUT.bin --scores OUT.bin [--folder-cap N] [--copies N]\n"
    "                  [--negatives N] [--keep F] [--also-keep F,F] [--max-positives N]\n"
    "                  [--max-negatives N] [--pool N] [--seed N]\n"
    "       trainmouth POINTS.tsv CACHE --fires SPLIT --model OUTLINE.dat",
    "Trains the lip stage's mouth check with its thresholds from the outline teacher's training faces,\n"
    "or (--fires) counts how often the built-in check finds the mouth on a split.",
    {{"--learners", true},
     {"--scores", true},
     {"--fires", true},
     {"--model", true},
     {"--folder-cap", true},
     {"--copies", true},
     {"--negatives", true},
     {"--max-positives", true},
     {"--max-negatives", true},
     {"--keep", true},
     {"--also-keep", true},
     {"--pool", true},
     {"--seed", true}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string learnersPath, scoresPath, firesSplit, modelPath;
  int32_t folderCap = 30, copies = 4, negatives = 48, maxPositives = 2500, maxNegatives = 6000;
  double keep = 0.99;
  std::vector<double> alsoKeep;
  BoostOptions boost;
  boost.pool = 300;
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
    else if (a == "--fires" && more)
      firesSplit = argv[++i];
    else if (a == "--model" && more)
      modelPath = argv[++i];
    else if (a == "--folder-cap")
      folderCap = num();
    else if (a == "--copies")
      copies = num();
    else if (a == "--negatives")
      negatives = num();
    else if (a == "--max-positives")
      maxPositives = num();
    else if (a == "--max-negatives")
      maxNegatives = num();
    else if (a == "--keep" && more)
      keep = atof(argv[++i]);
    else if (a == "--also-keep" && more) {
      std::stringstream list(argv[++i]);
      for (std::string v; std::getline(list, v, ',');) alsoKeep.push_back(atof(v.c_str()));
    } else if (a == "--pool")
      boost.pool = num();
    else if (a == "--seed")
      boost.seed = static_cast<uint32_t>(num());
    else if (!a.empty() && a[0] == '-')
      bad = true;
    else
      args.push_back(a);
  }
  const bool fires = !firesSplit.empty();
  if (bad || args.size() != 2 || (fires ? modelPath.empty() : learnersPath.empty() || scoresPath.empty()) ||
      folderCap < 0 || copies < 1 || negatives < 1 || maxPositives < 20 || maxNegatives < 20 ||
      boost.pool < 1 || !(keep > 0 && keep <= 1)) {
    return toolcli::UsageError(kTool,
                               "expected the point set, the cache and --learners with --scores (or "
                               "--fires with --model), and positive counts");
  }
  if (fires) return Fires(args[0], args[1], firesSplit, modelPath);

  std::vector<TeacherFace> faces;
  std::string error;
  if (!ReadTrainingFaces(args[0], folderCap, &faces, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The level mean from the built-in tables (its shape model is the trained one).
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageModel* model =
      Lineth_LoadStageWith(5, nullptr, file.data(), file.size(), Lineth_BuiltinStageTables(5));
  if (!model) {
    fprintf(stderr, "cannot load the lip stage\n");
    return 1;
  }

  std::vector<PointSample> samples;
  std::mt19937 rng(boost.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0);
  std::uniform_int_distribution<int32_t> off(-8, 8);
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
    const std::vector<Lineth_Point2f> truth = ModelOrder(ts.truth);
    const double mouthWidth = std::hypot(truth[6].x - truth[0].x, truth[6].y - truth[0].y);
    for (int32_t copy = 0; copy < copies; ++copy)
      for (int32_t far = 0; far < 2; ++far) {
        std::vector<Lineth_Point2f> a = truth;
        if (far == 0 && copy > 0) {
          a = Moved(truth, 1 + 0.05 * unit(rng), 0.07 * unit(rng), 0.03 * mouthWidth * unit(rng),
                    0.03 * mouthWidth * unit(rng));
        } else if (far == 1) {
          if (share(rng) < 0.5) {
            const double angle = 3.14159265358979 * unit(rng), m = (0.35 + 0.35 * share(rng)) * mouthWidth;
            a = Moved(truth, 1 + 0.05 * unit(rng), 0.07 * unit(rng), m * std::cos(angle),
                      m * std::sin(angle));
          } else {
            const double s = share(rng) < 0.5 ? 0.6 + 0.17 * share(rng) : 1.3 + 0.3 * share(rng);
            a = Moved(truth, s, 0.07 * unit(rng), 0.03 * mouthWidth * unit(rng),
                      0.03 * mouthWidth * unit(rng));
          }
        }
        SmallFrame frame;
        if (!frame.Make(model->s5, ts.gray, a)) continue;
        // The corner of the window centred on the teacher's mouth in this frame.
        std::vector<Lineth_Point2f> t(LINETH_LIP_POINTS);
        for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) t[i] = SheetToFrame(frame.T, truth[i]);
        float tx, ty;
        SmallFrame::Corner(t.data(), &tx, &ty);
        const int32_t px = static_cast<int32_t>(std::lround(tx)), py = static_cast<int32_t>(std::lround(ty));
        auto away = [&](int32_t x, int32_t y) { return std::max(std::abs(x - px), std::abs(y - py)) >= 3; };
        if (far == 0) {
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
              if (Inside(px + dx, py + dy))
                samples.push_back(CutSample(frame.small.S, frame.small.Q, px + dx, py + dy, kW, true, kH));
          for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
            const int32_t x = px + off(rng), y = py + off(rng);
            if (!away(x, y) || !Inside(x, y)) continue;
            samples.push_back(CutSample(frame.small.S, frame.small.Q, x, y, kW, false, kH));
            ++k;
          }
        } else {
          // Windows the scan runs in the far frame.
          const int32_t x0 = Lineth_SaturateToInt(frame.cx - kReach),
                        y0 = Lineth_SaturateToInt(frame.cy - kReach);
          std::uniform_int_distribution<int32_t> reach(0, 2 * kReach);
          for (int32_t k = 0, tries = 0; k < negatives && tries < 50 * negatives; ++tries) {
            const int32_t x = x0 + reach(rng), y = y0 + reach(rng);
            if (!away(x, y) || !Inside(x, y)) continue;
            samples.push_back(CutSample(frame.small.S, frame.small.Q, x, y, kW, false, kH));
            ++k;
          }
        }
      }
  }
  Lineth_FreeStage(5, &model, nullptr);
  size_t positives = 0;
  for (const PointSample& s : samples) positives += s.positive;
  fprintf(stderr, "trainmouth: %d training faces (of %zu), %zu positive and %zu negative windows\n", used,
          faces.size(), positives, samples.size() - positives);
  if (positives < 100 || samples.size() - positives < 100) {
    fprintf(stderr, "trainmouth: too few windows\n");
    return 1;
  }

  // The stages in order, each on the windows the earlier ones pass.
  std::vector<TrainedLearner> learners;
  std::vector<float> thresholds(LINETH_MOUTH_STAGES);
  std::vector<std::vector<float>> alsoThresholds(alsoKeep.size(), thresholds);
  std::vector<int32_t> running(samples.size(), 0);
  std::vector<size_t> passing(samples.size());
  std::iota(passing.begin(), passing.end(), 0);
  for (int32_t st = 0; st < LINETH_MOUTH_STAGES; ++st) {
    std::vector<size_t> pos, neg;
    for (size_t i : passing) (samples[i].positive ? pos : neg).push_back(i);
    if (pos.size() < 20 || neg.size() < 20) {
      fprintf(stderr, "trainmouth: stage %d: %zu positives and %zu negatives left\n", st, pos.size(),
              neg.size());
      return 1;
    }
    std::shuffle(pos.begin(), pos.end(), rng);
    std::shuffle(neg.begin(), neg.end(), rng);
    pos.resize(std::min<size_t>(pos.size(), maxPositives));
    neg.resize(std::min<size_t>(neg.size(), maxNegatives));
    std::vector<PointSample> set;
    for (size_t i : pos) set.push_back(samples[i]);
    for (size_t i : neg) set.push_back(samples[i]);
    BoostOptions o = boost;
    o.seed = boost.seed + static_cast<uint32_t>(st);
    o.learners = kMouthCheckLearners[st];
    const std::vector<TrainedLearner> l = TrainClassifier(set, kW, o, kH);
    learners.insert(learners.end(), l.begin(), l.end());
    std::vector<int32_t> scores;
    for (size_t i : passing) {
      running[i] += TrainerScore(l, samples[i], kW);
      if (samples[i].positive) scores.push_back(running[i]);
    }
    std::sort(scores.begin(), scores.end());
    auto quantile = [&](double s) {
      const size_t at = static_cast<size_t>(std::floor((1.0 - s) * static_cast<double>(scores.size())));
      return static_cast<float>(scores[std::min(at, scores.size() - 1)]) / kUnit;
    };
    thresholds[st] = quantile(keep);
    for (size_t v = 0; v < alsoKeep.size(); ++v) alsoThresholds[v][st] = quantile(alsoKeep[v]);
    std::vector<size_t> kept;
    size_t keptPos = 0;
    for (size_t i : passing)
      if (!(static_cast<float>(running[i]) < thresholds[st] * kUnit))
        kept.push_back(i), keptPos += samples[i].positive;
    fprintf(stderr,
            "trainmouth: stage %d (%d learners): %zu of %zu positives and %zu of %zu negatives pass\n", st,
            kMouthCheckLearners[st], keptPos, positives, kept.size() - keptPos, samples.size() - positives);
    passing.swap(kept);
  }

  std::vector<const TrainedLearner*> list;
  for (const TrainedLearner& l : learners) list.push_back(&l);
  const std::string scores = LearnerScoreBytes(list);
  if (scores.size() != LINETH_OFFSET_PLAIN_PASS - LINETH_OFFSET_MOUTH_CHECK) {
    fprintf(stderr, "trainmouth: %zu score bytes for a section of %u\n", scores.size(),
            LINETH_OFFSET_PLAIN_PASS - LINETH_OFFSET_MOUTH_CHECK);
    return 1;
  }
  if (!WriteFileAtomically(scoresPath, scores)) return 1;
  // The learners with the six thresholds in the library's learner file (engine/outline/TrainedTables.h).
  auto fileBytes = [&](const std::vector<float>& th, double s) {
    std::string bytes = LearnerFileBytes(list, false);
    for (float v : th) {
      const uint32_t u = std::bit_cast<uint32_t>(v);
      for (int32_t b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(u >> (8 * b)));
    }
    fprintf(stderr, "trainmouth: %d training faces, %d copies each, %d negatives a frame, keep %.3f\n", used,
            copies, negatives, s);
    return bytes;
  };
  if (!WriteFileAtomically(learnersPath, fileBytes(thresholds, keep))) return 1;
  for (size_t v = 0; v < alsoKeep.size(); ++v) {
    char suffix[40];
    snprintf(suffix, sizeof suffix, ".keep%.3f", alsoKeep[v]);
    if (!WriteFileAtomically(learnersPath + suffix, fileBytes(alsoThresholds[v], alsoKeep[v]))) return 1;
  }
  fprintf(stderr, "trainmouth: %zu learners written to %s\n", learners.size(), learnersPath.c_str());
  return 0;
}
