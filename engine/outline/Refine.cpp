#include "engine/outline/Refine.h"

#include <string.h>

#include <atomic>
#include <cmath>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/StartShape.h"
#include "engine/outline/TreeCascade.h"

namespace {

constexpr char kMagic[4] = {'L', 'R', 'F', '1'};
constexpr char kLidMagic[4] = {'L', 'L', 'D', '1'};
constexpr int32_t kMaxRounds = 8;
constexpr size_t kHeaderBytes = 12;
// The sample step of the gray steps, in the normalised frame (mean radius 1: about a tenth of the
// eye distance).
constexpr float kStep = 0.05f;

std::atomic<bool> gRefinementOn{true};
std::atomic<bool> gLidRefinementOn{false};
std::atomic<bool> gRefineExact{true};

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The similarity that carries the outline onto the reference: n = R (p - centre), R = [a -b; b a].
struct Frame {
  float cx, cy, a, b;
};

bool FrameOf(const float reference[190], const float points[95][2], Frame* f) {
  double sx = 0, sy = 0;
  for (int32_t i = 0; i < 95; ++i) sx += points[i][0], sy += points[i][1];
  f->cx = static_cast<float>(sx / 95), f->cy = static_cast<float>(sy / 95);
  double qq = 0, dot = 0, cross = 0;
  for (int32_t i = 0; i < 95; ++i) {
    const double qx = points[i][0] - f->cx, qy = points[i][1] - f->cy;
    const double rx = reference[2 * i], ry = reference[2 * i + 1];
    qq += qx * qx + qy * qy;
    dot += qx * rx + qy * ry;
    cross += qx * ry - qy * rx;
  }
  if (!(qq > 1e-6)) return false;
  f->a = static_cast<float>(dot / qq), f->b = static_cast<float>(cross / qq);
  return f->a * f->a + f->b * f->b > 1e-12f;
}

// A point of the sheet's source on the turned sheet: the inverse of the lip stage's map back.
void SourceToSheet(float sx, float sy, const Lineth_RotationRecord* r, const Lineth_CropRecord* c, float* x,
                   float* y) {
  const float u =
      (sx - static_cast<float>(c->x)) * static_cast<float>(c->sheetWidth) / static_cast<float>(c->size);
  const float v =
      (sy - static_cast<float>(c->y)) * static_cast<float>(c->sheetWidth) / static_cast<float>(c->size);
  const float du = u - static_cast<float>(r->tx), dv = v - static_cast<float>(r->ty);
  *x = du * static_cast<float>(r->a) - dv * static_cast<float>(r->b) + static_cast<float>(r->tx);
  *y = du * static_cast<float>(r->b) + dv * static_cast<float>(r->a) + static_cast<float>(r->ty);
}

// Bilinear gray level, the position held to the image (a position that is not a number reads 0).
float Sample(const Lineth_GrayImage* g, float x, float y) {
  const float mx = static_cast<float>(g->width - 1), my = static_cast<float>(g->height - 1);
  x = x >= 0 ? (x <= mx ? x : mx) : 0;
  y = y >= 0 ? (y <= my ? y : my) : 0;
  const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
  const int32_t x1 = x0 + 1 < g->width ? x0 + 1 : x0, y1 = y0 + 1 < g->height ? y0 + 1 : y0;
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const uint8_t* r0 = g->rows[y0];
  const uint8_t* r1 = g->rows[y1];
  const float top = r0[x0] + (r0[x1] - r0[x0]) * fx, bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
  return top + (bottom - top) * fy;
}

bool Inputs(const float reference[190], const Lineth_GrayImage* gray, const Lineth_RotationRecord* rotation,
            const Lineth_CropRecord* crop, const float points[95][2], Frame* f, float* in) {
  if (!reference || !gray || !gray->rows || gray->width <= 0 || gray->height <= 0 || !rotation || !crop ||
      crop->size <= 0 || crop->sheetWidth <= 0 || !FrameOf(reference, points, f))
    return false;
  for (int32_t i = 0; i < 95; ++i) {
    const float qx = points[i][0] - f->cx, qy = points[i][1] - f->cy;
    in[2 * i] = f->a * qx - f->b * qy - reference[2 * i];
    in[2 * i + 1] = f->b * qx + f->a * qy - reference[2 * i + 1];
  }
  // The frame's unit axes in the source: the inverse of R is [a b; -b a] / (a^2 + b^2).
  const float n = f->a * f->a + f->b * f->b;
  const float ax = kStep * f->a / n, ay = -kStep * f->b / n, bx = kStep * f->b / n, by = kStep * f->a / n;
  float* s = in + LINETH_REFINE_SHAPE_INPUTS;
  double sum = 0, squares = 0;
  for (int32_t i = 0; i < 95; ++i) {
    const float px = points[i][0], py = points[i][1];
    float x, y;
    auto at = [&](float dx, float dy) {
      SourceToSheet(px + dx, py + dy, rotation, crop, &x, &y);
      return Sample(gray, x, y);
    };
    const float g = at(0, 0);
    s[3 * i] = g;
    s[3 * i + 1] = at(ax, ay) - at(-ax, -ay);
    s[3 * i + 2] = at(bx, by) - at(-bx, -by);
    sum += g;
    squares += static_cast<double>(g) * g;
  }
  const double mean = sum / 95, spread = std::sqrt(std::fmax(squares / 95 - mean * mean, 0.0)) + 1.0;
  for (int32_t i = 0; i < 95; ++i) {
    s[3 * i] = static_cast<float>((s[3 * i] - mean) / spread);
    s[3 * i + 1] = static_cast<float>(s[3 * i + 1] / spread);
    s[3 * i + 2] = static_cast<float>(s[3 * i + 2] / spread);
  }
  // Profiles across the eyes' and the mouth's corner lines: where the lids and lips meet.
  float* profile = s + 3 * 95;
  const int32_t corners[3][2] = {{39, 45}, {51, 57}, {75, 81}};
  for (int32_t k = 0; k < 3; ++k) {
    const float* p0 = points[corners[k][0]];
    const float* p1 = points[corners[k][1]];
    const float mx = 0.5f * (p0[0] + p1[0]), my = 0.5f * (p0[1] + p1[1]);
    const float share = k < 2 ? 0.125f : 0.1f;
    // Across the corner line, downwards for an upright face: (-dy, dx) of the line from the image's
    // left corner.
    const float nx = -(p1[1] - p0[1]) * share, ny = (p1[0] - p0[0]) * share;
    for (int32_t j = 0; j < LINETH_REFINE_PROFILE; ++j) {
      const float t = static_cast<float>(j - LINETH_REFINE_PROFILE / 2);
      float x, y;
      SourceToSheet(mx + t * nx, my + t * ny, rotation, crop, &x, &y);
      profile[k * LINETH_REFINE_PROFILE + j] = static_cast<float>((Sample(gray, x, y) - mean) / spread);
    }
  }
  return true;
}

}  // namespace

