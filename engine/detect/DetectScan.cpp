// The scan of one Detect: the pyramid of level images, the view passes and their window jobs, and
// the final phase.
#include <math.h>
#include <string.h>
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/detect/Detector.h"
#include "engine/detect/Integral.h"
#include "engine/detect/WorkerPool.h"
#include "engine/kit/Image.h"

namespace {

constexpr double kShrink = 0.8333333333333334;
// The border of a level, in level pixels: a whole number of the scan's steps (1 and 1.5 pixels), so
// that the windows inside the level are those of a level without it.
constexpr int32_t kBorder = 3;

MatrixHeader Matrix(int32_t rows, int32_t cols, int32_t type, void* data, int32_t step) {
  MatrixHeader m{};
  MatrixInitHeader(&m, rows, cols, type, data, step);
  return m;
}

struct ResizeJob {
  int32_t* scratch;
  MatrixHeader src, dst, integral;
  int32_t sw, sh, dw, dh;
};

void ResizeJobRun(void* arg) {
  auto* j = static_cast<ResizeJob*>(arg);
  AreaResize(j->scratch, &j->src, &j->dst, &j->integral, j->sw, j->sh, j->dw, j->dh);
}

// The level (or the normalised level) inside its border.
uint8_t* LevelInside(QuorvelState* st, int which) {
  uint8_t* level = which == 0 ? st->levels : st->normLevel.data;
  return level + static_cast<int64_t>(st->margin) * st->planeStep + st->margin;
}

ResizeJob MakeResize(QuorvelState* st, int which) {
  ResizeJob j{};
  j.scratch = st->resizeScratch[which];
  uint8_t* src = which == 0 ? st->work.data : st->normalised.data;
  const int32_t Q = st->Q - 2 * st->margin, R = st->R - 2 * st->margin;
  j.src = Matrix(st->H, st->W, CODE_8U, src, st->planeStep);
  j.dst = Matrix(R, Q, CODE_8U, LevelInside(st, which), st->planeStep);
  j.integral = Matrix(st->H + 1, 1024, CODE_32S, which == 0 ? st->workSum : st->normSum, 4096);
  j.sw = st->W;
  j.sh = st->H;
  j.dw = Q;
  j.dh = R;
  return j;
}

// Fills the level's border with its edge pixels repeated.
void FillBorder(QuorvelState* st, int which) {
  const int32_t m = st->margin;
  if (m == 0) return;
  uint8_t* level = which == 0 ? st->levels : st->normLevel.data;
  const int32_t ps = st->planeStep, Q = st->Q - 2 * m, R = st->R - 2 * m;
  for (int32_t y = m; y < m + R; ++y) {
    uint8_t* row = level + static_cast<int64_t>(y) * ps;
    memset(row, row[m], static_cast<size_t>(m));
    memset(row + m + Q, row[m + Q - 1], static_cast<size_t>(m));
  }
  for (int32_t y = 0; y < m; ++y) {
    memcpy(level + static_cast<int64_t>(y) * ps, level + static_cast<int64_t>(m) * ps,
           static_cast<size_t>(st->Q));
    memcpy(level + static_cast<int64_t>(m + R + y) * ps, level + static_cast<int64_t>(m + R - 1) * ps,
           static_cast<size_t>(st->Q));
  }
}

// The border a level of scale P gets while windows may reach over the edge: kBorder where the level
// and its border fit the buffers.
int32_t MarginAt(const QuorvelState* st, double P) {
  const int32_t m = st->levelReach > 0 ? kBorder : 0;
  const int32_t Q = static_cast<int32_t>(st->W / P), R = static_cast<int32_t>(st->H / P);
  return Q + 2 * m <= st->planeStep && R + 2 * m <= st->setupSide ? m : 0;
}

void LevelIntegrals(QuorvelState* st) {
  const uint64_t size = static_cast<uint32_t>(st->Q) | static_cast<uint64_t>(static_cast<uint32_t>(st->R))
                                                           << 32;
  IntegralImages16(st->levels, st->planeStep, st->level16, 2048, !st->recheck ? st->levelSq : nullptr, 4096,
                   size);
  const MatrixHeader i16 = Matrix(st->R + 3, 1024, CODE_16S, st->level16, 2048);
  for (int32_t k = 1; k <= 3; ++k) {
    const int32_t n = 1 << k;
    MatrixHeader dst = Matrix(st->R, st->Q, CODE_8U, st->levels + k * st->levelPlaneBytes, st->planeStep);
    if (st->Q - n + 1 > 0 && st->R - n + 1 > 0) BoxAverage(&dst, &i16, st->Q - n + 1, st->R - n + 1, k, 0, 0);
  }
}

struct Bounds {
  int32_t topMin, topMax, leftMin, leftMax;
};

Bounds LevelBounds(const QuorvelState* st, bool first) {
  const int32_t Q = st->Q - 2 * st->margin, R = st->R - 2 * st->margin;
  const int32_t cut = first ? 10 : 9;
  Bounds b{0, R - 20, 0, Q - 20};
  const int32_t defaultTop = (5 * R + 50) / 100 - 9 > 0 ? (5 * R + 50) / 100 - 9 : 0;
  switch (st->mode) {
    case 3:
      // A turned scan looks at the whole level: its rows near the top and bottom hold the turned
      // photo's middle too.
      if (Q > 89 && !st->turnedRun) {
        b.topMin = defaultTop;
        const int32_t end = (85 * R + 50) / 100 - 9;
        b.topMax = end < R - 20 ? end : R - 20;
      }
      break;
    case 4:
    case 5: {
      if (Q > 89) {
        const int32_t lo = st->mode == 4 ? 5 : 15, hi = st->mode == 4 ? 85 : 95;
        const int32_t start = (lo * Q + 50) / 100 - 9;
        const int32_t end = (hi * Q + 50) / 100 - cut;
        b.leftMin = start > 0 ? start : 0;
        b.leftMax = end < Q - 20 ? end : Q - 20;
      }
      break;
    }
    default:
      b.topMin = defaultTop;
      break;
  }
  return b;
}

bool Empty(const Bounds& b) {
  return b.topMin > b.topMax || b.leftMin > b.leftMax;
}

// The bounds in the bordered level's pixels: where a bound is the level's own edge, the windows go on
// into the border. Empty when the level itself holds no window.
Bounds PassBounds(const QuorvelState* st, bool first) {
  const Bounds b = LevelBounds(st, first);
  const int32_t m = st->margin, Q = st->Q - 2 * m, R = st->R - 2 * m;
  if (Empty(b) || m == 0) return b;
  return Bounds{b.topMin == 0 ? 0 : b.topMin + m, b.topMax == R - 20 ? st->R - 20 : b.topMax + m,
                b.leftMin == 0 ? 0 : b.leftMin + m, b.leftMax == Q - 20 ? st->Q - 20 : b.leftMax + m};
}

// Whether the window at (x, y) of the bordered level hangs over the level's edge by more than the
// reach.
bool Beyond(const QuorvelState* st, int32_t x, int32_t y) {
  const int32_t m = st->margin, u = st->levelReach < m ? st->levelReach : m;
  return m > 0 && (x < m - u || y < m - u || x > st->Q - m - 20 + u || y > st->R - m - 20 + u);
}

// Whether the window at (x, y) of the bordered level hangs over the level's edge.
bool InBorder(const QuorvelState* st, int32_t x, int32_t y) {
  const int32_t m = st->margin;
  return m > 0 && (x < m || y < m || x > st->Q - m - 20 || y > st->R - m - 20);
}

void Enumerate(QuorvelState* st, const Bounds& b) {
  const int32_t S = st->scaleCode;
  const int32_t step = S > 3174.4 ? 1024 : 1536;
  const int32_t capacity = 3 * st->V;
  int32_t n = 0;
  for (int32_t y = b.topMin * 1024 + 512; y - 512 <= b.topMax * 1024; y += step) {
    const int32_t yi = y >> 10;
    const int32_t mr = (S * (yi - st->margin + 10)) >> 11;
    if (mr < 0 || mr >= st->mask.height) continue;
    const uint8_t* maskRow = st->mask.data + static_cast<int64_t>(mr) * st->mask.step;
    for (int32_t x = b.leftMin * 1024; x <= b.leftMax * 1024; x += step) {
      const int32_t xi = (x + 512) >> 10;
      const int32_t mc = ((S * 10) >> 11) + ((S * (xi - st->margin)) >> 11);
      if (mc < 0 || mc >= st->mask.width || maskRow[mc] != 1) continue;
      if (Beyond(st, xi, yi)) continue;
      if (n >= capacity) break;
      st->positions[n++] = PointWindow{yi << 10 | xi, 0};
    }
  }
  st->positionCount = n;
}

void FacesAtScale(QuorvelState* st) {
  CandListClear(st->facesAtLevel);
  const int32_t a = static_cast<int32_t>(1024.0 / st->P);
  for (int32_t i = 0; i < st->faces->count; ++i) {
    if (Quorvel_FaceOpen(st, i)) continue;
    const QuorvelFace& f = st->faces->faces[i];
    QuorvelCandidate c{};
    c.x = (a * f.rect[0]) >> 10;
    c.y = (a * f.rect[1]) >> 10;
    if (c.x < 0) c.x = 0;
    if (c.y < 0) c.y = 0;
    c.width = (a * (f.rect[2] - f.rect[0] + 1)) >> 10;
    c.height = (a * (f.rect[3] - f.rect[1] + 1)) >> 10;
    c.x += st->margin;
    c.y += st->margin;
    CandListPush(st->facesAtLevel, c);
  }
}

bool InsideFace(const QuorvelState* st, int32_t x, int32_t y) {
  bool inside = false;
  CandListForEach(st->facesAtLevel, [&](const QuorvelCandidate& f) {
    if (f.x < x + 10 && x + 10 < f.x + f.width && f.y < y + 10 && y + 10 < f.y + f.height) inside = true;
  });
  return inside;
}

bool Push(QuorvelJob* job, int32_t x, int32_t y, int32_t score) {
  const int32_t S = job->state->scaleCode, m = job->state->margin;
  QuorvelCandidate c{score,
                     32 * job->family + job->subView,
                     (S * (x - m) + 512) >> 10,
                     (S * (y - m) + 512) >> 10,
                     (S * 20 + 512) >> 10,
                     (S * 20 + 512) >> 10,
                     1};
  return CandListPush(job->out, c);
}

void PushHit(QuorvelJob* job, const PointWindow& w, const PointWindow* next, int32_t score) {
  const int32_t x = w.position & 1023, y = w.position >> 10;
  if (!Push(job, x, y, score) || job->subView == 9 || job->subView == 10) return;
  const int32_t right = y << 10 | (x + 1);
  int32_t s;
  // A window inside the level probes no neighbour in the border.
  const QuorvelState* st = job->state;
  const bool inside = !InBorder(st, x, y);
  if (!next || next->position != right) {
    const PointWindow probe{right, w.factor};
    if (x + 1 <= st->Q - 20 && !(inside && InBorder(st, x + 1, y)) &&
        PointCascadeClassify(job->model, &probe, job->family, &s, 0) == 1) {
      Push(job, x + 1, y, s);
      return;
    }
  }
  const PointWindow down{(y + 1) << 10 | x, w.factor};
  if (y + 1 <= st->R - 20 && !(inside && InBorder(st, x, y + 1)) &&
      PointCascadeClassify(job->model, &down, job->family, &s, 0) == 1) {
    Push(job, x, y + 1, s);
  }
}

// Keeps a window of view 11 (on the level or on the normalised level) that passed the rule's depth
// of stages or more, result as the cascade returned it. Each such job writes its own records.
void NoteNearMiss(QuorvelJob* job, int32_t position, int32_t result) {
  QuorvelState* st = job->state;
  const int32_t slab = job->subView == 11 ? 0 : job->subView == 21 ? 1 : -1;
  if (slab < 0 || !st->nearPass[slab]) return;
  const int32_t depth = result > 0 ? job->model->stageCount : -result;
  int32_t& n = st->nearPassCount[slab];
  if (n >= st->nearPassCapacity) return;
  const int32_t S = st->scaleCode, side = (S * 20 + 512) >> 10;
  const QuorvelNearMissRule& rule = st->nearRule;
  // A window shallower than the rule's depth is kept only for the wide pools, when it is wide.
  if (depth < rule.depth && (depth < rule.wideDepth || !Quorvel_WidePool(rule, side, std::min(st->W, st->H))))
    return;
  const int32_t x = (position & 1023) - st->margin, y = (position >> 10) - st->margin;
  st->nearPass[slab][n++] = QuorvelNearMiss{(S * x + 512) >> 10,
                                            (S * y + 512) >> 10,
                                            side,
                                            static_cast<int16_t>(st->levelIndex),
                                            static_cast<uint8_t>(job->family),
                                            static_cast<uint8_t>(depth),
                                            static_cast<uint8_t>(slab),
                                            0,
                                            0};
}

int ClaimSlot(QuorvelState* st) {
  for (;;) {
    for (int i = 0; i < 4; ++i) {
      int32_t expected = 0;
      if (st->slotBusy[i].compare_exchange_strong(expected, 1)) return i;
    }
    std::this_thread::yield();
  }
}

PointWindow* SaveArea(QuorvelState* st, int32_t family, int32_t subView, int32_t* room) {
  int32_t before = 0;
  for (int32_t f = 0; f < family - 1; ++f) before += st->savedCount[f][subView];
  if (before > st->saveCapacity) before = st->saveCapacity;
  *room = st->saveCapacity - before;
  return st->saveAreas + static_cast<int64_t>(subView) * st->saveCapacity + before;
}

// Returns how many windows the job classified (listed windows it did not skip, or saved ones it
// re-checked).
int32_t ViewJob(QuorvelJob* job, bool first) {
  QuorvelState* st = job->state;
  PointCascade* model = job->model;
  const int32_t F = job->family, k = job->subView;
  if (st->recheck && !first) {
    int32_t room;
    const PointWindow* saved = SaveArea(st, F, k, &room);
    const int32_t n = st->savedCount[F - 1][k];
    int32_t checked = 0;
    for (int32_t i = 0; i < n && i < room; ++i) {
      const int32_t x = saved[i].position & 1023, y = saved[i].position >> 10;
      if (x > st->Q - 20 || y > st->R - 20 || InsideFace(st, x, y)) continue;
      int32_t score;
      ++checked;
      const int32_t g = PointCascadeClassify(model, &saved[i], F, &score, 3);
      if (g == 1) PushHit(job, saved[i], nullptr, score);
      NoteNearMiss(job, saved[i].position, g);
    }
    return checked;
  }
  if (job->count <= 0) return 0;
  if (model->rejectsAll) {
    // Every window the scan classifies is rejected by stage 0, so nothing is kept, found or saved;
    // sub-view 0's job still marks the windows it skips, those right after a rejected one.
    if (!first && k == 0) {
      int32_t d = -1;
      for (int32_t n = 0; n < st->scanCount; ++n) {
        const int32_t i = st->scanList[n];
        if (job->positions[i].position - d < 2) {
          st->clearMarks[i] = 1;
        } else {
          d = job->positions[i].position;
        }
      }
    }
    if (!first) st->savedCount[F - 1][k] = st->marginSaved[F - 1][k] = 0;
    return 0;
  }
  const int slot = ClaimSlot(st);
  PointWindow* kept = st->slots[slot];
  int32_t keptCount = 0, classified = 0;
  const int32_t c = (job->modelIndex >= 9 && job->modelIndex <= 11) ? -14 : -8;
  const int32_t stages = model->stageCount;
  const int32_t pre = first ? 2 : 3;
  model->stageCount = pre;
  // The windows this batch scans (factor set on a full-scan level, outside the faces found), in
  // position order, listed once for all its jobs.
  const int32_t* scan = st->scanList;
  const int32_t scanCount = st->scanCount;
  const PointWindow* positions = job->positions;
  uint8_t* marks = st->clearMarks;
  // Sub-view 0's job marks the windows it skips; they are cleared once the batch is over, so that
  // no other job sees them change under it.
  const bool markSkips = !first && k == 0;
  // A window right after the last classified one (the next column) is skipped when that one was
  // rejected by the first stages: by stage 0 or 1 (e -1 or 0) on the first level, by stages 0 to
  // 2 later.
  const uint32_t skipLow = first ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(-2);
  const uint32_t skipSpan = first ? 1u : 2u;
  auto skips = [&](int32_t position, int32_t last, int32_t result) {
    return position - last < 2 && static_cast<uint32_t>(result) - skipLow <= skipSpan;
  };
  // A window in the level's left border makes no window skip: the level's first column is tried as
  // it is without the border.
  const int32_t border = st->margin;
  int32_t e = 0, d = -1;
  auto note = [&](int32_t position, int32_t result) {
    if ((position & 1023) >= border) {
      e = result;
      d = position;
    }
  };
  const bool rows = PointCascadeKernel() != POINT_KERNEL_PLAIN;
  // A block covers span columns from its first window; with a spread kernel its lanes are the
  // listed windows there in order (up to sixteen), else lane k is the window k columns on.
  const int32_t width = PointCascadeRowWidth(), span = PointCascadeRowSpan(), most = PointCascadeBlockLanes();
  const bool spread = span > width;
  if (!rows) {
    for (int32_t n = 0; n < scanCount; ++n) {
      const int32_t i = scan[n];
      const PointWindow& w = positions[i];
      if (skips(w.position, d, e)) {
        if (markSkips) marks[i] = 1;
        continue;
      }
      const int32_t r = PointCascadeClassify(model, &w, F, nullptr, 0);
      ++classified;
      note(w.position, r);
      if (r > 0) kept[keptCount++] = w;
    }
  } else {
    // Pre-test results of the listed windows within one block of the first window the scan needs
    // (the row kernel's lanes), classified together; a window of the block that is then skipped
    // costs only its lane. Positions pack the row above bit 10 and no window starts past column
    // 1000, so a block of consecutive columns never reaches into the next row; a spread block
    // ends at the row's end.
    static_assert(20 * QUORVEL_MAX_FACE_SCALE - 20 + kPointRowLanes <= 1024);
    for (int32_t n = 0; n < scanCount;) {
      const int32_t lead = scan[n];
      const int32_t start = positions[lead].position;
      if (skips(start, d, e)) {
        if (markSkips) marks[lead] = 1;
        ++n;
        continue;
      }
      int32_t factors[kPointRowLanes] = {};
      uint8_t columns[kPointRowLanes] = {};
      uint32_t lanes = 0;
      int32_t end = n;
      // With a spread kernel the lanes go to the windows the scan classifies when every classified
      // one is rejected by the first stages, as nearly all are: a window right after such a one is
      // given no lane, as it will be skipped. laneOf holds each listed window's lane (-1: none).
      int8_t laneOf[kPointRowSpan];
      if (spread) {
        int32_t lastAt = d, count = 0;
        bool lastSkips = static_cast<uint32_t>(e) - skipLow <= skipSpan;
        for (; end < scanCount && count < most; ++end) {
          const PointWindow& o = positions[scan[end]];
          const int32_t at = o.position - start;
          if (at >= span || (o.position ^ start) >> 10) break;
          if (o.position - lastAt < 2 && lastSkips) {
            laneOf[end - n] = -1;
            continue;
          }
          laneOf[end - n] = static_cast<int8_t>(count);
          factors[count] = o.factor;
          columns[count] = static_cast<uint8_t>(at);
          lanes |= 1u << count++;
          if ((o.position & 1023) >= border) {
            lastAt = o.position;
            lastSkips = true;
          }
        }
      } else {
        for (; end < scanCount && end - n < most; ++end) {
          const PointWindow& o = positions[scan[end]];
          const int32_t at = o.position - start;
          if (at >= span || (o.position ^ start) >> 10) break;
          factors[at] = o.factor;
          columns[at] = static_cast<uint8_t>(at);
          laneOf[end - n] = static_cast<int8_t>(at);
          lanes |= 1u << at;
        }
      }
      int32_t results[kPointRowLanes];
      if (spread) {
        PointCascadeClassifySpread(model, start, columns, factors, lanes, F, 0, results, nullptr);
      } else {
        PointCascadeClassifyRow(model, start, factors, lanes, F, 0, results, nullptr);
      }
      // The block's windows in order: the first is classified, each later one unless it follows
      // a classified one that makes it skip. At one without a lane that is not skipped (it follows
      // a window that passed the first stages) the next block starts.
      int32_t t = n;
      for (; t < end; ++t) {
        const PointWindow& w = positions[scan[t]];
        if (skips(w.position, d, e)) {
          if (markSkips) marks[scan[t]] = 1;
          continue;
        }
        const int32_t lane = laneOf[t - n];
        if (lane < 0) break;
        ++classified;
        note(w.position, results[lane]);
        if (results[lane] > 0) kept[keptCount++] = w;
      }
      n = t;
    }
  }
  model->stageCount = stages;
  int32_t room = 0;
  PointWindow* save = first ? nullptr : SaveArea(st, F, k, &room);
  int32_t saved = 0, marginSaves = 0;
  // The rest of the cascade for the kept windows: three or more of a row within one block of
  // each other together (for fewer the row kernel's stages cost more than the windows one by
  // one); the hits are then taken in order.
  for (int32_t i = 0; i < keptCount;) {
    int32_t results[kPointRowLanes], scores[kPointRowLanes];
    int32_t j = i + 1;
    if (rows) {
      while (j < keptCount && j - i < most && kept[j].position - kept[i].position < span &&
             !((kept[j].position ^ kept[i].position) >> 10))
        ++j;
    }
    const bool together = j - i >= 3;
    if (together) {
      int32_t factors[kPointRowLanes] = {};
      uint8_t columns[kPointRowLanes] = {};
      uint32_t lanes = 0;
      for (int32_t t = i; t < j; ++t) {
        const int32_t at = kept[t].position - kept[i].position, lane = spread ? t - i : at;
        factors[lane] = kept[t].factor;
        columns[lane] = static_cast<uint8_t>(at);
        lanes |= 1u << lane;
      }
      if (spread) {
        PointCascadeClassifySpread(model, kept[i].position, columns, factors, lanes, F, pre, results, scores);
      } else {
        PointCascadeClassifyRow(model, kept[i].position, factors, lanes, F, pre, results, scores);
      }
    }
    for (int32_t t = i; t < j; ++t) {
      const int32_t at = spread ? t - i : kept[t].position - kept[i].position;
      int32_t score = 0;
      const int32_t g = together ? results[at] : PointCascadeClassify(model, &kept[t], F, &score, pre);
      if (g > 0)
        PushHit(job, kept[t], t + 1 < keptCount ? &kept[t + 1] : nullptr, together ? scores[at] : score);
      NoteNearMiss(job, kept[t].position, g);
      if (!first && (g > 0 || g < c) && saved < room) {
        // Into the next level's pixels, each with its own border.
        const int32_t x = (kept[t].position & 1023) - st->margin, y = (kept[t].position >> 10) - st->margin;
        const int32_t nx = ((x * 78643 + 32768) >> 16) + 2 + st->nextMargin;
        const int32_t ny = ((y * 78643 + 32768) >> 16) + 2 + st->nextMargin;
        if (nx >= 0 && ny >= 0) {
          if (InBorder(st, kept[t].position & 1023, kept[t].position >> 10)) ++marginSaves;
          save[saved++] = PointWindow{ny << 10 | nx, kept[t].factor};
        }
      }
    }
    i = j;
  }
  if (!first) {
    st->savedCount[F - 1][k] = saved;
    st->marginSaved[F - 1][k] = marginSaves;
  }
  st->slotBusy[slot].store(0);
  return classified;
}

void TimedViewJob(QuorvelJob* job, bool first) {
  const auto t0 = std::chrono::steady_clock::now();
  const bool recheck = job->state->recheck && !first;
  job->state->viewWindows[recheck][job->subView] = ViewJob(job, first);
  job->state->viewNanos[recheck][job->subView] =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

void ViewJobRun(void* arg) {
  TimedViewJob(static_cast<QuorvelJob*>(arg), false);
}
void ViewJobFirstRun(void* arg) {
  TimedViewJob(static_cast<QuorvelJob*>(arg), true);
}

void ClearSaved(QuorvelState* st, int32_t family) {
  for (int32_t f = 0; f < 3; ++f) {
    if (family == 0 || family == f + 1) {
      memset(st->savedCount[f], 0, sizeof(st->savedCount[f]));
      memset(st->marginSaved[f], 0, sizeof(st->marginSaved[f]));
    }
  }
}

void EnumerateAndNormalise(QuorvelState* st, const Bounds& b) {
  Enumerate(st, b);
  PointCascadeNormalise(st->views[0], 4, st->positions, st->positionCount);
}

void RunJobs(QuorvelState* st, int32_t firstSubView, int32_t count, bool first) {
  void* args[16];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = firstSubView + i;
    const int32_t model = k < 16 ? k : (k <= 20 ? k - 16 : k - 10);
    QuorvelJob& j = st->jobs[i];
    j = QuorvelJob{nullptr,    st->faces,         st->views[model], model, st->positions,
                   st->family, st->positionCount, st->viewLists[k], st,    2,
                   k,          &st->result};
    j.mgr = st->subPools[k & 15];
    args[i] = &j;
  }
  // Longest first by the last run of each sub-view on this kind of level (index order on ties
  // and at the start).
  const int64_t* nanos = st->viewNanos[st->recheck && !first];
  for (int32_t i = 1; i < count; ++i) {
    void* a = args[i];
    const int64_t cost = nanos[static_cast<QuorvelJob*>(a)->subView];
    int32_t p = i;
    for (; p > 0 && nanos[static_cast<QuorvelJob*>(args[p - 1])->subView] < cost; --p) args[p] = args[p - 1];
    args[p] = a;
  }
  memset(st->clearMarks, 0, static_cast<size_t>(st->positionCount));
  st->scanCount = 0;
  if (!st->recheck || first) {
    const bool faces = st->facesAtLevel->total > 0;
    for (int32_t i = 0; i < st->positionCount; ++i) {
      const PointWindow& w = st->positions[i];
      if (!first && w.factor == 0) continue;
      if (faces && InsideFace(st, w.position & 1023, w.position >> 10)) continue;
      st->scanList[st->scanCount++] = i;
    }
  }
  Quorvel_PoolRun(st->pool, first ? ViewJobFirstRun : ViewJobRun, args, count);
  for (int32_t i = 0; i < st->positionCount; ++i) {
    if (st->clearMarks[i]) st->positions[i].factor = 0;
  }
}

void MoveAll(CandList* from, CandList* to) {
  CandListForEach(from, [to](const QuorvelCandidate& c) { CandListPush(to, c); });
  CandListClear(from);
}

// False when the pass has nothing to scan (no job runs).
bool ScanPass(MemMgr* mgr, QuorvelState* st, int kind);

}  // namespace

