/*
 * Trains a boosted classifier of box features and turns its learners into bytes. CutSample copies
 * a window out of a photo's integral images, and TrainClassifier measures every feature of
 * FeatureCandidates on such samples, sorts the values into bins and picks one learner per round.
 * LearnerBin and TrainerScore run finished learners through the same FeatureValue, Convert and
 * Bin, so a score here uses the bins the training saw. The last two functions flatten learners for
 * storage.
 */
#include "tools/outline/PointTrainer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/TrainedTables.h"
#include "tools/outline/TeacherFaces.h"

namespace {

// A block of (W + 1) x (H + 1) values as an integral image record (its rows point into the block).
struct BlockView {
  // image points into this vector, and the rows point into the caller's block, so the block must
  // outlive the view, and a copied view would still use the original's rows.
  std::vector<uint32_t*> rows;
  Lineth_IntegralImage image;
  BlockView(const std::vector<uint32_t>& block, int32_t W, int32_t H) : rows(H + 1) {
    for (int32_t r = 0; r <= H; ++r)
      rows[r] = const_cast<uint32_t*>(block.data()) + static_cast<size_t>(r) * (W + 1);
    image = {W + 1, H + 1, rows.data()};
  }
  explicit BlockView(const PointSample& s) : BlockView(s.sum, s.width, s.height) {}
};

// The loader's conversion of a bound pair (OutlineModel.cpp FillClassifier).
struct Bounds {
  // lower and upper are 16.16 fixed point; scale stretches the range between them to 2^31, so the
  // bin is the top five bits below the sign.
  int32_t lower, upper, scale;
};
Bounds Convert(float lower, float upper) {
  const float scale = 32768.0f / (upper - lower);
  return {static_cast<int32_t>(lower * 65536.0f), static_cast<int32_t>(upper * 65536.0f),
          static_cast<int32_t>(scale)};
}

// With bounds 0 and 1 the scale is 32768, and v = 32768 (0.5) gives 2^30 >> 26 = bin 16. Values
// outside the bounds fall into the end bins.
int32_t Bin(int32_t v, const Bounds& b) {
  if (v <= b.lower) return 0;
  if (v >= b.upper) return LINETH_BINS - 1;
  // The engine's 32-bit product; inside the bounds it stays below 2^31.
  return static_cast<int32_t>(static_cast<uint32_t>(v - b.lower) * static_cast<uint32_t>(b.scale)) >> 26;
}

// The result is 16.16 because norm already carries the factor 65536. The product is taken
// unsigned, so an overflow wraps instead of being undefined.
int32_t FeatureValue(const TrainedLearner& l, const Lineth_IntegralImage* block, int32_t norm) {
  Lineth_FeatureBox box;
  Lineth_FeatureShape(&box, l.type);
  box.x = l.x, box.y = l.y, box.width = l.width, box.height = l.height;
  return static_cast<int32_t>(static_cast<uint32_t>(Lineth_BoxFeature(block, &box, 0, 0)) *
                              static_cast<uint32_t>(norm));
}

}  // namespace

// H of 0 means a square window. The caller must keep x + W and y + H inside both tables, as
// nothing here checks them.
PointSample CutSample(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                      int32_t y, int32_t W, bool positive, int32_t H) {
  if (H == 0) H = W;
  PointSample s;
  s.positive = positive;
  s.width = W, s.height = H;
  s.sum.resize(static_cast<size_t>(W + 1) * (H + 1));
  s.squares.resize(s.sum.size());
  for (int32_t r = 0; r <= H; ++r)
    for (int32_t c = 0; c <= W; ++c) {
      // The corner values are copied without rebasing: a box sum is a difference of corners, so
      // what lies above and left of the window cancels out.
      s.sum[static_cast<size_t>(r) * (W + 1) + c] = sum->rows[y + r][x + c];
      s.squares[static_cast<size_t>(r) * (W + 1) + c] = squares->rows[y + r][x + c];
    }
  const BlockView a(s.sum, W, H), b(s.squares, W, H);
  s.norm = static_cast<int32_t>(Lineth_WindowNorm(&a.image, &b.image, 0, 0, W, H) * 65536.0f);
  return s;
}