size_t Lineth_RefinerBytes() {
  return kHeaderBytes + sizeof(float) * (LINETH_REFINE_SHAPE_INPUTS + LINETH_REFINE_INPUTS +
                                         static_cast<size_t>(LINETH_REFINE_OUTPUTS) * LINETH_REFINE_INPUTS +
                                         LINETH_REFINE_OUTPUTS);
}

namespace {

// The section at `at` of the file when it carries `magic` and the layout of Refine.h.
bool SectionAt(const uint8_t* bytes, size_t size, size_t at, const char magic[4], Lineth_Refiner* out) {
  if (size < at + Lineth_RefinerBytes()) return false;
  const uint8_t* p = bytes + at;
  if (memcmp(p, magic, 4) != 0 || ReadU32(p + 4) != LINETH_REFINE_INPUTS ||
      ReadU32(p + 8) != LINETH_REFINE_OUTPUTS)
    return false;
  const uint8_t* floats = p + kHeaderBytes;
  if (reinterpret_cast<uintptr_t>(floats) % alignof(float) != 0) return false;
  // The weights are not scanned here (this runs at every fit): a refinement whose results are not
  // finite is refused point by point in Lineth_RefineOutline.
  const float* f = reinterpret_cast<const float*>(floats);
  out->reference = f;
  out->shift = f + LINETH_REFINE_SHAPE_INPUTS;
  out->weight = out->shift + LINETH_REFINE_INPUTS;
  out->bias = out->weight + static_cast<size_t>(LINETH_REFINE_OUTPUTS) * LINETH_REFINE_INPUTS;
  return true;
}

size_t RoundAt(int32_t round) {
  return LINETH_MODEL_FILE_BYTES + static_cast<size_t>(round) * Lineth_RefinerBytes();
}

}  // namespace

