/*
 * Builds outline model data in memory and serves the library's stage tables. A seeded generator
 * appends score tables, learners and shape models to byte vectors as little-endian values, in the
 * section order that Lineth_ReadStageTables splits again. On first use Lineth_BuiltinStageTables
 * generates one blob per stage, writes the trained values over the generated ones in place and
 * keeps pointers into the finished blobs. The number of learners follows from the enable bytes and
 * the learner constants, so these must stay in step with the model file's offsets. The order of
 * the random draws is part of the output: one draw more or less changes the bytes that follow.
 */
#include "engine/outline/OutlineModelGen.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/StartShape.h"
#include "engine/outline/TrainedLips.h"
#include "engine/outline/TrainedPoints.h"
#include "engine/outline/TrainedShapes.h"
#include "engine/outline/TrainedTables.h"

namespace {

// xorshift64*: reproducible across platforms.
struct Random {
  uint64_t s;
  // An xorshift state of zero would stay zero for good; the + 1 gives seed 0 the state 1.
  explicit Random(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<uint32_t>((s * 2685821657736338717ull) >> 32);
  }
  int32_t Range(int32_t lo, int32_t hi) {
    // Both ends are included, so Range(1, 4) gives 1 to 4. hi must not be below lo: with hi = lo -
    // 1 the divisor would be 0.
    return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }
  double Unit() { return Next() / 4294967296.0; }
};

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  // Shifting instead of copying memory gives little-endian bytes on any host: 0x01020304 is stored
  // as 04 03 02 01.
  for (int32_t k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
}
void PutFloat(std::vector<uint8_t>& v, float f) {
  PutU32(v, std::bit_cast<uint32_t>(f));
}

// A score table that rises or falls over the bins, with some noise.
void PutScoreTable(std::vector<uint8_t>& v, Random& r) {
  // The amplitude is 60 to 300. Bin 0 gets -sign * amp and bin 31 sign * amp, because (b - 15.5) /
  // 15.5 runs from -1 to 1; with the noise a score stays within 320 either way and fits int16.
  const double sign = (r.Next() & 1) ? 1.0 : -1.0, amp = 60 + r.Range(0, 240);
  for (int32_t b = 0; b < LINETH_BINS; ++b) {
    const int32_t s = static_cast<int32_t>(sign * amp * (b - 15.5) / 15.5) + r.Range(-20, 20);
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(s));
    v.push_back(static_cast<uint8_t>(u));
    v.push_back(static_cast<uint8_t>(u >> 8));
  }
}

struct Window {
  int32_t w, h;
};

void PutLearner(std::vector<uint8_t>& desc, std::vector<uint8_t>& bounds, Random& r, Window win) {
  // Cells across and down for each feature type. Types start at 1, so row 0 is a filler that keeps
  // the divisions below away from 0.
  static constexpr int32_t kParts[5][2] = {{0, 0}, {2, 1}, {1, 2}, {3, 1}, {2, 2}};
  const int32_t type = r.Range(1, 4);
  const int32_t cw = kParts[type][0], rh = kParts[type][1];
  // The box is a whole number of cells on each axis and is then placed so that it ends inside the
  // window, because the loaders refuse a feature outside it. In an 8 x 8 window type 3 has three
  // cells across: w is 3 or 6, and for 6 x is 0 to 2.
  const int32_t w = cw * r.Range(1, win.w / cw), h = rh * r.Range(1, win.h / rh);
  const int32_t x = r.Range(0, win.w - w), y = r.Range(0, win.h - h);
  desc.insert(desc.end(), {static_cast<uint8_t>(type), static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                           static_cast<uint8_t>(w), static_cast<uint8_t>(h)});
  // Feature values are box sums times about 1/sigma: bounds of about half the box area.
  const float reach = 0.4f * static_cast<float>(w * h);
  // As w and h are at least 1, lower is strictly below upper, which the loaders demand: a 6 x 4
  // box gives about -9.6 and 9.6.
  PutFloat(bounds, -reach);
  PutFloat(bounds, reach);
}

