/*
 * Fits a shape to what a statistical model can express. Lineth_ConstrainShape drives it:
 * Lineth_ToModelFrame fits a similarity from the mean to the current points and undoes it,
 * Lineth_ProjectShape rebuilds the result from the mean and clamped mode parameters, and
 * Lineth_ApplySimilarity carries it back. The steps hand data over through the model's own scratch
 * set, scratchSimilarity and params, so one model cannot serve two calls at once.
 * Lineth_ShapeModelInit must have laid out the block first.
 */
#include "engine/outline/ShapeAlign.h"

#include <string.h>

#include <algorithm>

namespace {

constexpr size_t Align8(size_t v) {
  return (v + 7) & ~static_cast<size_t>(7);
}

// Truncation toward zero to an integer value; values beyond int32 (and NaN, as 0) saturate instead of
// overflowing the conversion.
float Truncated(float v) {
  if (!(v == v)) return 0.0f;
  // The literal rounds to 2147483648 as a float, the first value int32 cannot hold, so >= leaves
  // only convertible values for the cast below.
  if (v >= 2147483647.0f) return 2147483647.0f;
  if (v <= -2147483648.0f) return -2147483648.0f;
  return static_cast<float>(static_cast<int32_t>(v));
}

}  // namespace

// Closed-form weighted least squares: one pass gathers the sums, then the normal equations are
// solved directly. For source (0,0), (2,0) and target (1,1), (1,5) with unit weights, D = 4 and
// the result is a = 0, b = 2, tx = 1, ty = 1.
void Lineth_FitSimilarity(const Lineth_PointSet* target, const Lineth_PointSet* source, const float* weights,
                          const int32_t* mask, Lineth_Similarity* out, int32_t first, int32_t last) {
  float W = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, Z = 0, C1 = 0, C2 = 0;
  last = std::min({last, target->count - 1, source->count - 1});
  first = std::max(first, 0);
  for (int32_t i = first; i <= last; ++i) {
    if (mask && mask[i] == 0) continue;
    float x = source->points[i].x, y = source->points[i].y;
    float xt = target->points[i].x, yt = target->points[i].y;
    float w = 1;
    if (weights) {
      w = weights[i];
    } else {
      // Unweighted fits take the coordinates truncated toward zero.
      x = Truncated(x);
      y = Truncated(y);
      xt = Truncated(xt);
      yt = Truncated(yt);
    }
    W += w;
    X1 += w * x;
    Y1 += w * y;
    X2 += w * xt;
    Y2 += w * yt;
    Z += w * (x * x + y * y);
    C1 += w * (x * xt + y * yt);
    C2 += w * (x * yt - y * xt);
  }
  const float D = W * Z - (X1 * X1 + Y1 * Y1);
  // D is zero when no point was used or the used points coincide, which leaves scale and rotation
  // undetermined. The result is then all zeros, not the identity.
  if (D == 0) {
    *out = {0, 0, 0, 0};
    return;
  }
  out->a = (W * C1 - (Y1 * Y2 + X1 * X2)) / D;
  out->b = (Y1 * X2 - Y2 * X1 + W * C2) / D;
  out->tx = (Z * X2 - C1 * X1 + C2 * Y1) / D;
  out->ty = (Z * Y2 - C1 * Y1 - C2 * X1) / D;
}

int32_t Lineth_ToModelFrame(const Lineth_PointSet* current, const Lineth_PointSet* mean, const float* weights,
                            const int32_t* mask, Lineth_PointSet* out, Lineth_Similarity* T) {
  Lineth_FitSimilarity(current, mean, weights, mask, T, 0, current->count - 1);
  if (!out) return 0;
  const float s = T->a * T->a + T->b * T->b;
  // An all-zero fit has no inverse; the factor 1 avoids the division by zero.
  const float c = s == 0 ? 1.0f : 1.0f / s;
  const int32_t n = std::min(current->count, out->count);
  for (int32_t i = 0; i < n; ++i) {
    // The inverse removes the translation, then multiplies by the transposed matrix over a² + b².
    // With a = 0, b = 2, tx = 1, ty = 0, the point (1, 2) gives v = 0.5 and returns to (1, 0).
    const float u = (current->points[i].x - T->tx) * c, v = (current->points[i].y - T->ty) * c;
    out->points[i] = {T->a * u + T->b * v, T->a * v - T->b * u};
  }
  return 0;
}

void Lineth_ApplySimilarity(const Lineth_PointSet* in, Lineth_PointSet* out, const Lineth_Similarity* T) {
  const int32_t n = std::min(in->count, out->count);
  for (int32_t i = 0; i < n; ++i) {
    const float x = in->points[i].x, y = in->points[i].y;
    out->points[i] = {T->a * x - T->b * y + T->tx, T->b * x + T->a * y + T->ty};
  }
}