bool Lineth_FindRefiner(const uint8_t* bytes, size_t size, int32_t round, Lineth_Refiner* out) {
  if (!bytes || !out || round < 0 || round >= kMaxRounds) return false;
  return SectionAt(bytes, size, RoundAt(round), kMagic, out);
}

bool Lineth_FindLidRefiner(const uint8_t* bytes, size_t size, Lineth_Refiner* out) {
  if (!bytes || !out) return false;
  Lineth_Refiner round;
  int32_t rounds = 0;
  while (rounds < kMaxRounds && Lineth_FindRefiner(bytes, size, rounds, &round)) ++rounds;
  return SectionAt(bytes, size, RoundAt(rounds), kLidMagic, out);
}

void Lineth_RefineReference(float out[190]) {
  double cx = 0, cy = 0;
  for (int32_t i = 0; i < 95; ++i) cx += Lineth_MeanShapeX[i], cy += Lineth_MeanShapeY[i];
  cx /= 95, cy /= 95;
  double radius = 0;
  for (int32_t i = 0; i < 95; ++i) radius += std::hypot(Lineth_MeanShapeX[i] - cx, Lineth_MeanShapeY[i] - cy);
  radius /= 95;
  for (int32_t i = 0; i < 95; ++i) {
    out[2 * i] = static_cast<float>((Lineth_MeanShapeX[i] - cx) / radius);
    out[2 * i + 1] = static_cast<float>((Lineth_MeanShapeY[i] - cy) / radius);
  }
}

void Lineth_SetRefinement(bool on) {
  gRefinementOn.store(on, std::memory_order_relaxed);
}

bool Lineth_RefinementOn() {
  return gRefinementOn.load(std::memory_order_relaxed);
}

void Lineth_SetLidRefinement(bool on) {
  gLidRefinementOn.store(on, std::memory_order_relaxed);
}

bool Lineth_LidRefinementOn() {
  return gLidRefinementOn.load(std::memory_order_relaxed);
}

namespace {

void ToFloat(const int32_t points[95][2], float out[95][2]) {
  for (int32_t i = 0; i < 95; ++i)
    out[i][0] = static_cast<float>(points[i][0]), out[i][1] = static_cast<float>(points[i][1]);
}

}  // namespace

bool Lineth_RefineInputs(const float reference[190], const Lineth_GrayImage* gray,
                         const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                         const int32_t points[95][2], float inputs[LINETH_REFINE_INPUTS]) {
  if (!points || !inputs) return false;
  float p[95][2];
  ToFloat(points, p);
  Frame f;
  return Inputs(reference, gray, rotation, crop, p, &f, inputs);
}