// Mean positions of outline points in a 200-pixel frame, the chosen points scaled to `span` pixels
// wide around the frame's centre.
std::vector<Lineth_Point2f> FrameMean(const std::vector<int32_t>& outlinePoints, float span) {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (int32_t p : outlinePoints) {
    x0 = std::min(x0, Lineth_MeanShapeX[p]), x1 = std::max(x1, Lineth_MeanShapeX[p]);
    y0 = std::min(y0, Lineth_MeanShapeY[p]), y1 = std::max(y1, Lineth_MeanShapeY[p]);
  }
  // The larger of the two extents becomes span and the other keeps its proportion: with span 150
  // the longer side runs from 25 to 175. At least two points must lie apart, or the divisor is 0.
  const float s = span / std::max(x1 - x0, y1 - y0);
  std::vector<Lineth_Point2f> out;
  for (int32_t p : outlinePoints)
    out.push_back(
        {100 + (Lineth_MeanShapeX[p] - (x0 + x1) / 2) * s, 100 + (Lineth_MeanShapeY[p] - (y0 + y1) / 2) * s});
  return out;
}

// {byte 2n, byte m, mean, eigenvalues, 2n rows of m}: orthonormal modes (Gram-Schmidt over random
// vectors) with eigenvalues falling with the mode index.
void PutShape(std::vector<uint8_t>& v, Random& r, const std::vector<Lineth_Point2f>& mean, int32_t m,
              float span) {
  // 2n has to fit a byte, so a shape can have at most 127 points; stage 1's 95 are stored as 190.
  // A model takes 2 + 4 * (2n + m + 2n * m) bytes, which is 1,598 for 12 points and 15 modes.
  const int32_t n = static_cast<int32_t>(mean.size()), d = 2 * n;
  v.push_back(static_cast<uint8_t>(2 * n));
  v.push_back(static_cast<uint8_t>(m));
  // The mean is stored as interleaved x, y pairs, unlike the mode rows below, which hold the x
  // components of all points first.
  for (const auto& p : mean) PutFloat(v, p.x), PutFloat(v, p.y);
  for (int32_t i = 0; i < m; ++i) {
    // The eigenvalue is the square of sd: span 150 gives 56.25 for mode 0 (sd 7.5) and 14.0625 for
    // mode 3 (sd 3.75).
    const double sd = 0.05 * span / std::sqrt(1.0 + i);
    PutFloat(v, static_cast<float>(sd * sd));
  }
  std::vector<double> modes(static_cast<size_t>(d) * m);  // column i = mode i
  for (int32_t i = 0; i < m; ++i) {
    // m must not exceed d, since d dimensions hold no more than d orthogonal vectors; a further
    // one would be left with rounding noise to normalise.
    std::vector<double> c(d);
    for (auto& e : c) e = r.Unit() - 0.5;
    // The second pass takes out the small parts of earlier modes that rounding leaves after the
    // first, which keeps the modes orthogonal to working precision.
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t k = 0; k < i; ++k) {
        double dot = 0;
        for (int32_t j = 0; j < d; ++j) dot += c[j] * modes[static_cast<size_t>(j) * m + k];
        for (int32_t j = 0; j < d; ++j) c[j] -= dot * modes[static_cast<size_t>(j) * m + k];
      }
    double norm = 0;
    for (double e : c) norm += e * e;
    norm = std::sqrt(norm);
    for (int32_t j = 0; j < d; ++j) modes[static_cast<size_t>(j) * m + i] = c[j] / norm;
  }
  // Rows 0..n-1 are the x components, n..2n-1 the y components.
  for (int32_t row = 0; row < d; ++row)
    for (int32_t i = 0; i < m; ++i) PutFloat(v, static_cast<float>(modes[static_cast<size_t>(row) * m + i]));
}