void Lineth_ProjectShape(Lineth_PointSet* set, Lineth_ShapeModel* model, const int32_t* mask,
                         int32_t modeCount, float limitScale) {
  const int32_t n = std::min(model->pointCount, set->count);
  // Zero modes are allowed and turn the set into the mean itself.
  const int32_t k = modeCount < 0 || modeCount > model->modeCount ? model->modeCount : modeCount;
  const Lineth_Point2f* mean = model->mean->points;
  for (int32_t i = 0; i < k; ++i) {
    float p = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (mask && mask[j] == 0) continue;
      p += (set->points[j].x - mean[j].x) * model->modeRows[j][i];
      // The y rows start at the model's pointCount, not at n, which may be smaller for a short
      // set.
      p += (set->points[j].y - mean[j].y) * model->modeRows[model->pointCount + j][i];
    }
    if (limitScale != 0) {
      // With limitScale 0.5 and an upper limit of 4, a parameter of 3 becomes 2. Limits still zero
      // from the init force every parameter to 0.
      if (p > limitScale * model->upper[i]) {
        p = limitScale * model->upper[i];
      } else if (p < limitScale * model->lower[i]) {
        p = limitScale * model->lower[i];
      }
    }
    model->params[i] = p;
  }
  // Rebuilding waits until all k parameters are known, because each is measured on the unmodified
  // set. Masked points did not influence the parameters but are rewritten here too.
  for (int32_t j = 0; j < n; ++j) {
    float x = mean[j].x, y = mean[j].y;
    for (int32_t i = 0; i < k; ++i) {
      x += model->modeRows[j][i] * model->params[i];
      y += model->modeRows[model->pointCount + j][i] * model->params[i];
    }
    set->points[j] = {x, y};
  }
}

void Lineth_ConstrainShape(Lineth_ShapeModel* model, Lineth_PointSet* current, const float* weights,
                           const int32_t* mask, int32_t modeCount, float limitScale) {
  // The model's sets hold its n points; a set of another size is not this model's shape.
  if (current->count != model->pointCount) return;
  Lineth_ToModelFrame(current, model->mean, weights, mask, model->scratch, &model->scratchSimilarity);
  Lineth_ProjectShape(model->scratch, model, mask, modeCount, limitScale);
  Lineth_ApplySimilarity(model->scratch, current, &model->scratchSimilarity);
}

// Must add up the same pieces as the pointer walk in Lineth_ShapeModelInit; change both together.
// Neither count may be negative, since the cast would make it huge.
size_t Lineth_ShapeModelSize(int32_t n, int32_t m) {
  const size_t N = static_cast<size_t>(n), M = static_cast<size_t>(m);
  return Align8(sizeof(Lineth_ShapeModel)) + 2 * Align8(sizeof(Lineth_PointSet)) +
         2 * N * sizeof(Lineth_Point2f) + Align8(4 * (N + 4 * M)) + 2 * N * sizeof(float*) +
         2 * N * M * sizeof(float);
}

// The block needs Lineth_ShapeModelSize(n, m) bytes and pointer alignment. The members point into
// the block itself, so a byte copy elsewhere would still refer to the old one.
Lineth_ShapeModel* Lineth_ShapeModelInit(void* block, int32_t n, int32_t m, float value) {
  memset(block, 0, Lineth_ShapeModelSize(n, m));
  uint8_t* p = static_cast<uint8_t*>(block);
  auto* s = reinterpret_cast<Lineth_ShapeModel*>(p);
  p += Align8(sizeof(Lineth_ShapeModel));
  s->pointCount = n;
  s->modeCount = m;
  s->value = value;
  s->mean = reinterpret_cast<Lineth_PointSet*>(p);
  p += Align8(sizeof(Lineth_PointSet));
  s->mean->count = n;
  s->mean->points = reinterpret_cast<Lineth_Point2f*>(p);
  p += sizeof(Lineth_Point2f) * static_cast<size_t>(n);
  s->scratch = reinterpret_cast<Lineth_PointSet*>(p);
  p += Align8(sizeof(Lineth_PointSet));
  s->scratch->count = n;
  s->scratch->points = reinterpret_cast<Lineth_Point2f*>(p);
  p += sizeof(Lineth_Point2f) * static_cast<size_t>(n);
  float* f = reinterpret_cast<float*>(p);
  s->pointWeights = f;
  s->eigenvalues = f + n;
  s->params = s->eigenvalues + m;
  s->lower = s->params + m;
  s->upper = s->lower + m;
  // Rounding keeps the row pointers aligned: n = 3, m = 2 gives 11 floats, 44 bytes, padded to 48.
  p += Align8(4 * (static_cast<size_t>(n) + 4 * static_cast<size_t>(m)));
  s->modeRows = reinterpret_cast<float**>(p);
  float* rows = reinterpret_cast<float*>(p + 2 * static_cast<size_t>(n) * sizeof(float*));
  for (int32_t r = 0; r < 2 * n; ++r) s->modeRows[r] = rows + static_cast<size_t>(r) * m;
  return s;
}