bool Lineth_RefineOutlineExact(const Lineth_Refiner* r, const Lineth_GrayImage* gray,
                               const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                               float points[95][2]) {
  if (!r || !points) return false;
  float in[LINETH_REFINE_INPUTS];
  Frame f;
  if (!Inputs(r->reference, gray, rotation, crop, points, &f, in)) return false;
  for (int32_t k = 0; k < LINETH_REFINE_INPUTS; ++k) in[k] -= r->shift[k];
  float moved[190];
  for (int32_t o = 0; o < LINETH_REFINE_OUTPUTS; ++o) {
    const float* w = r->weight + static_cast<size_t>(o) * LINETH_REFINE_INPUTS;
    float v = r->bias[o];
    for (int32_t k = 0; k < LINETH_REFINE_INPUTS; ++k) v += w[k] * in[k];
    // The refined point in the frame: the fitted one plus the correction.
    moved[o] = r->reference[o] + in[o] + r->shift[o] + v;
  }
  // Back into the source through the inverse of the frame's similarity.
  const float n = f.a * f.a + f.b * f.b;
  float out[95][2];
  for (int32_t i = 0; i < 95; ++i) {
    const float nx = moved[2 * i], ny = moved[2 * i + 1];
    const float x = (f.a * nx + f.b * ny) / n + f.cx, y = (-f.b * nx + f.a * ny) / n + f.cy;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f) return false;
    out[i][0] = x, out[i][1] = y;
  }
  memcpy(points, out, sizeof(out));
  return true;
}

bool Lineth_RefineOutline(const Lineth_Refiner* r, const Lineth_GrayImage* gray,
                          const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                          int32_t points[95][2]) {
  if (!r || !points) return false;
  float p[95][2];
  ToFloat(points, p);
  if (!Lineth_RefineOutlineExact(r, gray, rotation, crop, p)) return false;
  Lineth_RoundOutline(p, points);
  return true;
}

void Lineth_RoundOutline(const float points[95][2], int32_t out[95][2]) {
  for (int32_t i = 0; i < 95; ++i)
    out[i][0] = static_cast<int32_t>(std::lround(points[i][0])),
    out[i][1] = static_cast<int32_t>(std::lround(points[i][1]));
}

void Lineth_SetRefineExact(bool on) {
  gRefineExact.store(on, std::memory_order_relaxed);
}

bool Lineth_RefineExact() {
  return gRefineExact.load(std::memory_order_relaxed);
}

void Lineth_RefineRounds(const uint8_t* modelBytes, size_t modelSize, const Lineth_GrayImage* gray,
                         const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                         int32_t work[95][2]) {
  // The points as the rounds carry them: rounded to whole pixels after each round, or only after the
  // last (Lineth_SetRefineExact).
  const bool exact = Lineth_RefineExact();
  float points[95][2];
  ToFloat(work, points);
  Lineth_Refiner refiner;
  bool refined = true;
  for (int32_t round = 0; refined && Lineth_FindRefiner(modelBytes, modelSize, round, &refiner); ++round) {
    refined = Lineth_RefineOutlineExact(&refiner, gray, rotation, crop, points);
    if (!refined) break;
    Lineth_RoundOutline(points, work);
    if (!exact) ToFloat(work, points);
  }
  // The tree cascade, placed by the outline the rounds left.
  Lineth_TreeCascade own;
  const Lineth_TreeCascade* cascade = Lineth_ChainTreeCascade(modelBytes, modelSize, &own);
  if (refined && cascade && Lineth_RunTreeCascade(cascade, gray, rotation, crop, points))
    Lineth_RoundOutline(points, work);
  // The lid round takes only the eye points of what it gives; the rest stays as the rounds left it.
  if (refined && Lineth_LidRefinementOn() && Lineth_FindLidRefiner(modelBytes, modelSize, &refiner)) {
    float lids[95][2];
    memcpy(lids, points, sizeof(lids));
    if (Lineth_RefineOutlineExact(&refiner, gray, rotation, crop, lids)) {
      int32_t rounded[95][2];
      Lineth_RoundOutline(lids, rounded);
      memcpy(work[LINETH_LID_FIRST], rounded[LINETH_LID_FIRST], sizeof(rounded[0]) * LINETH_LID_POINTS);
    }
  }
}
