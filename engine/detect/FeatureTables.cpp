// Offset tables of the cascades: scaled and turned feature geometry as element offsets into the
// images the classifiers read.
#include "engine/detect/Cascade.h"

namespace {

struct Scaler {
  int32_t f;
  int32_t sc(int32_t v) const { return (f * v + 512) >> 10; }
  int32_t half(int32_t v) const { return (sc(v) + 1) >> 1; }
  int32_t third(int32_t v) const { return (sc(v) * 1365 + 2048) >> 12; }
  int32_t quarter(int32_t v) const { return (f * v + 512) >> 12; }
  int32_t dsize(int32_t v) const { return (sc(2 * v) + 1) >> 1; }
};

void SetPart(int32_t p[4], int32_t x, int32_t y, int32_t w, int32_t h) {
  p[0] = x;
  p[1] = y;
  p[2] = w;
  p[3] = h;
}

// Turns the rectangle (x, y, w, h) of a window of side e for orientation row 1..4.
void TurnRect(int32_t p[4], int row, int32_t e) {
  const int32_t x = p[0], y = p[1], w = p[2], h = p[3];
  switch (row) {
    case 2:
      SetPart(p, y, e - x - w, h, w);
      break;
    case 3:
      SetPart(p, e - y - h, x, h, w);
      break;
    case 4:
      SetPart(p, e - x - w, e - y - h, w, h);
      break;
    default:
      break;
  }
}

}  // namespace

void RectCascadeScales(int32_t scaleCount, double* scales) {
  double s = 1.0;
  for (int32_t k = 1; k < scaleCount; ++k) s *= 1.2;
  for (int32_t k = 0; k < scaleCount; ++k) {
    scales[k] = s;
    s *= 0.8333333333333334;
  }
}