void Quorvel_ScanPass(MemMgr* mgr, QuorvelState* st, int kind) {
  QuorvelScanTrace* trace = st->trace;
  if (!trace) {
    ScanPass(mgr, st, kind);
    return;
  }
  const int32_t firstView = kind == 2 ? 16 : 0, count = kind == 2 ? 10 : 16;
  const bool recheck = st->recheck && kind != 1;
  const int32_t family = st->family;
  const auto t0 = std::chrono::steady_clock::now();
  // A pass whose bounds are empty runs no job and is not listed.
  if (!ScanPass(mgr, st, kind)) return;
  const int64_t wall =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  int64_t jobs = 0, classified = 0;
  for (int32_t k = firstView; k < firstView + count; ++k) {
    jobs += st->viewNanos[recheck][k];
    classified += st->viewWindows[recheck][k];
  }
  if (trace->count < trace->capacity) {
    trace->passes[trace->count] =
        QuorvelPassTime{st->P, st->Q, st->R, family, kind, recheck, st->scanCount, classified, wall, jobs};
  }
  ++trace->count;
}

namespace {

bool ScanPass(MemMgr* mgr, QuorvelState* st, int kind) {
  const bool fresh = !st->recheck && (st->family == 1 || st->mode > 2 || st->U > 0);
  if (kind == 1) {
    const Bounds b = PassBounds(st, true);
    if (Empty(b)) return false;
    ClearSaved(st, st->family);
    if (st->mode > 2 || (st->mode == 2 && (st->family == 1 || st->U > 0))) EnumerateAndNormalise(st, b);
  } else if (fresh) {
    const Bounds b = PassBounds(st, false);
    if (Empty(b)) return false;
    if (kind == 0) ClearSaved(st, 0);
    EnumerateAndNormalise(st, b);
  }
  FacesAtScale(st);
  const int32_t firstView = kind == 2 ? 16 : 0, count = kind == 2 ? 10 : 16;
  st->nearPassCount[0] = st->nearPassCount[1] = 0;
  RunJobs(st, firstView, count, kind == 1);
  for (int32_t slab = 0; slab < 2 && st->nearMisses; ++slab) {
    const int32_t room = st->nearCapacity - st->nearCount;
    const int32_t n = st->nearPassCount[slab] < room ? st->nearPassCount[slab] : room;
    if (n > 0)
      memcpy(st->nearMisses + st->nearCount, st->nearPass[slab],
             static_cast<size_t>(n) * sizeof(QuorvelNearMiss));
    st->nearCount += n;
  }
  // Each view's hits are grouped by themselves first. The single hits left over are then grouped
  // across the views of the pass, so that one hit each of several views on one face goes to
  // verification together; what stays single goes back to the list of its own view, where the
  // later levels and the final phase find it.
  CandList* dest = st->familyLists[st->family - 1];
  for (int32_t k = firstView; k < firstView + count; ++k) {
    if (Quorvel_GroupCandidates(mgr, st->viewLists[k], dest, st, 1, st->faces)) return true;
  }
  CandList* pool = st->splitLists[0];
  CandListClear(pool);
  for (int32_t k = firstView; k < firstView + count; ++k) MoveAll(st->viewLists[k], pool);
  Quorvel_GroupCandidates(mgr, pool, dest, st, 1, st->faces);
  CandListForEach(pool, [st](const QuorvelCandidate& c) {
    const int32_t k = c.code - 32 * ((c.code + 1) >> 5);
    CandListPush(st->viewLists[k < 0 ? 0 : k > 25 ? 25 : k], c);
  });
  CandListClear(pool);
  return true;
}

int32_t NextFamily(QuorvelState* st, int32_t i) {
  switch (st->mode) {
    case 1:
      st->family = i + 1;
      return i;
    case 2:
      if (st->U == 0) {
        st->family = i + 1;
        return i;
      }
      return st->U == 1 ? 4 : 3;
    case 3:
    case 4:
    case 5:
      st->family = st->mode - 2;
      return 3;
    default:
      return i;
  }
}

void RaiseMinScale(QuorvelState* st) {
  for (int32_t i = 0; i < st->faces->count; ++i) {
    const QuorvelFace& f = st->faces->faces[i];
    const int32_t w = f.rect[2] - f.rect[0] + 1;
    if (w > st->largestFace) {
      st->largestFace = w;
      const double s = static_cast<float>(w * 0.25 * 0.05);
      if (s > st->minScale) st->minScale = s;
    }
  }
}

// At a level's start: a face over the edge stays open for the level after the one that added it and
// is blanked when that one ends; all closes every such face.
void AgeOverFaces(QuorvelState* st, bool all) {
  for (int32_t i = 0; i < st->faces->count; ++i) {
    QuorvelFace& f = st->faces->faces[i];
    if (f.open > 0 && (all || --f.open == 0)) {
      f.open = 0;
      Quorvel_BlankFace(st, f.rect);
    }
  }
}

// Blanks the faces open on the level that ended, and with all set those added on it too.
void CloseOpenFaces(QuorvelState* st, bool all) {
  const int32_t end = all ? st->faces->count : st->openEnd;
  for (int32_t i = st->openBegin; i < end && i < st->faces->count; ++i)
    Quorvel_BlankFace(st, st->faces->faces[i].rect);
  st->openBegin = st->openEnd = all ? st->faces->count : st->openEnd;
}

// At a level's start: the faces open on the level before are closed, and those added on the level
// before, when it was a full top level, are open on this one.
void OpenFacesOfLevelBefore(QuorvelState* st, double before) {
  CloseOpenFaces(st, false);
  const int32_t count = st->faces->count;
  if (before > 0.0 && st->fullScanFrom > 0.0 && before >= st->fullScanFrom) {
    st->openBegin = st->levelFaceStart;
    st->openEnd = count;
  } else {
    st->openBegin = st->openEnd = count;
  }
  st->levelFaceStart = count;
}

bool Full(const QuorvelState* st) {
  return st->faces->count >= st->maxFaces;
}

// One family loop of a level; true when the face list is full.
bool FamilyLoop(MemMgr* mgr, QuorvelState* st, int kindOfLevel, bool normalised) {
  // The verification marks each face it adds (U == 1), and a loop that meets the mark scans
  // nothing. A mark left by the level before is spent here, so this loop scans the found family.
  if (st->U == 1) st->U = 2;
  for (int32_t i = 0; i < 3;) {
    const int32_t f = NextFamily(st, i);
    if (f > 3) {
      ++st->U;
      break;
    }
    Quorvel_ScanPass(mgr, st, normalised ? 2 : kindOfLevel);
    if (!normalised && kindOfLevel == 1) {
      if (st->U > 0 || (st->family == 3 && st->mode == 2) || (st->mode > 2 && st->mode < 6))
        st->recheck = !st->recheck;
    }
    if (Full(st)) return true;
    if (st->faces->count > 0) {
      ++st->U;
      if (normalised) break;
    }
    i = f + 1;
  }
  return false;
}

void ReleaseRun(MemMgr* mgr, QuorvelState* st) {
  if (st->pool) Quorvel_PoolDestroy(st->pool);
  st->pool = nullptr;
  for (int k = 0; k < 16; ++k) {
    CandStorageRelease(st->viewStorage[k]);
    st->viewStorage[k] = nullptr;
  }
  MemFree(mgr, st->jobs);
  st->jobs = nullptr;
  MemFree(mgr, st->nearMisses);
  st->nearMisses = nullptr;
  for (QuorvelNearMiss*& p : st->nearPass) {
    MemFree(mgr, p);
    p = nullptr;
  }
}

// The records of the windows that nearly pass, when the rule is on; without room the run goes
// without them.
void StartNearMisses(MemMgr* mgr, QuorvelState* st) {
  st->nearCount = 0;
  st->nearPassCount[0] = st->nearPassCount[1] = 0;
  st->levelIndex = 0;
  if (!st->nearRule.on) return;
  constexpr int32_t kRun = 1 << 16, kPass = 1 << 13;
  st->nearMisses = static_cast<QuorvelNearMiss*>(MemAlloc(mgr, kRun * sizeof(QuorvelNearMiss)));
  for (QuorvelNearMiss*& p : st->nearPass)
    p = static_cast<QuorvelNearMiss*>(MemAlloc(mgr, kPass * sizeof(QuorvelNearMiss)));
  if (!st->nearMisses || !st->nearPass[0] || !st->nearPass[1]) {
    MemFree(mgr, st->nearMisses);
    st->nearMisses = nullptr;
    for (QuorvelNearMiss*& p : st->nearPass) {
      MemFree(mgr, p);
      p = nullptr;
    }
    return;
  }
  st->nearCapacity = kRun;
  st->nearPassCapacity = kPass;
}

}  // namespace