std::vector<int32_t> Range(int32_t first, int32_t count) {
  std::vector<int32_t> v(count);
  for (int32_t i = 0; i < count; ++i) v[i] = first + i;
  return v;
}

}  // namespace

// The number of ones sets how many learners a stage has, 50 for each. Stage 1 has 95 + 39 + 14 =
// 148 ones, so 7,400 score tables of 64 bytes, exactly the 473,600 bytes before
// LINETH_OFFSET_STAGE3. A change to these lists has to go together with the file offsets and the
// trained learners. stage must be 1 to 5.
std::vector<uint8_t> Lineth_StageEnableBytes(int32_t stage) {
  if (stage == 5) return std::vector<uint8_t>(LINETH_LEVELS * LINETH_LIP_POINTS, 1);
  const int32_t n = kStagePoints[stage], first = kStageFirstPoint[stage];
  std::vector<uint8_t> e(static_cast<size_t>(LINETH_LEVELS) * n, 0);
  // Takes outline point numbers and stores by the stage's own index: in stage 4 point 54 on level
  // 2 is byte 2 * 12 + 3 = 27.
  auto on = [&](int32_t level, int32_t point) { e[static_cast<size_t>(level) * n + (point - first)] = 1; };
  // Level 0, the 200-pixel image, uses all points of the stage; the smaller levels below use
  // fewer.
  for (int32_t p = first; p < first + n; ++p) on(0, p);
  switch (stage) {
    case 1:
      for (int32_t p = 1; p <= 61; p += 2) on(1, p);
      for (int32_t p : {66, 68, 69, 71, 75, 78, 81, 84}) on(1, p);
      for (int32_t p : {39, 42, 45, 48, 51, 54, 57, 60, 66, 71, 75, 78, 81, 84}) on(2, p);
      break;
    case 2:
      for (int32_t p = 40; p <= 62; p += 2) on(1, p);
      for (int32_t p : {39, 42, 45, 48, 51, 54, 57, 60}) on(2, p);
      break;
    case 3:
      for (int32_t p : {40, 42, 44, 46, 48, 50}) on(1, p);
      for (int32_t p : {39, 42, 45, 48}) on(2, p);
      break;
    // Stage 4, as stage 5 has returned above. On both smaller levels the points of stages 3 and 4
    // together are those of stage 2.
    default:
      for (int32_t p : {52, 54, 56, 58, 60, 62}) on(1, p);
      for (int32_t p : {51, 54, 57, 60}) on(2, p);
      break;
  }
  return e;
}

std::vector<uint8_t> Lineth_GenerateModelFile(uint32_t seed) {
  Random r(seed);
  std::vector<uint8_t> file;
  file.reserve(LINETH_MODEL_FILE_BYTES);
  // 19,820 tables of 64 bytes fill the 1,268,480 bytes reserved above.
  for (uint32_t t = 0; t < LINETH_MODEL_TABLES; ++t) PutScoreTable(file, r);
  return file;
}

