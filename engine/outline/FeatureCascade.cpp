// Loading, per-scale preparation and window evaluation of the feature cascades.
#include "engine/outline/FeatureCascade.h"

#include <cmath>
#include <cstring>

#include "engine/kit/Storage.h"
#include "engine/outline/OutlineImage.h"

namespace {

// Little-endian reader that refuses to run past the blob.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool ok = true;
  // After one failed read ok stays false and nothing more is consumed, so a caller may read
  // several fields and test ok once.
  bool Take(void* out, size_t n) {
    if (!ok || left < n) {
      ok = false;
      return false;
    }
    std::memcpy(out, p, n);  // the engine's targets are little-endian
    p += n;
    left -= n;
    return true;
  }
  template <typename T>
  T Get() {
    // The value starts at zero, so a failed read returns 0 rather than stray bytes.
    T v{};
    Take(&v, sizeof v);
    return v;
  }
};

// Bump allocation inside the cascade's block; null once the block is used up.
struct Carver {
  uint8_t* base;
  int64_t used;
  int64_t capacity;
  template <typename T>
  T* Take(int64_t count) {
    // Sizes round up to 8 bytes, so every later piece stays 8-aligned relative to the base: 12
    // bytes take 16.
    const int64_t bytes = (static_cast<int64_t>(sizeof(T)) * count + 7) & ~int64_t{7};
    if (count < 0 || used + bytes > capacity) return nullptr;
    T* out = reinterpret_cast<T*>(base + used);
    used += bytes;
    return out;
  }
};

// Adds as unsigned, because signed overflow is undefined in C++ while this wraps.
int64_t WrapAdd64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Four corner offsets relative to the window's origin give the sum. The unsigned arithmetic lets
// wrapped table entries cancel, so the result holds as long as the rectangle's own sum fits 32
// bits.
int32_t RectSum(const int32_t* sum, const ScaledRect& r, int64_t index) {
  const uint32_t v =
      static_cast<uint32_t>(sum[index + r.bottomRight]) + static_cast<uint32_t>(sum[index + r.topLeft]) -
      static_cast<uint32_t>(sum[index + r.topRight]) - static_cast<uint32_t>(sum[index + r.bottomLeft]);
  return static_cast<int32_t>(v);
}

// s is the scale times 1024, and 512 rounds to nearest: 10 at scale 1.25 is (12800 + 512) >> 10 =
// 13.
int32_t ScaleCoord(int32_t v, int32_t s) {
  return (v * s + 512) >> 10;
}

}  // namespace