int32_t LearnerBin(const TrainedLearner& l, const PointSample& s, int32_t) {
  const BlockView a(s);
  return Bin(FeatureValue(l, &a.image, s.norm), Convert(l.lower, l.upper));
}

int32_t TrainerScore(const std::vector<TrainedLearner>& learners, const PointSample& s, int32_t W) {
  int32_t score = 0;
  for (const TrainedLearner& l : learners) score += l.scores[LearnerBin(l, s, W)];
  return score;
}

// Sizes grow in steps of the feature's parts, so each part gets whole pixels. For W = H = 4, type
// 1 has 4 placements across and 10 down, 40 candidates. Positions and sizes are stored in bytes,
// which limits W and H to 255.
std::vector<TrainedLearner> FeatureCandidates(int32_t W, int32_t H) {
  if (H == 0) H = W;
  static constexpr int32_t kParts[5][2] = {{0, 0}, {2, 1}, {1, 2}, {3, 1}, {2, 2}};
  std::vector<TrainedLearner> out;
  for (int32_t type = 1; type <= 4; ++type)
    for (int32_t w = kParts[type][0]; w <= W; w += kParts[type][0])
      for (int32_t h = kParts[type][1]; h <= H; h += kParts[type][1])
        for (int32_t y = 0; y + h <= H; ++y)
          for (int32_t x = 0; x + w <= W; ++x) {
            TrainedLearner l{};
            l.type = static_cast<uint8_t>(type), l.x = static_cast<uint8_t>(x), l.y = static_cast<uint8_t>(y);
            l.width = static_cast<uint8_t>(w), l.height = static_cast<uint8_t>(h);
            out.push_back(l);
          }
  return out;
}

