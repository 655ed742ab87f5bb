// The feature cascade's window scan: two passes per scale over a fixed grid, the nose mode's
// deepest-reaching fall-back, grouping of the hits and merging of neighbouring groups.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/detect/Integral.h"
#include "engine/kit/Storage.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/OutlineImage.h"

namespace {

struct ScanWork {
  uint8_t* mask;
  ImageHeader* sum;
  ImageHeader* sqsum;
  int32_t* depth;  // per image pixel, mode 2
  int32_t* sizes;  // two per image pixel: scaled window width and height
};

// One pixel's depth-map update of the nose mode.
void NoteDepth(ScanWork& w, int32_t width, int32_t x, int32_t y, int32_t r, int32_t ws, int32_t hs) {
  const int64_t i = static_cast<int64_t>(y) * width + x;
  if (r < w.depth[i]) {
    w.depth[i] = r;
    w.sizes[2 * i] = ws;
    w.sizes[2 * i + 1] = hs;
  }
}

struct ClassSum {
  int64_t n, x, y, width, height, score;
};

// Groups the raw candidates into `grouped` (rounded class means).
void GroupCandidates(MemMgr* mgr, Seq* raw, Seq* grouped, MemStorage* child) {
  Seq* labels = nullptr;
  const int32_t classes = SeqPartition(mgr, raw, child, &labels, CandidatesSimilar, nullptr, 0);
  if (classes <= 0 || !labels) return;
  auto* sums = static_cast<ClassSum*>(AlignedCalloc(sizeof(ClassSum) * static_cast<size_t>(classes), mgr));
  if (!sums) return;
  for (int32_t i = 0; i < raw->total; ++i) {
    const ScanCandidate* c = SeqAt<ScanCandidate>(raw, i);
    const int32_t label = *SeqAt<int32_t>(labels, i);
    if (label < 0 || label >= classes) continue;
    ClassSum& s = sums[label];
    ++s.n;
    s.x += c->x;
    s.y += c->y;
    s.width += c->width;
    s.height += c->height;
    s.score += c->score;
  }
  int64_t minimum = classes > 2 ? 2 : 1;
  bool any = false;
  for (int32_t k = 0; k < classes; ++k) any = any || sums[k].n >= minimum;
  if (!any) minimum = 1;
  for (int32_t k = 0; k < classes; ++k) {
    const ClassSum& s = sums[k];
    if (s.n < minimum || s.n == 0) continue;
    ScanCandidate g{};
    g.score = s.score;
    g.x = static_cast<int32_t>((s.n + 2 * s.x) / (2 * s.n));
    g.y = static_cast<int32_t>((s.n + 2 * s.y) / (2 * s.n));
    g.width = static_cast<int32_t>((s.n + 2 * s.width) / (2 * s.n));
    g.height = static_cast<int32_t>((s.n + 2 * s.height) / (2 * s.n));
    g.neighbours = static_cast<int32_t>(s.n);
    if (!SeqPush(grouped, &g, mgr)) break;
  }
  AlignedFree(&sums, mgr);
}

}  // namespace

bool FeatureCandidatesJoin(const ScanCandidate& m, const ScanCandidate& c) {
  const double dx = static_cast<double>(m.x) - c.x, dy = static_cast<double>(m.y) - c.y;
  const int32_t d = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
  return d < (((c.width + m.width) / 2) * 2) / 5;
}

namespace {

// Merges neighbouring groups into the results, sweep after sweep, through the emptied raw sequence.
void MergeGroups(MemMgr* mgr, Seq* grouped, Seq* cluster, Seq* result) {
  const int32_t n = grouped->total;
  if (n <= 0) return;
  auto* merged = static_cast<uint8_t*>(AlignedCalloc(static_cast<size_t>(n), mgr));
  if (!merged) return;
  bool pending = true;
  while (pending) {
    pending = false;
    SeqClear(cluster);
    for (int32_t i = 0; i < n; ++i) {
      if (merged[i]) continue;
      const ScanCandidate* c = SeqAt<ScanCandidate>(grouped, i);
      bool join = cluster->total == 0;
      for (int32_t j = 0; !join && j < cluster->total; ++j)
        join = FeatureCandidatesJoin(*SeqAt<ScanCandidate>(cluster, j), *c);
      if (!join) {
        pending = true;
        continue;
      }
      if (!SeqPush(cluster, c, mgr)) {
        AlignedFree(&merged, mgr);
        return;
      }
      merged[i] = 1;
    }
    if (cluster->total == 0) break;
    ScanCandidate r{};
    int64_t sn = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    r.score = SeqAt<ScanCandidate>(cluster, 0)->score;
    for (int32_t j = 0; j < cluster->total; ++j) {
      const ScanCandidate* m = SeqAt<ScanCandidate>(cluster, j);
      r.score = std::min(r.score, m->score);
      sn += m->neighbours;
      sx += static_cast<int64_t>(m->x) * m->neighbours;
      sy += static_cast<int64_t>(m->y) * m->neighbours;
      sw += static_cast<int64_t>(m->width) * m->neighbours;
      sh += static_cast<int64_t>(m->height) * m->neighbours;
    }
    const int64_t div = sn != 0 ? sn : 1;
    r.x = static_cast<int32_t>(sx / div);
    r.y = static_cast<int32_t>(sy / div);
    r.width = static_cast<int32_t>(sw / div);
    r.height = static_cast<int32_t>(sh / div);
    r.neighbours = static_cast<int32_t>(sn);
    SeqPush(result, &r, mgr);
    SeqClear(cluster);
  }
  AlignedFree(&merged, mgr);
}

}  // namespace