// Reads the blob strictly in order and carves the cascade, stages and classifiers from one zeroed
// block. The blob is not referenced afterwards; the caller ends the result with
// FeatureCascadeRelease.
FeatureCascade* FeatureCascadeLoad(MemMgr* mgr, const uint8_t* blob, size_t size) {
  if (!blob) return nullptr;
  Reader rd{blob, size};
  const int32_t hint = rd.Get<int32_t>();
  const int32_t stageCount = rd.Get<uint8_t>();
  const int32_t width = rd.Get<uint8_t>();
  const int32_t height = rd.Get<uint8_t>();
  // FeatureCascadeSetScale subtracts 2 from both sizes, so anything under 3 would leave no
  // variance window.
  if (!rd.ok || hint < 0 || width < 3 || height < 3) return nullptr;
  const int64_t capacity = (static_cast<int64_t>(hint) + FEATURE_CASCADE_RESERVE + 3) & ~int64_t{3};
  // The limit of 1 GiB also keeps the capacity within the 32-bit blockBytes.
  if (capacity > 0x40000000) return nullptr;
  auto* block = static_cast<uint8_t*>(AlignedCalloc(static_cast<size_t>(capacity), mgr));
  if (!block) return nullptr;
  Carver cv{block, 0, capacity};
  // Must be the first piece taken: the cascade then sits at the block's start, and freeing its
  // pointer frees everything.
  auto* c = cv.Take<FeatureCascade>(1);
  FeatureStage* stages = c ? cv.Take<FeatureStage>(stageCount) : nullptr;
  bool ok = c && stages;
  if (ok) {
    c->tag = FEATURE_CASCADE_TAG;
    c->stageCount = c->fullStageCount = stageCount;
    c->reserved[0] = 1;
    c->width = c->scaledWidth = width;
    c->height = c->scaledHeight = height;
    c->scale = 1.0;
    c->stages = stages;
    c->blockBytes = static_cast<int32_t>(capacity);
  }
  for (int32_t k = 0; ok && k < stageCount; ++k) {
    FeatureStage& st = stages[k];
    const int32_t count = rd.Get<int32_t>();
    st.threshold = rd.Get<int64_t>();
    if (!rd.ok || count < 0) {
      ok = false;
      break;
    }
    st.count = count;
    if (count > 0) {
      // Assumed until a classifier with three rectangles clears it; evaluation uses it to skip the
      // third one.
      st.twoRects = true;
      st.classifiers = cv.Take<FeatureClassifier>(count);
      if (!st.classifiers) ok = false;
    }
    for (int32_t i = 0; ok && i < count; ++i) {
      FeatureClassifier& cl = st.classifiers[i];
      cl.nodeCount = 1;
      cl.leaves = cv.Take<int64_t>(2);
      cl.leftLink = cv.Take<int32_t>(1);
      cl.rightLink = cv.Take<int32_t>(1);
      cl.threshold = cv.Take<int32_t>(1);
      cl.node = cv.Take<FeatureNode>(1);
      cl.feature = cv.Take<ScaledFeature>(1);
      if (!cl.feature) {  // the last reservation fails first once the block is used up
        ok = false;
        break;
      }
      cl.leaves[0] = rd.Get<int64_t>();
      cl.leaves[1] = rd.Get<int64_t>();
      *cl.leftLink = rd.Get<int8_t>();
      *cl.rightLink = rd.Get<int8_t>();
      *cl.threshold = rd.Get<int32_t>();
      cl.node->tag = rd.Get<uint8_t>();
      const int32_t rects = rd.Get<int8_t>();
      // Bounds the index into node->rects; an absent third rectangle keeps width 0 from the zeroed
      // block, which is how scaling recognises it.
      if (!rd.ok || rects < 2 || rects > 3) {
        ok = false;
        break;
      }
      if (rects != 2) st.twoRects = false;
      for (int32_t r = 0; r < rects; ++r) {
        FeatureRect& fr = cl.node->rects[r];
        fr.code = rd.Get<int8_t>();
        fr.x = rd.Get<uint8_t>();
        fr.y = rd.Get<uint8_t>();
        fr.width = rd.Get<uint8_t>();
        fr.height = rd.Get<uint8_t>();
        // A rectangle must lie inside the window and have an area; the scan relies on it.
        if (!rd.ok || fr.width == 0 || fr.height == 0 || fr.x + fr.width > width ||
            fr.y + fr.height > height) {
          ok = false;
          break;
        }
      }
    }
  }
  if (!ok) {
    // A cascade that stopped filling part-way must never be evaluated: none is returned.
    AlignedFree(&block, mgr);
    return nullptr;
  }
  return c;
}

// The tag must match before anything is freed; stages and classifiers go with the same block.
void FeatureCascadeRelease(FeatureCascade** cascade, MemMgr* mgr) {
  if (!cascade || !*cascade || (*cascade)->tag != FEATURE_CASCADE_TAG) return;
  (*cascade)->tag = 0;
  AlignedFree(cascade, mgr);
}