// Bounds and bins are computed once per candidate, since they don't depend on the sample weights;
// the rounds then only add up weights by bin.
std::vector<TrainedLearner> TrainClassifier(const std::vector<PointSample>& samples, int32_t W,
                                            const BoostOptions& o, int32_t H) {
  const size_t n = samples.size();
  std::vector<TrainedLearner> cand = FeatureCandidates(W, H);
  std::vector<BlockView> views;
  views.reserve(n);
  for (const PointSample& s : samples) views.emplace_back(s);
  // Bounds of each candidate: the 1st and 99th percentile of its values (16.16) over the samples.
  std::vector<std::vector<uint8_t>> bins(cand.size(), std::vector<uint8_t>(n));
  std::vector<int32_t> v(n);
  for (size_t f = 0; f < cand.size(); ++f) {
    for (size_t i = 0; i < n; ++i) v[i] = FeatureValue(cand[f], &views[i].image, samples[i].norm);
    std::vector<int32_t> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + n / 100, sorted.end());
    const int32_t low = sorted[n / 100];
    std::nth_element(sorted.begin(), sorted.begin() + (n - 1 - n / 100), sorted.end());
    float lo = static_cast<float>(low) / 65536.0f,
          hi = static_cast<float>(sorted[n - 1 - n / 100]) / 65536.0f;
    // A feature with the same value on nearly all samples would have no range, and Convert would
    // divide by zero.
    if (!(hi > lo)) hi = lo + 1.0f / 64;
    // Within 32000 either way, a bound times 65536 still fits in 32 bits.
    lo = std::clamp(lo, -32000.0f, 32000.0f), hi = std::clamp(hi, lo + 1.0f / 64, 32000.0f);
    cand[f].lower = lo, cand[f].upper = hi;
    const Bounds b = Convert(lo, hi);
    for (size_t i = 0; i < n; ++i) bins[f][i] = static_cast<uint8_t>(Bin(v[i], b));
  }
  size_t pos = 0;
  for (const PointSample& s : samples) pos += s.positive;
  std::vector<double> w(n);
  // Each class starts with half the total weight whatever its size: with 100 positives and 900
  // negatives, a positive weighs 0.005 and a negative about 0.00056.
  for (size_t i = 0; i < n; ++i)
    w[i] = samples[i].positive ? 0.5 / std::max<size_t>(pos, 1) : 0.5 / std::max<size_t>(n - pos, 1);
  std::mt19937 rng(o.seed);
  std::vector<TrainedLearner> out;
  std::vector<size_t> order(cand.size());
  std::iota(order.begin(), order.end(), 0);
  for (int32_t round = 0; round < o.learners; ++round) {
    // Each round tries a new random pool drawn from all candidates, so a feature can be chosen
    // more than once. The seed fixes the sequence of draws.
    std::shuffle(order.begin(), order.end(), rng);
    const size_t pool = std::min<size_t>(o.pool, order.size());
    double bestZ = 1e300;
    size_t best = order[0];
    double bestP[LINETH_BINS] = {}, bestN[LINETH_BINS] = {};
    for (size_t k = 0; k < pool; ++k) {
      const size_t f = order[k];
      double P[LINETH_BINS] = {}, N[LINETH_BINS] = {};
      const uint8_t* b = bins[f].data();
      for (size_t i = 0; i < n; ++i) (samples[i].positive ? P : N)[b[i]] += w[i];
      double Z = 0;
      // Z is 0 when no bin holds both classes and grows as they mix, so the smallest Z separates
      // best.
      for (int32_t j = 0; j < LINETH_BINS; ++j) Z += std::sqrt(P[j] * N[j]);
      if (Z < bestZ) {
        bestZ = Z, best = f;
        std::copy(P, P + LINETH_BINS, bestP);
        std::copy(N, N + LINETH_BINS, bestN);
      }
    }
    TrainedLearner l = cand[best];
    double h[LINETH_BINS];
    // Keeps the logarithm finite when a bin holds one class only, and gives an empty bin score 0.
    // With n = 1000, a bin holding all positives and no negatives gets 0.5 * ln(2001), about 3.8.
    const double eps = 1.0 / (4.0 * n);
    for (int32_t j = 0; j < LINETH_BINS; ++j) {
      const double raw = 0.5 * std::log((bestP[j] + eps) / (bestN[j] + eps));
      l.scores[j] = static_cast<int16_t>(std::clamp(std::lround(o.scoreScale * raw), -32000L, 32000L));
      h[j] = l.scores[j] / o.scoreScale;  // the weights follow the stored (rounded) table
    }
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      const double y = samples[i].positive ? 1.0 : -1.0;
      // A sample the table gets right loses weight and a wrong one gains it, so the next round
      // favours features that fix the mistakes.
      w[i] *= std::exp(-y * h[bins[best][i]]);
      total += w[i];
    }
    for (double& x : w) x /= total;
    out.push_back(l);
  }
  return out;
}

std::string LearnerScoreBytes(const std::vector<const TrainedLearner*>& learners) {
  std::string bytes;
  for (const TrainedLearner* l : learners)
    for (int16_t v : l->scores) {
      // Low byte first on any host: -2 becomes FE FF.
      const uint16_t u = static_cast<uint16_t>(v);
      bytes.push_back(static_cast<char>(u & 0xff));
      bytes.push_back(static_cast<char>(u >> 8));
    }
  return bytes;
}

std::string LearnerFileBytes(const std::vector<const TrainedLearner*>& learners, bool withScores) {
  std::vector<uint8_t> descriptors;
  std::vector<float> bounds;
  std::vector<int16_t> scores;
  for (const TrainedLearner* l : learners) {
    descriptors.insert(descriptors.end(), {l->type, l->x, l->y, l->width, l->height});
    bounds.insert(bounds.end(), {l->lower, l->upper});
    scores.insert(scores.end(), l->scores, l->scores + 32);
  }
  // t only points into the three local vectors, so the bytes must be built before they go out of
  // scope.
  const Lineth_TrainedLearners t{0, learners.size(), descriptors.data(), bounds.data(),
                                 withScores ? scores.data() : nullptr};
  return Lineth_LearnersFileBytes(t);
}