int32_t FeatureScanPlan(int32_t W, int32_t H, int32_t windowWidth, int32_t windowHeight, double scaleFactor,
                        FeatureScanScale* out, int32_t capacity) {
  if (windowWidth <= 0 || !(scaleFactor > 1.0)) return 0;
  const double F = static_cast<double>(std::min(W, H) - 1) / windowWidth;
  int32_t n = 0;
  // Scales 1, f, f^2, ... while they stay within F; the scale 1 is always tried.
  for (double s = 1.0; s == 1.0 || s <= F; s *= scaleFactor) {
    FeatureScanScale p{};
    p.scale = s;
    p.step = static_cast<int32_t>(std::max(s, 2.0) * 1024);
    p.windowWidth = static_cast<int32_t>(windowWidth * s + 0.5);
    p.windowHeight = static_cast<int32_t>(windowHeight * s + 0.5);
    p.rows = static_cast<int32_t>(((static_cast<int64_t>(H) - p.windowHeight) * 1024 - p.step / 2) / p.step);
    p.cols = static_cast<int32_t>(((static_cast<int64_t>(W) - p.windowWidth) * 1024 - p.step / 2) / p.step);
    if (n < capacity) out[n] = p;
    if (++n >= 4096) break;
  }
  return n;
}

Seq* FeatureCascadeScan(MemMgr* mgr, const void* image, FeatureCascade* cascade, MemStorage* storage,
                        double scaleFactor, int32_t mode, int32_t* found) {
  if (found) *found = 0;
  MatrixHeader img{};
  if (!cascade || cascade->tag != FEATURE_CASCADE_TAG || !storage || !MatrixViewOf(image, &img) ||
      MatrixTypeCode(img) != CODE_8U || !(scaleFactor > 1.0))
    return nullptr;
  const int32_t W = img.cols, H = img.rows;
  // Set-up.
  const int32_t gridX =
      static_cast<int32_t>(((W - static_cast<int32_t>(cascade->width + 0.5)) - 2) * 0.5 + 0.5);
  const int32_t gridY =
      static_cast<int32_t>(((H - static_cast<int32_t>(cascade->height + 0.5)) - 2) * 0.5 + 0.5);
  if (gridX <= 0 || gridY <= 0) return nullptr;
  const int64_t maskBytes = (static_cast<int64_t>(gridX) * gridY + 3) & ~int64_t{3};
  const int64_t pixels = static_cast<int64_t>(W) * H;
  const int64_t integralBytes = 4 * static_cast<int64_t>(W + 1) * (H + 1);
  const int64_t flatBytes = maskBytes + 12 * pixels + 64 + 2 * integralBytes + 256;
  if (flatBytes > 0x3FFFFFFF) return nullptr;

  MemStorage* child = StorageCreateChild(storage, mgr);
  Seq* raw = child ? SeqCreate(0, sizeof(Seq), sizeof(ScanCandidate), child, mgr) : nullptr;
  Seq* grouped = raw ? SeqCreate(0, sizeof(Seq), sizeof(ScanCandidate), child, mgr) : nullptr;
  Seq* result = grouped ? SeqCreate(0, sizeof(Seq), sizeof(ScanCandidate), storage, mgr) : nullptr;
  FlatStorage* flat = result ? FlatStorageCreate(static_cast<int32_t>(flatBytes), mgr, true) : nullptr;
  ScanWork w{};
  if (flat) {
    w.mask = static_cast<uint8_t*>(StorageAlloc(static_cast<int32_t>(maskBytes), flat));
    w.depth = static_cast<int32_t*>(StorageAlloc(static_cast<int32_t>(4 * pixels), flat));
    w.sizes = static_cast<int32_t*>(StorageAlloc(static_cast<int32_t>(8 * pixels), flat));
    const uint64_t isize = static_cast<uint64_t>(W + 1) | (static_cast<uint64_t>(H + 1) << 32);
    w.sum = ImageCreate(isize, DEPTH_32S, 1, flat, true);
    w.sqsum = ImageCreate(isize, DEPTH_32S, 1, flat, true);
  }
  if (!w.mask || !w.depth || !w.sizes || !w.sum || !w.sqsum) {
    // Blocks that did not fit the flat storage came from the manager.
    if (flat) {
      auto outside = [&](void* p) {
        if (p && (static_cast<uint8_t*>(p) < flat->base ||
                  static_cast<uint8_t*>(p) >= flat->base + flat->capacity))
          AlignedFreeRaw(&p, mgr);
      };
      outside(w.mask), outside(w.depth), outside(w.sizes), outside(w.sum), outside(w.sqsum);
    }
    StorageFree(&flat);
    StorageRelease(&child, mgr);
    return result;  // null when even the result sequence could not be made
  }
  IntegralImage(&img, w.sum, w.sqsum);

  const int32_t full = cascade->fullStageCount;
  const bool twoPasses = full >= 3;
  const int32_t firstCount = twoPasses ? 2 : full;
  bool stop = false;
  FeatureScanScale plan[64];
  const int32_t scales =
      std::min(FeatureScanPlan(W, H, cascade->width, cascade->height, scaleFactor, plan, 64), 64);
  for (int32_t si = 0; si < scales && !stop; ++si) {
    const double s = plan[si].scale;
    const int32_t t = plan[si].step, ws = plan[si].windowWidth, hs = plan[si].windowHeight;
    const int32_t rows = plan[si].rows, cols = plan[si].cols;
    if (rows <= 0 || cols <= 0) continue;
    FeatureCascadeSetScale(cascade, w.sum, w.sqsum, s, 0);
    cascade->stageCount = firstCount;
    std::memset(w.mask, 0, static_cast<size_t>(maskBytes));
    auto inside = [&](int32_t x, int32_t y) {
      return x + cascade->reachX <= W + 1 && y + cascade->reachY <= H + 1;
    };
    for (int32_t j = 0; j < rows; ++j) {
      const int32_t y = (512 + j * t) >> 10;
      for (int32_t i = 0; i < cols; ++i) {
        const int32_t x = (512 + i * t) >> 10;
        if (!inside(x, y)) continue;
        const int32_t r = FeatureCascadeRun(cascade, x, y, 0);
        if (r >= 1) {
          if (i < gridX && j < gridY) w.mask[static_cast<int64_t>(j) * gridX + i] = 255;
        } else if (mode == FEATURE_SCAN_NOSE) {
          NoteDepth(w, W, x, y, r, ws, hs);
        }
      }
    }
    cascade->stageCount = full;
    if (twoPasses) {
      for (int32_t j = 0; j < rows && j < gridY && !stop; ++j) {
        const int32_t y = (512 + j * t) >> 10;
        for (int32_t i = 0; i < cols && i < gridX; ++i) {
          if (w.mask[static_cast<int64_t>(j) * gridX + i] != 255) continue;
          const int32_t x = (512 + i * t) >> 10;
          const int32_t r = FeatureCascadeRun(cascade, x, y, firstCount);
          if (r >= 1) {
            const ScanCandidate c{0, x, y, ws, hs, 0, 0};
            if (!SeqPush(raw, &c, mgr)) {
              stop = true;
              break;
            }
          } else if (mode == FEATURE_SCAN_NOSE) {
            NoteDepth(w, W, x, y, r, ws, hs);
          }
        }
      }
    }
  }
  cascade->stageCount = full;

  // After the scales: the nose mode's fall-back, then grouping and merging.
  if (raw->total == 0 && mode == FEATURE_SCAN_NOSE) {
    int32_t g = 0;
    for (int64_t i = 0; i < pixels; ++i) g = std::min(g, w.depth[i]);
    if (g < 0) {
      for (int64_t i = 0; i < pixels; ++i) {
        if (w.depth[i] != g) continue;
        const ScanCandidate c{0,
                              static_cast<int32_t>(i % W),
                              static_cast<int32_t>(i / W),
                              w.sizes[2 * i],
                              w.sizes[2 * i + 1],
                              0,
                              0};
        if (!SeqPush(raw, &c, mgr)) break;
      }
    }
  } else if (raw->total > 0 && found) {
    *found = 1;
  }
  GroupCandidates(mgr, raw, grouped, child);
  MergeGroups(mgr, grouped, raw, result);
  StorageFree(&flat);
  StorageRelease(&child, mgr);
  return result;
}