int32_t Quorvel_Scan(MemMgr* mgr, QuorvelHandle* handle, QuorvelProgress progress, void* value) {
  QuorvelState* st = handle->state;
  QuorvelFaceList* faces = handle->faces;
  int32_t result = QUORVEL_OK;
  st->jobs = static_cast<QuorvelJob*>(MemAlloc(mgr, 16 * sizeof(QuorvelJob)));
  bool ok = st->jobs != nullptr;
  for (int k = 0; k < 16 && ok; ++k)
    ok = (st->viewStorage[k] = CandStorageCreate(st->subPools[k])) != nullptr;
  for (int k = 0; k < 26 && ok; ++k)
    ok = (st->viewLists[k] = CandListCreate(st->viewStorage[k % 16])) != nullptr;
  CandStorage* rs = st->runStorage;
  for (int f = 0; f < 3 && ok; ++f) ok = (st->familyLists[f] = CandListCreate(rs)) != nullptr;
  ok = ok && (st->otherList = CandListCreate(rs)) && (st->inFamilyList = CandListCreate(rs)) &&
       (st->queue = CandListCreate(rs)) && (st->facesAtLevel = CandListCreate(rs)) &&
       (st->rejected = CandListCreate(rs)) && (st->verifiedOut = CandListCreate(rs));
  for (int f = 0; f < 3 && ok; ++f) ok = (st->splitLists[f] = CandListCreate(rs)) != nullptr;
  if (!ok) {
    ReleaseRun(mgr, st);
    return QUORVEL_NO_MEMORY;
  }
  for (int k = 0; k < 16; ++k) PointCascadeSetScale(st->views[k], 1.0);
  st->recheck = false;
  memset(st->savedCount, 0, sizeof(st->savedCount));
  memset(st->marginSaved, 0, sizeof(st->marginSaved));
  st->positionCount = 0;
  st->nextId = 1;
  // Without workers no window would ever be tried: report the failure instead of no faces.
  if (Quorvel_PoolCreate(mgr, &st->pool) != 0 || !st->pool || !st->pool->slots) {
    ReleaseRun(mgr, st);
    return QUORVEL_NO_MEMORY;
  }

  StartNearMisses(mgr, st);
  st->phase = 2;
  st->savedTotal = 0;
  st->P = st->startScale;
  bool stop = false;
  st->openBegin = st->openEnd = st->levelFaceStart = 0;
  double levelBefore = 0.0;
  do {
    if (st->openTopFaces) OpenFacesOfLevelBefore(st, levelBefore);
    AgeOverFaces(st, false);
    levelBefore = st->P;
    RaiseMinScale(st);
    st->margin = MarginAt(st, st->P);
    st->nextMargin = MarginAt(st, st->P * kShrink);
    st->Q = static_cast<int32_t>(st->W / st->P) + 2 * st->margin;
    st->R = static_cast<int32_t>(st->H / st->P) + 2 * st->margin;
    st->scaleCode = static_cast<int32_t>(st->P * 1024);
    const int32_t m = (st->Q < st->R ? st->Q : st->R) - 2 * st->margin;
    ResizeJob jobs[2] = {MakeResize(st, 0), MakeResize(st, 1)};
    const bool firstLevel = fabs(st->firstLevel - st->P) < 2.220446049250313e-16;
    // The first level of an odd pyramid never runs the normalised pass (its phase comes out at 2
    // below), so its normalised level is not made.
    if (st->normalisedPass && m > 39 && !firstLevel) {
      void* args[2] = {&jobs[0], &jobs[1]};
      Quorvel_PoolRun(st->pool, ResizeJobRun, args, 2);
      FillBorder(st, 1);
    } else {
      ResizeJobRun(&jobs[0]);
    }
    FillBorder(st, 0);
    if (firstLevel) st->phase = 3;
    LevelIntegrals(st);
    if (--st->phase == 0) st->phase = 2;
    if (FamilyLoop(mgr, st, firstLevel ? 1 : 0, false)) {
      stop = true;
      break;
    }
    if (st->normalisedPass && m > 39 && st->phase != 2) {
      for (int32_t y = 0; y < st->R; ++y) {
        memcpy(st->levels + static_cast<int64_t>(y) * st->planeStep,
               st->normLevel.data + static_cast<int64_t>(y) * st->planeStep, static_cast<size_t>(st->Q));
      }
      LevelIntegrals(st);
      if (FamilyLoop(mgr, st, 0, true)) {
        stop = true;
        break;
      }
      st->phase = -1;
    }
    if (Full(st)) {
      stop = true;
      break;
    }
    Quorvel_QueueCandidates(faces, st, st->familyLists[st->family - 1], mgr, &st->result, progress, value);
    Quorvel_VerifyQueue(mgr, faces, st, progress, value);
    CandListClear(st->queue);
    if (Full(st)) {
      stop = true;
      break;
    }
    st->recheck = !st->recheck;
    st->P *= kShrink;
    ++st->levelIndex;
    for (int32_t f = 0; f < 3; ++f) {
      if (st->U == 0 || f == st->family - 1)
        // Windows saved from the border alone never make a level re-check that would be skipped
        // without them.
        for (int32_t k = 0; k < 26; ++k) st->savedTotal += st->savedCount[f][k] - st->marginSaved[f][k];
    }
    if (st->recheck && st->fullScanFrom > 0.0 && st->P >= st->fullScanFrom) {
      st->recheck = false;
    } else if (st->recheck && st->savedTotal == 0) {
      st->recheck = false;
      st->P *= kShrink;
      ++st->levelIndex;
    }
  } while (st->minScale <= st->P);

  if (st->openTopFaces) CloseOpenFaces(st, true);
  AgeOverFaces(st, true);
  if (stop) {
    faces->count = st->maxFaces;
    ReleaseRun(mgr, st);
    return result;
  }

  // Final phase: everything left over gets one more chance.
  CandList* pool0 = st->viewLists[0];
  static const int32_t kOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 16, 17, 18,
                                   19, 20, 22, 23, 24, 25, 12, 13, 14, 15, 11, 21};
  bool failed = false;
  for (int32_t k : kOrder) {
    CandListForEach(st->viewLists[k], [&](const QuorvelCandidate& c) {
      if (!failed && !CandListPush(pool0, c)) failed = true;
    });
  }
  CandListForEach(st->rejected, [&](const QuorvelCandidate& c) {
    if (!failed && !CandListPush(pool0, c)) failed = true;
  });
  CandListClear(st->rejected);
  st->finalPhase = true;
  if (st->mode == 1 || (st->mode == 2 && st->U == 0)) {
    for (CandList* t : st->splitLists) CandListClear(t);
    CandListForEach(pool0, [&](const QuorvelCandidate& c) {
      CandListPush(c.code < 63 ? st->splitLists[0] : c.code < 95 ? st->splitLists[1] : st->splitLists[2], c);
    });
    CandListClear(pool0);
    CandListClear(st->rejected);
    for (int32_t f = 1; f <= 3; ++f) {
      st->family = f;
      CandList* t = st->splitLists[f - 1];
      const int32_t before = faces->count;
      Quorvel_GroupCandidates(mgr, t, st->familyLists[f - 1], st, 0, faces);
      Quorvel_QueueCandidates(faces, st, st->familyLists[f - 1], mgr, &st->result, progress, value);
      Quorvel_VerifyQueue(mgr, faces, st, progress, value);
      if (faces->count > before) {
        st->U = 2;
        MoveAll(t, st->otherList);
        CandListClear(st->queue);
        break;
      }
      MoveAll(t, pool0);
      CandListClear(st->queue);
    }
  } else {
    const int32_t F = st->family;
    CandListClear(st->facesAtLevel);
    CandListForEach(pool0, [&](const QuorvelCandidate& c) {
      if (c.code >= 32 * F - 1 && c.code < 32 * F + 32) CandListPush(st->facesAtLevel, c);
    });
    Quorvel_GroupCandidates(mgr, st->facesAtLevel, st->familyLists[F - 1], st, 1, faces);
    CandListClear(pool0);
    MoveAll(st->facesAtLevel, pool0);
    Quorvel_QueueCandidates(faces, st, st->familyLists[F - 1], mgr, &st->result, progress, value);
    Quorvel_VerifyQueue(mgr, faces, st, progress, value);
    CandListClear(st->queue);
  }
  if (faces->count < st->maxFaces) {
    const int32_t F = st->family;
    CandListForEach(st->rejected, [&](const QuorvelCandidate& c) {
      if (c.code >= 32 * F - 1 && c.code < 32 * F + 32) CandListPush(pool0, c);
    });
    Quorvel_Rescue(mgr, pool0, faces, st);
    if (faces->count > st->maxFaces) faces->count = st->maxFaces;
    Quorvel_VerifyNearMisses(mgr, faces, st, progress, value);
  } else {
    faces->count = st->maxFaces;
  }
  ReleaseRun(mgr, st);
  return result;
}