std::vector<uint8_t> Lineth_GenerateStageTables(int32_t stage, uint32_t seed) {
  // Mixing the stage into the seed gives the stages different sequences: seed 1 becomes 32 for
  // stage 1 and 36 for stage 5.
  Random r(seed * 31u + static_cast<uint32_t>(stage));
  std::vector<uint8_t> blob = Lineth_StageEnableBytes(stage);
  // Learners are drawn one at a time but stored section by section, so their parts are collected
  // apart and appended afterwards.
  std::vector<uint8_t> desc, bounds, scores;
  if (stage <= 4) {
    // Has to be counted while the blob holds nothing but enable bytes; a descriptor byte of 1
    // would be counted too.
    const int32_t enabled = static_cast<int32_t>(std::count(blob.begin(), blob.end(), 1));
    const Window win = stage == 1 ? Window{8, 8} : Window{10, 10};
    for (int32_t k = 0; k < enabled * kStageLearners; ++k) {
      PutLearner(desc, bounds, r, win);
      if (stage == 2) PutScoreTable(scores, r);
    }
  } else {
    // The layout fixes the order mouth check, plain pass, cascades: 220 + 1,000 + 9,000 = 10,220
    // learners. OverlayTrainedLips relies on the mouth check's 220 being first.
    for (int32_t n : kMouthCheckLearners)
      for (int32_t k = 0; k < n; ++k) PutLearner(desc, bounds, r, {24, 16});
    for (int32_t k = 0; k < LINETH_LIP_POINTS * kStageLearners; ++k) PutLearner(desc, bounds, r, {12, 12});
    for (int32_t c = 0; c < LINETH_LIP_GROUPS * LINETH_LEVELS * LINETH_LIP_POINTS; ++c)
      for (int32_t n : kLipCascadeLearners)
        for (int32_t k = 0; k < n; ++k) PutLearner(desc, bounds, r, {16, 16});
  }
  blob.insert(blob.end(), desc.begin(), desc.end());
  blob.insert(blob.end(), bounds.begin(), bounds.end());
  blob.insert(blob.end(), scores.begin(), scores.end());
  switch (stage) {
    case 1:
      PutShape(blob, r, FrameMean(Range(0, 95), 150), 30, 150);
      break;
    case 2:
      // Stage 2 holds three models: all its 24 points, then points 39 to 50 and 51 to 62 by
      // themselves.
      PutShape(blob, r, FrameMean(Range(39, 24), 150), 27, 150);
      PutShape(blob, r, FrameMean(Range(39, 12), 120), 16, 120);
      PutShape(blob, r, FrameMean(Range(51, 12), 120), 16, 120);
      break;
    case 3:
      PutShape(blob, r, FrameMean(Range(39, 12), 120), 15, 120);
      break;
    case 4:
      PutShape(blob, r, FrameMean(Range(51, 12), 120), 15, 120);
      break;
    default: {
      const std::vector<int32_t> order(kLipModelOrder, kLipModelOrder + LINETH_LIP_POINTS);
      // The points come back in the order asked for, so m0[i] is item i of the model order and the
      // subsets below can index it directly.
      const std::vector<Lineth_Point2f> m0 = FrameMean(order, 120);
      PutShape(blob, r, m0, 20, 120);
      PutShape(blob, r, std::vector<Lineth_Point2f>(m0.begin(), m0.begin() + 12), 12, 120);
      // The closed-mouth lower lip {A11, 12-14 mixed with 18-16, A7, A6, A15..A19, A0} and the open one.
      auto mix = [&](int32_t a, int32_t b) {
        return Lineth_Point2f{0.7f * m0[a].x + 0.3f * m0[b].x, 0.7f * m0[a].y + 0.3f * m0[b].y};
      };
      std::vector<Lineth_Point2f> closed = {m0[11], mix(12, 18), mix(13, 17), mix(14, 16), m0[7],  m0[6],
                                            m0[15], m0[16],      m0[17],      m0[18],      m0[19], m0[0]};
      PutShape(blob, r, closed, 13, 120);
      std::vector<Lineth_Point2f> open = {mix(12, 18), mix(13, 17), mix(14, 16), m0[15],
                                          m0[16],      m0[17],      m0[18],      m0[19]};
      PutShape(blob, r, open, 9, 120);
      // The same 20 points as the first lip model, but in outline order 75 to 94 and with 17 modes
      // instead of 20.
      PutShape(blob, r, FrameMean(Range(75, 20), 120), 17, 120);
      // 3 cascades * 3 levels * 20 items * 3 classifiers make 540 thresholds, which start out with
      // one common value.
      for (int32_t k = 0; k < LINETH_LIP_GROUPS * LINETH_LEVELS * LINETH_LIP_POINTS * LINETH_CASCADE_STAGES;
           ++k)
        PutFloat(blob, -0.02f);
      for (float t : {-2.518971f, -1.650681f, -1.041647f, -0.667828f, 0.365592f, 0.993978f})
        PutFloat(blob, t);
      break;
    }
  }
  return blob;
}