// Turns the model's rectangles into offsets for one scale and one pair of integral images; it must
// run before FeatureCascadeRun and again when the row step changes. Writing the condition as
// !(scale > 0) also rejects NaN.
void FeatureCascadeSetScale(FeatureCascade* c, const void* sum, const void* sqsum, double scale,
                            int32_t firstStage) {
  if (!c || !(scale > 0)) return;
  if (!MatrixViewOf(sum, &c->sum) || !MatrixViewOf(sqsum, &c->sqsum)) return;
  // Elements per row. The squared sums are indexed with the same value, so both tables need the
  // same step.
  c->sumCols = c->sum.step / 4;
  c->scale = scale;
  c->scaledWidth = static_cast<int32_t>(c->width * scale + 0.5);
  c->scaledHeight = static_cast<int32_t>(c->height * scale + 0.5);
  // The variance window leaves out a border of about one model pixel. For width 20 at scale 1.5: e
  // = 2, vw = 27 and scaledWidth = 30.
  const int32_t e = static_cast<int32_t>(scale + 0.5);
  const int32_t vw = static_cast<int32_t>((c->width - 2) * scale + 0.5);
  const int32_t vh = static_cast<int32_t>((c->height - 2) * scale + 0.5);
  c->area = static_cast<int64_t>(vw) * vh;
  const int32_t cols = c->sumCols;
  c->varTopLeft = e * cols + e;
  c->varTopRight = e * cols + e + vw;
  c->varBottomLeft = (e + vh) * cols + e;
  c->varBottomRight = (e + vh) * cols + e + vw;
  // Columns and rows touched from the window's origin, one past the largest offset; the rectangles
  // below can only raise them.
  int32_t reachX = e + vw + 1, reachY = e + vh + 1;
  // 2^62 divided by the area, so that the weights below need no division per rectangle.
  const int64_t inv =
      c->area > 0 ? static_cast<int64_t>(4611686018427387904.0 / static_cast<double>(c->area)) : 0;
  const int32_t s = static_cast<int32_t>(scale * 1024);
  // Earlier stages keep the offsets of a previous call, and the reach then covers only the stages
  // prepared here and the variance window.
  for (int32_t k = firstStage < 0 ? 0 : firstStage; k < c->fullStageCount; ++k) {
    const FeatureStage& st = c->stages[k];
    for (int32_t i = 0; i < st.count; ++i) {
      const FeatureNode& node = *st.classifiers[i].node;
      ScaledFeature& f = *st.classifiers[i].feature;
      const int32_t rects = node.rects[2].width != 0 ? 3 : 2;
      int64_t acc = 0;
      int32_t area0 = 0;
      for (int32_t r = 0; r < 3; ++r) {
        ScaledRect& out = f.rects[r];
        out = ScaledRect{};
        if (r >= rects) continue;
        const FeatureRect& in = node.rects[r];
        // Position and size are rounded separately, so an edge can move: x = 3 and width 3 at
        // scale 1.5 end at 5 + 5 = 10, not 9. The reach is therefore taken from the rounded
        // values.
        const int32_t x = ScaleCoord(in.x, s), y = ScaleCoord(in.y, s);
        const int32_t w = ScaleCoord(in.width, s), h = ScaleCoord(in.height, s);
        out.present = true;
        out.topLeft = y * cols + x;
        out.topRight = y * cols + x + w;
        out.bottomLeft = (y + h) * cols + x;
        out.bottomRight = (y + h) * cols + x + w;
        if (x + w + 1 > reachX) reachX = x + w + 1;
        if (y + h + 1 > reachY) reachY = y + h + 1;
        if (r == 0) {
          area0 = w * h;
        } else {
          // Gives code / area in units of 2^-20, rounded by the added half; codes other than 2
          // count as 3. Code 2 with area 100 yields 20972.
          const uint64_t weighted =
              static_cast<uint64_t>(inv) * (in.code == 2 ? 2u : 3u) + (uint64_t{1} << 41);
          out.weight = static_cast<int32_t>(weighted >> 42);
          acc += static_cast<int64_t>(out.weight) * w * h;
        }
      }
      // Rectangle 0 balances the others so that a flat window sums to about zero.
      f.rects[0].weight = area0 > 0 ? static_cast<int32_t>(((area0 >> 1) - acc) / area0) : 0;
    }
  }
  c->reachX = reachX;
  c->reachY = reachY;
}

