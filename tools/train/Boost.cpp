// Look-up-table boosting of a cascade with bootstrapped negatives.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <thread>

#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"
#include "tools/train/Train.h"

namespace train {

namespace {

// Trains a cascade of table-driven features on face windows and measures a cascade on photos.
// TrainCascade repeats one cycle per stage: Mine gathers background windows that the stages so far
// accept, random features are fitted in parallel by Fit, the best is added and the samples
// reweighted, then a threshold is set and lost positives are dropped. NegativeSource supplies the
// windows from image pyramids, and Samples hides whether point or rectangle features are in use.
// Random numbers are drawn on the calling thread only, so results do not depend on thread timing.
// ScanPhoto walks a similar pyramid to count faces found and false positives.
MatrixHeader Matrix(int32_t rows, int32_t cols, int32_t type, void* data, int32_t step) {
  MatrixHeader m{};
  MatrixInitHeader(&m, rows, cols, type, data, step);
  return m;
}

constexpr int32_t kLargestLevel = 1280;

// A window of a face photo's background that could hold one of its faces: of a size the face
// could be found at, over the face by at least `overlap` (intersection over union).
bool NearFace(int32_t x, int32_t y, const std::vector<FaceBox>& faces, double overlap) {
  for (const FaceBox& f : faces) {
    const int32_t side = std::max(f.w, f.h);
    // Faces whose longer side is over twice the window, or under half of it, do not count at this
    // level; their background is open to draws.
    if (2 * kWindow < side || kWindow > 2 * side) continue;
    const int32_t ix = std::min(x + kWindow, f.x + f.w) - std::max(x, f.x);
    const int32_t iy = std::min(y + kWindow, f.y + f.h) - std::max(y, f.y);
    // Needed before multiplying: two negative extents would give a positive area.
    if (ix <= 0 || iy <= 0) continue;
    const double inter = static_cast<double>(ix) * iy;
    // Intersection over union written without the division; the union is both areas less the
    // shared part.
    if (inter >= overlap * (kWindow * kWindow + static_cast<double>(f.w) * f.h - inter)) return true;
  }
  return false;
}

// Whether some window of the level keeps clear of its faces (the first found ends the search).
bool AnyClear(const GrayImage& level, const std::vector<FaceBox>& faces, double overlap) {
  // Tries positions one by one and is slow only when faces cover nearly all of the level. A level
  // smaller than the window gives false.
  for (int32_t y = 0; y + kWindow <= level.height; ++y)
    for (int32_t x = 0; x + kWindow <= level.width; ++x)
      if (!NearFace(x, y, faces, overlap)) return true;
  return false;
}

}  // namespace

// The downscale steps both axes by width / w, so the height follows from that step and stays
// inside the source.
GrayImage Downscale(const GrayImage& img, int32_t w) {
  // One step serves both axes. For 120 x 60 reduced to width 100 the step is 1.2 and the height
  // would be 50, but 50 * 1.2 = 60 lies past the last row, 59, so the height becomes 49.
  const float step = static_cast<float>(img.width) / static_cast<float>(w);
  int32_t h = static_cast<int32_t>(static_cast<float>(img.height) / step);
  while (h > 0 && static_cast<float>(h) * step > static_cast<float>(img.height - 1)) --h;
  // An integral image has one more row and one more column than its source.
  std::vector<int32_t> sum(static_cast<size_t>(img.width + 1) * static_cast<size_t>(img.height + 1));
  // The header takes a plain void pointer, hence the cast.
  MatrixHeader src = Matrix(img.height, img.width, CODE_8U, const_cast<uint8_t*>(img.px.data()), img.width);
  MatrixHeader in = Matrix(img.height + 1, img.width + 1, CODE_32S, sum.data(), 4 * (img.width + 1));
  // Must run before AreaResize, which takes the sums as an input.
  IntegralImage(&src, &in, nullptr);
  GrayImage out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
  MatrixHeader dst = Matrix(h, w, CODE_8U, out.px.data(), w);
  std::vector<int32_t> scratch(2 * static_cast<size_t>(std::max(w, h) + 1));
  AreaResize(scratch.data(), &src, &dst, &in, img.width, img.height, w, h);
  return out;
}

// Builds images_, avoid_ and weights_ in step: entry k of each describes the same pyramid level,
// and Place.level is that index. avoid and weights are matched to images by position and may be
// shorter; an image past their end has no faces to avoid and weight 1.
NegativeSource::NegativeSource(std::vector<GrayImage> images, uint32_t seed,
                               const std::vector<std::vector<FaceBox>>& avoid, double overlap,
                               const std::vector<double>& weights)
    : overlap_(overlap), rng_(seed) {
  // A pyramid of factor 1.2 per image, as the detector scans it; large images start at a side
  // of at most kLargestLevel.
  for (size_t i = 0; i < images.size(); ++i) {
    GrayImage& g = images[i];
    if (g.width < kWindow || g.height < kWindow) continue;
    // An image 2560 pixels on its longer side starts at scale 2.0, a smaller one than
    // kLargestLevel at 1.0.
    double scale = std::max(1.0, std::max(g.width, g.height) / static_cast<double>(kLargestLevel));
    for (;; scale *= 1.2) {
      const int32_t w = static_cast<int32_t>(g.width / scale);
      if (w < kWindow) break;
      // Scale 1.0 takes a copy, because the later levels are still reduced from g itself and not
      // from the previous level.
      GrayImage level = scale == 1.0 ? g : Downscale(g, w);
      if (level.height < kWindow) break;
      std::vector<FaceBox> boxes;
      if (i < avoid.size()) {
        // Taken from the real level width, which was cut to a whole number: 100 wide at scale 1.2
        // gives 83, so a face at x = 40 moves to 33.
        const double k = static_cast<double>(level.width) / g.width;
        for (const FaceBox& b : avoid[i]) {
          FaceBox s = b;
          s.x = static_cast<int32_t>(lround(b.x * k));
          s.y = static_cast<int32_t>(lround(b.y * k));
          // A tiny face keeps at least one pixel rather than vanishing.
          s.w = std::max(1, static_cast<int32_t>(lround(b.w * k)));
          s.h = std::max(1, static_cast<int32_t>(lround(b.h * k)));
          boxes.push_back(s);
        }
      }
      // A level can be all face at its size; draws there are made again elsewhere.
      if (boxes.empty() || AnyClear(level, boxes, overlap_)) clear_ = true;
      // The number of window positions times the image's weight, so with equal weights every
      // position in the pyramid is equally likely. A level 10 wider and 5 higher than the window
      // has 11 * 6 = 66. Computed before level is moved away.
      weights_.push_back(static_cast<double>(level.width - kWindow + 1) * (level.height - kWindow + 1) *
                         (i < weights.size() ? weights[i] : 1.0));
      images_.push_back(std::move(level));
      avoid_.push_back(std::move(boxes));
    }
  }
  // Built once all weights are known; the distribution scales them to probabilities itself.
  pick_ = std::discrete_distribution<size_t>(weights_.begin(), weights_.end());
}

// Draws a level and then x and y, and repeats until the window is clear of faces. It has no other
// exit, so some level that can be picked must have a clear place, and images_ must not be empty.
// Each call advances rng_, which makes the order of calls part of the result.
NegativeSource::Place NegativeSource::NextPlace() {
  size_t k = pick_(rng_);
  // Both ends of the range are included, so the last position puts the window flush with the edge.
  int32_t x = std::uniform_int_distribution<int32_t>(0, images_[k].width - kWindow)(rng_);
  int32_t y = std::uniform_int_distribution<int32_t>(0, images_[k].height - kWindow)(rng_);
  // Around a face, draw again (another level after a few misses: a face can fill a level).
  for (int32_t tries = 1; NearFace(x, y, avoid_[k], overlap_); ++tries) {
    // The first level gets 16 draws before another is picked.
    if (tries % 16 == 0) k = pick_(rng_);
    x = std::uniform_int_distribution<int32_t>(0, images_[k].width - kWindow)(rng_);
    y = std::uniform_int_distribution<int32_t>(0, images_[k].height - kWindow)(rng_);
  }
  return Place{k, x, y};
}

// Only reads the source and writes to the caller's window, which lets Mine's threads call it at
// once, each with a window of its own.
void NegativeSource::Cut(const Place& at, GrayImage* window) const {
  const GrayImage& img = images_[at.level];
  window->width = kWindow;
  window->height = kWindow;
  window->px.resize(kWindow * kWindow);
  for (int32_t r = 0; r < kWindow; ++r)
    memcpy(&window->px[static_cast<size_t>(r * kWindow)],
           &img.px[static_cast<size_t>((at.y + r) * img.width + at.x)], kWindow);
}

GrayImage NegativeSource::Next() {
  GrayImage w;
  Cut(NextPlace(), &w);
  return w;
}

namespace {

// Table entries are fixed-point log odds: 1024 is 1.0. TrainCascade divides by the same unit when
// it reweights, so the two must agree.
constexpr double kTableUnit = 1024.0;
// About 7.8 in log odds; it keeps one bin from ruling a score and fits the 16-bit table entry.
constexpr int32_t kTableLimit = 8000;

// A set of training windows in the form that the feature type needs. rect chooses which vector is
// filled, and the other stays empty, so the flag must not change once samples are in.
struct Samples {
  bool rect;
  std::vector<PointSample> p;
  std::vector<RectSample> r;
  size_t Size() const { return rect ? r.size() : p.size(); }
  int32_t Factor(size_t i) const { return rect ? r[i].factor : p[i].factor; }
  int32_t Value(const Weak& w, size_t i) const {
    return rect ? RectValue(w.rect, r[i]) : PointValue(w.point, p[i]);
  }
  // Returns false when the window was left out, so in rectangle mode the set can be smaller than
  // the list it was made from.
  bool Add(SampleMaker& mk, const GrayImage& g) {
    if (rect) {
      RectSample s;
      mk.Rect(g, &s);
      if (s.factor == 0) return false;  // a flat window is never accepted
      r.push_back(s);
    } else {
      PointSample s;
      mk.Point(g, &s);
      p.push_back(s);
    }
    return true;
  }
  int32_t Classify(const Cascade& c, size_t i, int32_t* score) const {
    // Qualified, because the member of the same name would hide the free function. The form not in
    // use is passed as null.
    return train::Classify(c, rect ? nullptr : &p[i], rect ? &r[i] : nullptr, score);
  }
  int32_t Stage(const Stage& st, size_t i) const {
    return StageScore(st, rect, rect ? nullptr : &p[i], rect ? &r[i] : nullptr);
  }
  // Closes the gaps in place and keeps the order. keep needs one entry per sample. k never passes
  // i, so no sample is overwritten before it is read, and the resize waits until the loop no
  // longer needs Size().
  void Keep(const std::vector<char>& keep) {
    size_t k = 0;
    for (size_t i = 0; i < Size(); ++i) {
      if (!keep[i]) continue;
      if (rect)
        r[k++] = r[i];
      else
        p[k++] = p[i];
    }
    if (rect)
      r.resize(k);
    else
      p.resize(k);
  }
};

// Packs a square of side 1, 2, 4 or 8 and its position into one word, with five bits each for row
// and column. Level 2, row 3, column 5 gives 2048 + 96 + 5 = 2149, a square of side 4. The ranges
// keep the square inside the window.
uint16_t RandomCode(std::mt19937& rng) {
  const int32_t level = std::uniform_int_distribution<int32_t>(0, 3)(rng), side = 1 << level;
  const int32_t row = std::uniform_int_distribution<int32_t>(0, kWindow - side)(rng);
  const int32_t col = std::uniform_int_distribution<int32_t>(0, kWindow - side)(rng);
  return static_cast<uint16_t>(level << 10 | row << 5 | col);
}

Weak RandomPoint(std::mt19937& rng) {
  // Repeated entries set the odds: 2 and 4 samples come up three times in eight each, 6 and 8 once
  // each.
  static const int32_t kSizes[] = {2, 2, 2, 4, 4, 4, 6, 8};
  Weak w;
  w.point.samples = kSizes[std::uniform_int_distribution<int>(0, 7)(rng)];
  for (int32_t i = 0; i < w.point.samples; ++i) w.point.codes[i] = RandomCode(rng);
  return w;
}

CascadeRect R(int32_t x, int32_t y, int32_t w, int32_t h) {
  return CascadeRect{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                     static_cast<uint8_t>(h)};
}

// A rectangle feature of a random category; its whole area is a multiple of its parts.
Weak RandomRect(std::mt19937& rng) {
  auto in = [&](int32_t lo, int32_t hi) {
    // An upper bound below the lower one yields the lower one instead of an invalid range.
    return std::uniform_int_distribution<int32_t>(lo, std::max(lo, hi))(rng);
  };
  for (;;) {
    Weak w;
    RectWeak& f = w.rect;
    f.category = in(1, kRectCategories);
    const int32_t unitW = in(1, 6), unitH = in(1, 6);
    // W and H become the size of the whole feature: the unit size times the number of parts along
    // each axis. Categories 6 and 7 keep the unit size, since their second rectangle lies beside
    // the first and not within it.
    int32_t W = unitW, H = unitH;
    switch (f.category) {
      case 1:
        W = 2 * unitW;
        break;
      case 2:
        H = 2 * unitH;
        break;
      case 3:
      case 8:
        W = 3 * unitW;
        break;
      case 4:
      case 9:
        H = 3 * unitH;
        break;
      case 5:
        W = 2 * unitW;
        H = 2 * unitH;
        break;
      case 10:
        W = 4 * unitW;
        break;
      case 11:
        H = 4 * unitH;
        break;
      default:
        break;
    }
    // Starts over with new draws: category 10 with a unit width of 5 would be 20 wide.
    if (W > 18 || H > 18) continue;
    // Leaves a margin: coordinates start at 1 and the right and lower edges reach at most 19.
    const int32_t x = in(1, 19 - W), y = in(1, 19 - H);
    f.f.r[0] = R(x, y, W, H);
    // Drawn for every category, including those that do not use it.
    const bool flip = in(0, 1) == 1;
    switch (f.category) {
      case 1:
        f.f.r[1] = R(x, y, unitW, H);
        break;
      case 2:
        f.f.r[1] = R(x, y, W, unitH);
        break;
      case 3:
        // The middle third of the whole; category 8 below takes an outer third.
        f.f.r[1] = R(x + unitW, y, unitW, H);
        break;
      case 4:
        f.f.r[1] = R(x, y + unitH, W, unitH);
        break;
      case 5:
        // Two quarters that meet at the centre, upper left and lower right.
        f.f.r[1] = R(x, y, unitW, unitH);
        f.f.r[2] = R(x + unitW, y + unitH, unitW, unitH);
        break;
      case 6: {
        // Two equal rectangles side by side, one above the other, or touching at a corner.
        const int32_t v = in(0, 3);
        // v = 0 puts the second rectangle to the right, 1 below, 2 below and to the right, 3 below
        // and to the left.
        const int32_t x2 = v == 1 ? x : (v == 3 ? x - unitW : x + unitW);
        const int32_t y2 = v == 0 ? y : y + unitH;
        f.f.r[1] = R(x2, y2, unitW, unitH);
        // x2 may be zero or negative here, and R has then stored a wrapped byte; the restart
        // discards that feature. The continue belongs to the outer loop, not to the switch.
        if (x2 < 1 || x2 + unitW > 19 || y2 + unitH > 19) continue;
        break;
      }
      case 7: {
        // The second rectangle is the first one turned by a quarter, which for a square would be
        // no change.
        if (unitW == unitH) continue;
        const int32_t x2 = flip ? x + unitW : x - unitH;
        // Touches the first one's lower right corner, or its lower left, where it must move back
        // by its own width, unitH.
        f.f.r[1] = R(x2, y + unitH, unitH, unitW);
        if (x2 < 1 || x2 + unitH > 19 || y + unitH + unitW > 19) continue;
        break;
      }
      case 8:
        f.f.r[1] = R(flip ? x : x + 2 * unitW, y, unitW, H);
        break;
      case 9:
        f.f.r[1] = R(x, flip ? y : y + 2 * unitH, W, unitH);
        break;
      case 10:
        f.f.r[1] = R(flip ? x : x + 3 * unitW, y, unitW, H);
        break;
      default:
        f.f.r[1] = R(x, flip ? y : y + 3 * unitH, W, unitH);
        break;
    }
    // The only way out of the loop, so every feature returned has passed ValidRect.
    if (ValidRect(f)) return w;
  }
}

// Fits offset, scale and table of one candidate; returns the weighted overlap Z (lower is better).
double Fit(const Samples& pos, const Samples& neg, const std::vector<double>& wp,
           const std::vector<double>& wn, int32_t smooth, Weak* w, std::vector<int32_t>* values) {
  const size_t np = pos.Size(), nn = neg.Size();
  // A buffer owned by the calling thread and reused between candidates, positives first and
  // negatives from index np.
  values->resize(np + nn);
  // Multiplied as unsigned so that a large product wraps instead of being undefined signed
  // overflow.
  for (size_t i = 0; i < np; ++i)
    (*values)[i] =
        static_cast<int32_t>(static_cast<uint32_t>(pos.Factor(i)) * static_cast<uint32_t>(pos.Value(*w, i)));
  for (size_t i = 0; i < nn; ++i)
    (*values)[np + i] =
        static_cast<int32_t>(static_cast<uint32_t>(neg.Factor(i)) * static_cast<uint32_t>(neg.Value(*w, i)));
  // The bins span the 1st to 99th percentile of a subsample of the products.
  std::vector<int32_t> sub;
  // 4000 products give a stride of 10 and 400 values to sort; fewer than 800 are all taken.
  const size_t stride = std::max<size_t>(1, values->size() / 400);
  for (size_t i = 0; i < values->size(); i += stride) sub.push_back((*values)[i]);
  std::sort(sub.begin(), sub.end());
  // The outer hundredth at each end is ignored, so a few extreme windows cannot stretch the bins.
  // Of 400 sorted values these are numbers 4 and 395, counted from 0.
  const double lo = sub[sub.size() / 100], hi = sub[sub.size() - 1 - sub.size() / 100];
  // Products this close together cannot be spread over the bins. 1e30 marks a candidate without a
  // fit, and TrainCascade never picks it.
  if (!(hi - lo > 16384.0 * 48)) return 1e30;
  // The clamp matters for the lowest 32-bit value, whose negation does not fit.
  w->offset = static_cast<int32_t>(std::clamp(-lo, -2147483647.0, 2147483647.0));
  // Inverse to the spread: 1572864, twice the least spread allowed, gives 1048576.
  const double scale = 48.0 * 2097152.0 * 16384.0 / (hi - lo);
  if (scale < 1 || scale > 2147483647.0) return 1e30;
  w->scale = static_cast<int32_t>(scale);
  double hp[kCascadeBins] = {}, hn[kCascadeBins] = {};
  // Each histogram sums sample weights, not counts. The bins come from the same WeakBin call that
  // TrainCascade uses to look the table up.
  for (size_t i = 0; i < np; ++i) hp[WeakBin(pos.Factor(i), pos.Value(*w, i), w->offset, w->scale)] += wp[i];
  for (size_t i = 0; i < nn; ++i) hn[WeakBin(neg.Factor(i), neg.Value(*w, i), w->offset, w->scale)] += wn[i];
  SmoothBins(hp, kCascadeBins, smooth);
  SmoothBins(hn, kCascadeBins, smooth);
  double z = 0;
  // Keeps the logarithm finite when a bin holds only one class, and makes an entry 0 where both
  // are empty.
  const double eps = 1.0 / static_cast<double>(np + nn);
  for (int b = 0; b < kCascadeBins; ++b) {
    // 0 when the classes share no bin; 0.5 when both carry half the weight and are spread alike,
    // which is no separation at all.
    z += sqrt(hp[b] * hn[b]);
    // A positive entry speaks for a face. Four times as much positive as negative weight gives 0.5
    // * ln 4 = 0.693, stored as about 710.
    const double h = 0.5 * log((hp[b] + eps) / (hn[b] + eps));
    w->table[b] =
        static_cast<int16_t>(std::clamp(lround(h * kTableUnit), long{-kTableLimit}, long{kTableLimit}));
  }
  return z;
}

// Adds to neg until it holds p.negatives, p.mineAttempts windows have been drawn, or the source is
// empty. Samples already in neg stay in front. The result can fall short, which the caller has to
// check.
void Mine(const Cascade& c, NegativeSource& src, const TrainParams& p, unsigned threads, Samples* neg,
          int64_t* tried) {
  *tried = 0;
  // Windows are drawn in batches from the one source (so the run stays reproducible) and
  // classified in parallel; the accepted ones are kept in draw order.
  constexpr size_t kBatch = 16384;
  // One maker per thread, so no two threads work with the same one.
  std::vector<SampleMaker> makers(threads);
  while (static_cast<int32_t>(neg->Size()) < p.negatives && *tried < p.mineAttempts && !src.Empty()) {
    // Early stages accept most windows: draw little more than they still need.
    const int64_t need = 2 * (p.negatives - static_cast<int64_t>(neg->Size())) + 256;
    // With 1000 still missing, need is 2256 and the batch 9024 windows; with 2000 missing the cap
    // of 16384 applies.
    const size_t n = static_cast<size_t>(
        std::min<int64_t>({static_cast<int64_t>(kBatch), need * 4, p.mineAttempts - *tried}));
    // The places are drawn in order; cutting and scoring the windows is the threads' work.
    std::vector<NegativeSource::Place> batch(n);
    for (NegativeSource::Place& at : batch) at = src.NextPlace();
    *tried += static_cast<int64_t>(n);
    // Each thread collects into its own set and notes the batch numbers it accepted, so no lock is
    // needed.
    std::vector<Samples> got(threads, Samples{neg->rect, {}, {}});
    std::vector<std::vector<size_t>> index(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        GrayImage window;
        // Thread t takes windows t, t + threads and so on, which leaves its index list in rising
        // order.
        for (size_t i = t; i < n; i += threads) {
          src.Cut(batch[i], &window);
          PointSample ps;
          RectSample rs;
          if (neg->rect) {
            makers[t].Rect(window, &rs);
            if (rs.factor == 0) continue;  // a flat window is never accepted
          } else {
            makers[t].Point(window, &ps);
          }
          int32_t score;
          // Without stages every window counts as accepted: the first stage trains on plain
          // background.
          if (c.stages.empty() || train::Classify(c, &ps, &rs, &score) == 1) {
            if (neg->rect)
              got[t].r.push_back(rs);
            else
              got[t].p.push_back(ps);
            index[t].push_back(i);
          }
        }
      });
    }
    // The threads' lists are read only after all of them have ended.
    for (std::thread& t : pool) t.join();
    // Merge in draw order.
    std::vector<size_t> at(threads, 0);
    for (size_t i = 0; i < n && static_cast<int32_t>(neg->Size()) < p.negatives; ++i) {
      const unsigned t = static_cast<unsigned>(i % threads);
      // Window i belongs to thread i % threads and was accepted if it is that thread's next unread
      // entry. Walking i upwards restores the draw order for any number of threads; what exceeds
      // p.negatives is dropped.
      if (at[t] < index[t].size() && index[t][at[t]] == i) {
        if (neg->rect)
          neg->r.push_back(got[t].r[at[t]]);
        else
          neg->p.push_back(got[t].p[at[t]]);
        ++at[t];
      }
    }
  }
}

}  // namespace