int RectFeatureParts(const RectFeature& feature, int category, double scale, int32_t parts[4][4]) {
  const Scaler s{static_cast<int32_t>(1024.0 * scale)};
  const int32_t x = feature.r[0].x, y = feature.r[0].y, w = feature.r[0].w, h = feature.r[0].h;
  const int32_t x2 = feature.r[1].x, y2 = feature.r[1].y, w2 = feature.r[1].w, h2 = feature.r[1].h;
  switch (category) {
    case 1: {  // +left half, -right half
      const int32_t split = s.sc(x + w2), half = s.half(w);
      SetPart(parts[0], split - half, s.sc(y), half, s.sc(h2));
      SetPart(parts[1], split, s.sc(y), half, s.sc(h2));
      return 2;
    }
    case 2: {  // +top half, -bottom half
      const int32_t split = s.sc(y + h2), half = s.half(h);
      SetPart(parts[0], s.sc(x), split - half, s.sc(w2), half);
      SetPart(parts[1], s.sc(x), split, s.sc(w2), half);
      return 2;
    }
    case 3: {  // 3 * middle third of columns - whole
      const int32_t t = s.third(w);
      SetPart(parts[0], s.sc(x2), s.sc(y2), t, s.sc(h2));
      SetPart(parts[1], s.sc(x2) - t, s.sc(y2), 3 * t, s.sc(h2));
      return 2;
    }
    case 4: {  // 3 * middle third of rows - whole
      const int32_t t = s.third(h);
      SetPart(parts[0], s.sc(x2), s.sc(y2), s.sc(w2), t);
      SetPart(parts[1], s.sc(x2), s.sc(y2) - t, s.sc(w2), 3 * t);
      return 2;
    }
    case 5: {  // top-left + bottom-right - top-right - bottom-left
      const int32_t cx = s.sc(feature.r[2].x), cy = s.sc(feature.r[2].y);
      const int32_t hw = s.half(w), hh = s.half(h);
      SetPart(parts[0], cx - hw, cy - hh, hw, hh);
      SetPart(parts[1], cx, cy, hw, hh);
      SetPart(parts[2], cx, cy - hh, hw, hh);
      SetPart(parts[3], cx - hw, cy, hw, hh);
      return 4;
    }
    case 6: {  // second - first, two rectangles of equal size
      const int32_t dw = s.dsize(w), dh = s.dsize(h);
      int32_t fx, fy;
      if (x2 == x || y2 == y || y2 - y == h / 2) {
        fx = s.sc(x);
        fy = s.sc(y);
      } else if (x < x2) {
        fx = s.sc(x2) - dw;
        fy = s.sc(y2) - dh;
      } else {
        fx = s.sc(x2 + w2);
        fy = s.sc(y2) - dh;
      }
      SetPart(parts[0], s.sc(x2), s.sc(y2), dw, dh);
      SetPart(parts[1], fx, fy, dw, dh);
      return 2;
    }
    case 7: {  // second - first, transposed sizes touching at a corner
      if (x < x2) {
        SetPart(parts[0], s.sc(x2), s.sc(y2), s.sc(h), s.sc(w));
        SetPart(parts[1], s.sc(x2) - s.sc(w), s.sc(y2) - s.sc(h), s.sc(w), s.sc(h));
      } else {
        SetPart(parts[0], s.sc(x2 + w2) - s.sc(h), s.sc(y2), s.sc(h), s.sc(w));
        SetPart(parts[1], s.sc(x2 + w2), s.sc(y2) - s.sc(h), s.sc(w), s.sc(h));
      }
      return 2;
    }
    case 8: {  // 3 * edge third of columns - whole
      const int32_t t = s.third(w);
      SetPart(parts[0], s.sc(x2), s.sc(y), t, s.sc(h2));
      SetPart(parts[1], s.sc(x), s.sc(y), 3 * t, s.sc(h2));
      return 2;
    }
    case 9: {  // 3 * edge third of rows - whole
      const int32_t t = s.third(h);
      SetPart(parts[0], s.sc(x), s.sc(y2), s.sc(w2), t);
      SetPart(parts[1], s.sc(x), s.sc(y), s.sc(w2), 3 * t);
      return 2;
    }
    case 10: {  // 3 * edge quarter of columns - the other three quarters
      const int32_t t = s.quarter(w);
      const int32_t c0 = x2 == x ? s.sc(x) + t : s.sc(x);
      SetPart(parts[0], s.sc(x2), s.sc(y), t, s.sc(h2));
      SetPart(parts[1], c0, s.sc(y), 3 * t, s.sc(h2));
      return 2;
    }
    case 11: {  // 4 * edge quarter of rows - whole
      const int32_t t = s.quarter(h);
      SetPart(parts[0], s.sc(x), s.sc(y2), s.sc(w2), t);
      SetPart(parts[1], s.sc(x), s.sc(y), s.sc(w2), 4 * t);
      return 2;
    }
    default:
      return 0;
  }
}

int RectFeaturePartsTurned(const RectFeature& feature, int category, double scale, int row,
                           int32_t parts[4][4]) {
  const int n = RectFeatureParts(feature, category, scale, parts);
  if (row == 1 || n == 0) return n;
  const int32_t e = static_cast<int32_t>(20.0 * scale + 0.5);
  int32_t minX = 0, minY = 0;
  for (int i = 0; i < n; ++i) {
    TurnRect(parts[i], row, e);
    if (parts[i][0] < minX) minX = parts[i][0];
    if (parts[i][1] < minY) minY = parts[i][1];
  }
  // A feature turned past the window's edge is moved back to start at 0.
  for (int i = 0; i < n; ++i) {
    parts[i][0] -= minX;
    parts[i][1] -= minY;
  }
  return n;
}

void RectCascadeBuildTables(RectCascade* cascade, const CascadePlane& sum, const CascadePlane& sq,
                            const CascadePlane& aux16) {
  cascade->sum = static_cast<const int32_t*>(sum.data);
  cascade->sumStep = sum.step;
  cascade->sq = static_cast<const uint32_t*>(sq.data);
  cascade->sqStep = sq.step;
  cascade->aux16 = static_cast<const int16_t*>(aux16.data);
  cascade->aux16Step = aux16.step;
  const int32_t pitch = sum.step / 4;

  double scales[16];
  const int32_t scaleCount = cascade->scaleCount < 16 ? cascade->scaleCount : 16;
  RectCascadeScales(scaleCount, scales);
  for (int32_t i = 0; i < cascade->stageCount; ++i) {
    RectStage& st = cascade->stages[i];
    for (int row = 1; row <= kCascadeOrientations; ++row) {
      for (int32_t k = 0; k < scaleCount; ++k) {
        int32_t* out = st.tables + (static_cast<size_t>(row - 1) * cascade->scaleCount + k) * st.tableLen;
        int32_t j = 0;
        for (int c = 1; c <= kRectCategories; ++c) {
          for (int32_t m = 0; m < st.catCount[c - 1]; ++m, ++j) {
            int32_t parts[4][4];
            const int n = RectFeaturePartsTurned(st.features[j], c, scales[k], row, parts);
            for (int p = 0; p < n; ++p) {
              *out++ = parts[p][1] * pitch + parts[p][0];
              *out++ = parts[p][2];
              *out++ = parts[p][3] * pitch;
            }
          }
        }
      }
    }
  }
}