// Returns 1 when no stage rejects the window, otherwise minus the rejecting stage's index.
// Rejection by stage 0 gives 0, and -1 also means too little contrast, so only a positive result
// is a pass. The caller must keep the reach inside the tables.
int32_t FeatureCascadeRun(const FeatureCascade* c, int32_t x, int32_t y, int32_t startStage) {
  const int32_t* sum = reinterpret_cast<const int32_t*>(c->sum.data);
  const int32_t* sq = reinterpret_cast<const int32_t*>(c->sqsum.data);
  const int64_t index = static_cast<int64_t>(y) * c->sumCols + x;
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(sum[index + c->varBottomRight]) +
                                         static_cast<uint32_t>(sum[index + c->varTopLeft]) -
                                         static_cast<uint32_t>(sum[index + c->varTopRight]) -
                                         static_cast<uint32_t>(sum[index + c->varBottomLeft]));
  // The squared-sum term is 32 bits wide and wraps on very bright, very large windows; the trained
  // thresholds were fitted with exactly this arithmetic, so it stays.
  const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(sq[index + c->varBottomRight]) +
                                         static_cast<uint32_t>(sq[index + c->varTopLeft]) -
                                         static_cast<uint32_t>(sq[index + c->varTopRight]) -
                                         static_cast<uint32_t>(sq[index + c->varBottomLeft]));
  // Area times the squared sum minus the sum squared, which is the variance times the area
  // squared.
  const uint64_t spread = static_cast<uint64_t>(c->area) * static_cast<uint64_t>(static_cast<int64_t>(q)) -
                          static_cast<uint64_t>(static_cast<int64_t>(s) * s);
  const int64_t v = static_cast<int64_t>(spread * 65536u);
  // spread is a whole number, so a single unit already gives 65536; a flat window gives 0 and
  // stops here, before the division by the area.
  if (v < 10000 || c->area <= 0) return -1;
  // Standard deviation in units of 2^-20. Area 100 and deviation 10 give v = 65536000000, root
  // 256000 and nf = 10485760.
  const int64_t nf = static_cast<int64_t>(std::sqrt(static_cast<double>(v))) * 4096 / c->area;
  for (int32_t k = startStage; k < c->stageCount; ++k) {
    const FeatureStage& st = c->stages[k];
    int64_t acc = 0;
    for (int32_t i = 0; i < st.count; ++i) {
      const FeatureClassifier& cl = st.classifiers[i];
      const ScaledFeature& f = *cl.feature;
      uint32_t value =
          static_cast<uint32_t>(f.rects[0].weight) * static_cast<uint32_t>(RectSum(sum, f.rects[0], index)) +
          static_cast<uint32_t>(f.rects[1].weight) * static_cast<uint32_t>(RectSum(sum, f.rects[1], index));
      if (!st.twoRects && f.rects[2].present)
        value +=
            static_cast<uint32_t>(f.rects[2].weight) * static_cast<uint32_t>(RectSum(sum, f.rects[2], index));
      const int64_t product =
          static_cast<int64_t>(static_cast<uint64_t>(nf) * static_cast<uint64_t>(int64_t{*cl.threshold}));
      // Scales the trained threshold by the window's contrast: with the nf above, a threshold of
      // 2048 becomes 10.
      const int32_t t = static_cast<int32_t>(product >> 31);
      acc = WrapAdd64(acc, static_cast<int32_t>(value) < t ? cl.leaves[0] : cl.leaves[1]);
    }
    // The margin shifts every stage's threshold by the same amount; a sum equal to the shifted
    // threshold passes.
    if (acc < WrapAdd64(st.threshold, FEATURE_CASCADE_STAGE_MARGIN)) return -k;
  }
  return 1;
}