// Replaces each bin by a quarter, half, quarter mix with its neighbours, so 0 8 0 becomes 2 4 2.
// An end bin stands in for its absent neighbour, which keeps the total: 8 0 0 becomes 6 2 0. Zero
// passes or a single bin change nothing.
void SmoothBins(double* bins, int32_t count, int32_t passes) {
  if (passes <= 0 || count <= 1) return;
  // A second buffer, since a bin's old value is still needed for the next bin.
  std::vector<double> next(static_cast<size_t>(count));
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (int32_t b = 0; b < count; ++b) {
      const int32_t l = b > 0 ? b - 1 : b, r = b + 1 < count ? b + 1 : b;
      next[static_cast<size_t>(b)] = 0.25 * bins[l] + 0.5 * bins[b] + 0.25 * bins[r];
    }
    std::copy(next.begin(), next.end(), bins);
  }
}

// Returns the cascade as far as it could be trained, which may be fewer than p.stages stages or
// none. The positives shrink from stage to stage, while negatives are replaced or topped up.
// p.pool must be above zero, because the best candidate is read without a check.
Cascade TrainCascade(const std::vector<GrayImage>& positives, NegativeSource& negatives, const TrainParams& p,
                     TrainReport* report) {
  Cascade c;
  c.rect = p.rect;
  SampleMaker mk;
  Samples pos{p.rect, {}, {}}, neg{p.rect, {}, {}};
  for (const GrayImage& g : positives) pos.Add(mk, g);
  std::mt19937 rng(p.seed);
  // hardware_concurrency may return 0, hence the lower bound of one. The thread count affects
  // speed only.
  const unsigned threads = p.threads > 0 ? static_cast<unsigned>(p.threads)
                                         : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  // Byte budgets: every stage header is counted up front, and each stage may spend its share of
  // what is left after the smallest possible later stages (three of the cheapest features each).
  const size_t header = p.rect ? 52 : 24;
  const size_t minFirst = p.rect ? 112 : 108, minSecond = p.rect ? 16 : 4;
  const size_t kNoLimit = static_cast<size_t>(-1) / 4;
  // A budget of 0 means none. The two budgets are counted side by side, with WeakBytes giving a
  // feature's cost in each.
  const size_t limit1 = p.firstBytes ? p.firstBytes : kNoLimit,
               limit2 = p.secondBytes ? p.secondBytes : kNoLimit;
  // Ten rectangle stages start at 16 + 520 = 536 bytes before any feature.
  size_t used1 = 16 + header * static_cast<size_t>(p.stages), used2 = used1;
  auto passThrough = [&]() {
    // One feature whose table is all zero and a threshold below zero: every window passes.
    Stage st;
    Weak w;
    if (p.rect) {
      do w = RandomRect(rng);
      while (w.rect.category == 1 || w.rect.category == 5);
    } else {
      w.point.samples = 2;
    }
    w.offset = 0;
    w.scale = 0;
    std::fill(std::begin(w.table), std::end(w.table), int16_t{0});
    // A stage passes a score above its threshold, and 0 is above -1.
    st.threshold = -1;
    st.weaks.push_back(w);
    return st;
  };
  // Scores of the last stage's negatives, for keeping those the next stage would still meet.
  std::vector<int32_t> lastScores;
  int32_t lastThreshold = 0;
  const int32_t runEnd = p.runStages > 0 && p.runStages < p.stages ? p.runStages : p.stages;
  for (int32_t s = 0; s < p.stages; ++s) {
    if (s >= runEnd) {
      c.stages.push_back(passThrough());
      if (report) report->stages.push_back({1, 1.0, 1.0, 0, 0});
      continue;
    }
    int64_t tried = 0;
    size_t kept = 0;
    if (p.keepNegatives && s > 0) {
      // Every earlier stage accepts these: they are negatives of this stage as they stand.
      std::vector<char> keep(neg.Size());
      for (size_t i = 0; i < keep.size(); ++i) keep[i] = lastScores[i] > lastThreshold;
      neg.Keep(keep);
      kept = neg.Size();
    } else {
      neg.p.clear();
      neg.r.clear();
    }
    // c holds the finished stages only, so each new window is one that all of them wrongly accept.
    Mine(c, negatives, p, threads, &neg, &tried);
    if (neg.Size() < 10 || pos.Size() < 10) {
      if (report) report->exhausted = true;
      // Without a first stage there is nothing to fill up, so the cascade is returned empty.
      if (!p.fillStages || s == 0) break;
      // Advances the outer loop's own counter, then leaves that loop.
      for (; s < p.stages; ++s) {
        c.stages.push_back(passThrough());
        if (report) report->stages.push_back({1, 1.0, 1.0, static_cast<int32_t>(neg.Size()), 0});
      }
      break;
    }
    // Room kept for the later stages: three of the cheapest features for each that runs, one for
    // each that only passes.
    const size_t later = 3 * static_cast<size_t>(runEnd - s - 1) + static_cast<size_t>(p.stages - runEnd);
    // Later stages weigh more. With four running stages, the second gets 2 / (2 + 3 + 4) of the
    // free bytes.
    double weightHere = s + 1, weightAll = 0;
    for (int32_t i = s; i < runEnd; ++i) weightAll += i + 1;
    auto share = [&](size_t limit, size_t used, size_t minCost) -> size_t {
      if (limit == kNoLimit) return kNoLimit;
      const size_t reserve = later * minCost;
      // Checked first, since the unsigned subtraction below would wrap. A share of 0 still leaves
      // the first three features to the reserve.
      if (used + reserve >= limit) return 0;
      return static_cast<size_t>(static_cast<double>(limit - used - reserve) * weightHere / weightAll);
    };
    const size_t allow1 = share(limit1, used1, minFirst), allow2 = share(limit2, used2, minSecond);
    size_t spent1 = 0, spent2 = 0;
    const size_t np = pos.Size(), nn = neg.Size();
    // Each class starts with half the weight, however many samples it has.
    std::vector<double> wp(np, 0.5 / static_cast<double>(np)), wn(nn, 0.5 / static_cast<double>(nn));
    Stage st;
    std::vector<int32_t> sp(np, 0), sn(nn, 0);
    double fa = 1, hit = 1;
    // The first stage always aims for three features; the false alarm test below does not end it
    // sooner.
    const int32_t limit = s == 0 ? 3 : p.maxFeatures;
    while (static_cast<int32_t>(st.weaks.size()) < limit) {
      // The first three features of a stage may use the reserve; later ones only the share.
      const bool must = st.weaks.size() < 3;
      auto room = [&](size_t limit, size_t used, size_t allow, size_t spent) -> size_t {
        if (must) return limit > used + spent ? limit - used - spent : 0;
        return allow > spent ? allow - spent : 0;
      };
      const size_t room1 = room(limit1, used1, allow1, spent1), room2 = room(limit2, used2, allow2, spent2);
      std::vector<Weak> cand(static_cast<size_t>(p.pool));
      // Drawn before the threads start, so the candidates do not depend on the thread count.
      for (Weak& w : cand) w = p.rect ? RandomRect(rng) : RandomPoint(rng);
      std::vector<double> z(cand.size(), 1e30);
      std::vector<std::thread> pool;
      for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
          std::vector<int32_t> values;
          for (size_t i = t; i < cand.size(); i += threads) {
            // A candidate that breaks either budget keeps 1e30 and cannot win.
            if (WeakBytes(cand[i], p.rect, false) > room1 || WeakBytes(cand[i], p.rect, true) > room2)
              continue;
            z[i] = Fit(pos, neg, wp, wn, p.smooth, &cand[i], &values);
          }
        });
      }
      for (std::thread& t : pool) t.join();
      // On a tie the earliest candidate wins, which keeps the choice repeatable.
      const size_t best = static_cast<size_t>(std::min_element(z.begin(), z.end()) - z.begin());
      // Nothing fits or nothing separates; the stage stays as it is, with the threshold of its
      // last feature.
      if (z[best] >= 1e30) break;
      const Weak& w = cand[best];
      st.weaks.push_back(w);
      spent1 += WeakBytes(w, p.rect, false);
      spent2 += WeakBytes(w, p.rect, true);
      double sum = 0;
      for (size_t i = 0; i < np; ++i) {
        const int32_t v = w.table[WeakBin(pos.Factor(i), pos.Value(w, i), w.offset, w.scale)];
        sp[i] += v;
        // An entry of 1024 multiplies a positive's weight by 0.37 and a negative's by 2.72, so the
        // next feature concentrates on samples that are still wrong.
        wp[i] *= exp(-v / kTableUnit);
        sum += wp[i];
      }
      for (size_t i = 0; i < nn; ++i) {
        const int32_t v = w.table[WeakBin(neg.Factor(i), neg.Value(w, i), w.offset, w.scale)];
        sn[i] += v;
        wn[i] *= exp(v / kTableUnit);
        sum += wn[i];
      }
      // Both classes are divided by one common sum, so together they weigh 1 again.
      for (double& x : wp) x /= sum;
      for (double& x : wn) x /= sum;
      std::vector<int32_t> sorted = sp;
      std::sort(sorted.begin(), sorted.end());
      // With a hit rate of 0.995 and 1000 positives, k is 5: at most the five lowest scores are
      // lost. The 1 is taken off because passing needs a score above the threshold.
      const size_t k = static_cast<size_t>((1.0 - p.hitRate) * static_cast<double>(np));
      st.threshold = sorted[std::min(k, np - 1)] - 1;
      size_t pass = 0;
      for (int32_t v : sn) pass += v > st.threshold;
      fa = static_cast<double>(pass) / static_cast<double>(nn);
      size_t hits = 0;
      for (int32_t v : sp) hits += v > st.threshold;
      hit = static_cast<double>(hits) / static_cast<double>(np);
      if (s > 0 && static_cast<int32_t>(st.weaks.size()) >= 3 && fa <= p.falseAlarm) break;
    }
    // A stage without a single feature is not stored, and training ends here.
    if (st.weaks.empty()) break;
    used1 += spent1;
    used2 += spent2;
    // Positives this stage rejects are gone for good, since a later stage would never see them.
    std::vector<char> keep(np);
    for (size_t i = 0; i < np; ++i) keep[i] = sp[i] > st.threshold;
    pos.Keep(keep);
    lastScores = std::move(sn);
    lastThreshold = st.threshold;
    if (report)
      report->stages.push_back({static_cast<int32_t>(st.weaks.size()), hit, fa, static_cast<int32_t>(nn),
                                static_cast<int32_t>(kept)});
    if (p.verbose) {
      fprintf(
          stderr,
          "stage %d: %zu features, hit %.4f, false alarm %.4f, %zu negatives (%zu kept) from %lld windows\n",
          s, st.weaks.size(), hit, fa, nn, kept, static_cast<long long>(tried));
    }
    // Moved last, after the threshold and the feature count have been read from it.
    c.stages.push_back(std::move(st));
    if (p.afterStage) {
      // The later stages as stages that pass every window; no draw from the generator, so the
      // training goes on as it would without this.
      Cascade part = c;
      const Cascade pass = RejectAllCascade(p.rect, 2);
      // Stage 1 of that cascade has threshold -1 and lets windows through; only stage 0 rejects.
      Stage open = pass.stages[1];
      while (static_cast<int32_t>(part.stages.size()) < p.stages) part.stages.push_back(open);
      p.afterStage(part);
    }
  }
  return c;
}