namespace {

// Position of a sample block of side n = 2^level after the turn of orientation 1..4 in a window of
// side w.
void TurnSample(int orientation, int32_t w, int32_t n, int32_t row, int32_t col, int32_t* outRow,
                int32_t* outCol) {
  switch (orientation) {
    case 2:
      *outRow = w - n - col;
      *outCol = row;
      break;
    case 3:
      *outRow = col;
      *outCol = w - n - row;
      break;
    case 4:
      *outRow = w - n - row;
      *outCol = w - n - col;
      break;
    default:
      *outRow = row;
      *outCol = col;
      break;
  }
}

int32_t SampleOffset(uint16_t code, int orientation, int32_t w, int32_t planeBytes, const int32_t steps[4]) {
  const int32_t level = code >> 10;
  const int32_t row = (code >> 5) & 31, col = code & 31;
  int32_t r, c;
  TurnSample(orientation, w, 1 << (level & 3), row, col, &r, &c);
  return level * planeBytes + steps[level & 3] * r + c;
}

}  // namespace

void PointCascadeBuildTables(PointCascade* cascade, const CascadePlane& aux16, const CascadePlane& sq,
                             const CascadePlane& sum16, const CascadePlane levels[4],
                             const CascadePlane patches[4]) {
  cascade->aux16 = static_cast<const uint16_t*>(aux16.data);
  cascade->aux16Step = aux16.step;
  cascade->sq = static_cast<const uint32_t*>(sq.data);
  cascade->sqStep = sq.step;
  cascade->sum16 = static_cast<const uint16_t*>(sum16.data);
  cascade->sum16Step = sum16.step;
  cascade->level0 = static_cast<const uint8_t*>(levels[0].data);
  cascade->levelStep = levels[0].step;
  cascade->planeBytes = levels[0].step * levels[0].height;
  cascade->patch0 = static_cast<const uint8_t*>(patches[0].data);
  cascade->patchStep = patches[0].step;
  cascade->patchPlaneBytes = patches[0].step * patches[0].height;

  int32_t levelSteps[4], patchSteps[4];
  for (int l = 0; l < 4; ++l) {
    levelSteps[l] = levels[l].step;
    patchSteps[l] = patches[l].step;
  }
  const int32_t w = cascade->width;
  for (int32_t i = 0; i < cascade->stageCount; ++i) {
    PointStage& st = cascade->stages[i];
    for (int32_t k = 0; k + 1 < st.codeCount; k += 2) {
      for (int o = 1; o <= 4; ++o) {
        const uint32_t a =
            static_cast<uint32_t>(SampleOffset(st.codes[k], o, w, cascade->planeBytes, levelSteps));
        const uint32_t b =
            static_cast<uint32_t>(SampleOffset(st.codes[k + 1], o, w, cascade->planeBytes, levelSteps));
        st.levelOffsets[o - 1][k / 2] = static_cast<uint64_t>(a) | static_cast<uint64_t>(b) << 32;
        const uint32_t pa =
            static_cast<uint32_t>(SampleOffset(st.codes[k], o, w, cascade->patchPlaneBytes, patchSteps));
        const uint32_t pb =
            static_cast<uint32_t>(SampleOffset(st.codes[k + 1], o, w, cascade->patchPlaneBytes, patchSteps));
        st.patchOffsets[o - 1][k / 2] = (pa & 0xFFFFu) | (pb & 0xFFFFu) << 16;
      }
    }
  }
}