namespace {

// Replaces the generator's shape models in a stage's blob by the trained ones (TrainedShapes.h): false
// when a slot has none of its dimensions.
bool OverlayTrainedShapes(int32_t stage, std::vector<uint8_t>* blob) {
  Lineth_StageTables t;
  if (Lineth_ReadStageTables(stage, blob->data(), blob->size(), &t) != 0) return false;
  // The table pointers are const and point into the blob, so the section becomes an offset through
  // which the blob can be written. Nothing here resizes the blob, which would leave the pointers
  // dangling.
  size_t at = static_cast<size_t>(t.shapes - blob->data());
  const size_t end = at + t.shapesSize;
  for (int32_t k = 0; at + 2 <= end; ++k) {
    const int32_t n = (*blob)[at] / 2, m = (*blob)[at + 1];
    // The header gives the record's length: 95 points and 30 modes make 190 + 30 + 5,700 = 5,920
    // floats.
    const size_t floats = static_cast<size_t>(2 * n + m + 2 * n * m);
    if (at + 2 + 4 * floats > end) return false;
    const Lineth_TrainedShape* s = Lineth_TrainedShapeModel(stage, k);
    // The two header bytes stay as they are and only the floats are replaced, so the trained model
    // must have the same dimensions or the records after it would be read from the wrong place.
    if (!s || s->points != n || s->modes != m) return false;
    uint8_t* p = blob->data() + at + 2;
    auto put = [&p](const float* v, size_t count) {
      for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t u = std::bit_cast<uint32_t>(v[i]);
        for (int32_t b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(u >> (8 * b));
      }
    };
    put(s->mean, static_cast<size_t>(2 * n));
    put(s->eigenvalues, static_cast<size_t>(m));
    put(s->modeRows, static_cast<size_t>(2 * n * m));
    at += 2 + 4 * floats;
  }
  // Bytes left over after the last whole record also count as a failure. On any false the blob may
  // already be partly overwritten, and the caller has to drop it.
  return at == end;
}

// Replaces the generator's feature descriptors and bounds (and stage 2's score tables) of a stage's
// blob (1..4) by the trained learners (TrainedPoints.h): false when they are not the stage's.
bool OverlayTrainedLearners(int32_t stage, std::vector<uint8_t>* blob) {
  const Lineth_TrainedLearners* t = Lineth_TrainedStageLearners(stage);
  Lineth_StageTables tables;
  // The sections are overwritten at their present size, so the learner counts must agree; score
  // tables must be there for stage 2 and absent for the other stages.
  if (!t || Lineth_ReadStageTables(stage, blob->data(), blob->size(), &tables) != 0 ||
      static_cast<size_t>(tables.learners) != t->learners || (stage == 2) != (t->scores != nullptr))
    return false;
  uint8_t* d = blob->data() + (tables.descriptors - blob->data());
  memcpy(d, t->descriptors, 5 * t->learners);
  uint8_t* b = blob->data() + (tables.bounds - blob->data());
  // Two floats per learner, lower then upper, so stage 1's 7,400 learners take 59,200 bytes.
  for (size_t i = 0; i < 2 * t->learners; ++i, b += 4) {
    const uint32_t u = std::bit_cast<uint32_t>(t->bounds[i]);
    for (int32_t k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(u >> (8 * k));
  }
  if (t->scores && tables.scores) {
    uint8_t* s = blob->data() + (tables.scores - blob->data());
    for (size_t i = 0; i < static_cast<size_t>(LINETH_BINS) * t->learners; ++i, s += 2) {
      // The cast to uint16_t keeps the two's complement pattern of negative scores: -2 is stored
      // as FE FF.
      const uint16_t u = static_cast<uint16_t>(t->scores[i]);
      s[0] = static_cast<uint8_t>(u), s[1] = static_cast<uint8_t>(u >> 8);
    }
  }
  return true;
}

// Replaces the generator's plain-pass and lip-cascade learners (after the mouth check's) and the lip
// cascades' thresholds in stage 5's blob by the trained ones (TrainedLips.h), and with them the mouth
// check's learners and thresholds: false when they are not the stage's.
bool OverlayTrainedLips(std::vector<uint8_t>* blob) {
  const Lineth_TrainedLipTables* t = Lineth_TrainedLips();
  Lineth_StageTables tables;
  size_t mouth = 0;
  // 5 + 15 + 30 + 40 + 60 + 70 = 220 learners of the mouth check, which come before those replaced
  // first.
  for (int32_t n : kMouthCheckLearners) mouth += static_cast<size_t>(n);
  if (!t || Lineth_ReadStageTables(5, blob->data(), blob->size(), &tables) != 0 ||
      static_cast<size_t>(tables.learners) != mouth + t->learners)
    return false;
  auto put = [](uint8_t* p, const float* v, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
      const uint32_t u = std::bit_cast<uint32_t>(v[i]);
      for (int32_t k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
    }
  };
  // Skips the mouth check's part of each section: 220 * 5 = 1,100 descriptor bytes, and 220 * 8 =
  // 1,760 bytes of bounds in the next call.
  memcpy(blob->data() + (tables.descriptors - blob->data()) + 5 * mouth, t->descriptors, 5 * t->learners);
  put(blob->data() + (tables.bounds - blob->data()) + 8 * mouth, t->bounds, 2 * t->learners);
  put(blob->data() + (tables.lipThresholds - blob->data()), t->thresholds,
      static_cast<size_t>(LINETH_LIP_GROUPS) * LINETH_LEVELS * LINETH_LIP_POINTS * LINETH_CASCADE_STAGES);
  // The mouth check: the stage's first learners and the last six floats.
  const Lineth_TrainedMouthTables* m = Lineth_TrainedMouthCheck();
  // Without a mouth check of the expected size the whole overlay fails, although the other lip
  // tables have been written by now.
  if (!m || m->learners != mouth) return false;
  memcpy(blob->data() + (tables.descriptors - blob->data()), m->descriptors, 5 * mouth);
  put(blob->data() + (tables.bounds - blob->data()), m->bounds, 2 * mouth);
  put(blob->data() + (tables.mouthThresholds - blob->data()), m->thresholds, LINETH_MOUTH_STAGES);
  return true;
}

}  // namespace

const Lineth_StageTables* Lineth_BuiltinStageTables(int32_t stage) {
  // Checked first because stage - 1 indexes the arrays below.
  if (stage < 1 || stage > 5) return nullptr;
  // Built once, on first use: the generator's tables from a fixed seed (see OutlineModelGen.h: not
  // trained data) with the trained shape models, point classifiers, lip classifiers and mouth check
  // of the data folder (TrainedTables.h) in place of the generated ones. None when those are not there.
  static std::vector<uint8_t> blobs[5];
  // These records point into blobs, which is not changed once it is built, so callers may keep the
  // pointers while the program runs.
  static Lineth_StageTables tables[5];
  static bool ready = false;
  static std::once_flag once;
  // Threads that arrive during the build wait for it. A build that ends with ready false is not
  // tried again, so later calls return null too.
  std::call_once(once, [] {
    ready = Lineth_LoadTrainedTables();
    // The first stage that fails ends the loop and leaves ready false, which withholds the stages
    // already built as well.
    for (int32_t s = 1; ready && s <= 5; ++s) {
      blobs[s - 1] = Lineth_GenerateStageTables(s, 1);
      ready = OverlayTrainedShapes(s, &blobs[s - 1]) &&
              (s == 5 ? OverlayTrainedLips(&blobs[s - 1]) : OverlayTrainedLearners(s, &blobs[s - 1])) &&
              Lineth_ReadStageTables(s, blobs[s - 1].data(), blobs[s - 1].size(), &tables[s - 1]) == 0;
    }
  });
  return ready ? &tables[stage - 1] : nullptr;
}