// Builds a cascade whose first stage stops each window scoring 0 and whose other stages let it
// pass. TrainCascade borrows stage 1 as its open stage.
Cascade RejectAllCascade(bool rect, int32_t stages) {
  Cascade c;
  c.rect = rect;
  Weak w;
  if (rect) {
    // Category 2: the whole window's top half against its bottom half.
    w.rect.category = 2;
    w.rect.f.r[0] = CascadeRect{1, 1, 18, 18};
    w.rect.f.r[1] = CascadeRect{1, 1, 18, 9};
  } else {
    w.point.samples = 2;
  }
  for (int32_t s = 0; s < stages; ++s) {
    Stage st;
    // 0 is not above 0 but is above -1.
    st.threshold = s == 0 ? 0 : -1;
    st.weaks.assign(s == 0 ? 3 : 1, w);
    c.stages.push_back(st);
  }
  return c;
}

}  // namespace train

namespace train {

// Intersection over union of a square window and a face, the face first widened to a centred
// square on its longer side. A face 20 wide and 40 high at (10, 10) becomes a 40 square at (0,
// 10).
double WindowOverlap(double ax, double ay, double as, const FaceBox& b) {
  const double side = std::max(b.w, b.h), bx = b.x + b.w / 2.0 - side / 2, by = b.y + b.h / 2.0 - side / 2;
  const double w = std::min(ax + as, bx + side) - std::max(ax, bx),
               h = std::min(ay + as, by + side) - std::max(ay, by);
  if (w <= 0 || h <= 0) return 0;
  const double i = w * h;
  return i / (as * as + side * side - i);
}

// Visits the photo at full size, then reduced by 1.2 each time until it is smaller than the
// window. Each level is made from the photo itself, so rounding does not add up. The level exists
// only during the call to visit.
void ForEachPyramidLevel(const GrayImage& img,
                         const std::function<void(const GrayImage& level, double back)>& visit) {
  for (double scale = 1.0;; scale *= 1.2) {
    const int32_t w0 = static_cast<int32_t>(img.width / scale);
    if (w0 < kWindow) break;
    const GrayImage level = scale == 1.0 ? img : Downscale(img, w0);
    if (level.height < kWindow) break;
    // The level's own step, for mapping windows back to photo pixels.
    visit(level, static_cast<double>(img.width) / level.width);
  }
}

// win must already have room for the whole window; unlike Cut, this does not size it.
void CopyWindow(const GrayImage& level, int32_t x, int32_t y, GrayImage* win) {
  for (int32_t k = 0; k < kWindow; ++k)
    memcpy(&win->px[static_cast<size_t>(k * kWindow)],
           &level.px[static_cast<size_t>((y + k) * level.width + x)], kWindow);
}

// Slides the window over each level and classifies each position. A face counts once however many
// windows hit it, while false positives are counted per window, without merging neighbours.
ScanResult ScanPhoto(const Cascade& c, const GrayImage& img, const std::vector<FaceBox>& faces) {
  ScanResult r;
  r.faces = static_cast<int32_t>(faces.size());
  std::vector<char> found(faces.size(), 0);
  SampleMaker mk;
  GrayImage win{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow)};
  ForEachPyramidLevel(img, [&](const GrayImage& level, double back) {
    const int32_t w = level.width, h = level.height;
    // On wide levels every second position in both directions is enough, about a quarter of the
    // windows.
    const int32_t step = w > 400 ? 2 : 1;
    for (int32_t y = 0; y + kWindow <= h; y += step) {
      for (int32_t x = 0; x + kWindow <= w; x += step) {
        CopyWindow(level, x, y, &win);
        ++r.windows;
        PointSample ps;
        RectSample rs;
        if (c.rect)
          mk.Rect(win, &rs);
        else
          mk.Point(win, &ps);
        int32_t score;
        if (Classify(c, &ps, &rs, &score) != 1) continue;
        ++r.accepted;
        bool near = false;
        for (size_t f = 0; f < faces.size(); ++f) {
          const double o = WindowOverlap(x * back, y * back, kWindow * back, faces[f]);
          if (o >= 0.5) found[f] = 1;
          // Between a third and a half, a window neither finds the face nor counts as a false
          // positive. Two squares of side 20 shifted by 10 share 200 of 600, exactly a third, and
          // are near.
          if (o >= 1.0 / 3) near = true;
        }
        if (!near) ++r.falsePositives;
      }
    }
  });
  for (char f : found) r.found += f;
  return r;
}

}  // namespace train
