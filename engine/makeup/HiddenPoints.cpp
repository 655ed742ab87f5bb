#include "engine/makeup/HiddenPoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/makeup/IrisSearch.h"
#include "engine/makeup/MakeupMath.h"

namespace {

// Mouths narrower than this many pixels, and eyes closer than this, are too small to tell.
constexpr int32_t kMinMouthWidth = 24;
constexpr int32_t kMinEyeDistance = 32;
// A lip column is flat (covered) when its luma range stays under this share of the widest column's,
// or under this many levels.
constexpr double kFlatShare = 0.15;
constexpr double kMinRange = 12;
// Flatness says nothing when not even the reference column shows a feature this wide (a mouth
// covered whole, a blurred or a drawn face): the columns are then not compared.
constexpr double kMinReference = 24;
// A lip body is hair-dark below this share of the skin's luma when no more than this many V levels
// redder than the skin.
constexpr double kDarkShare = 0.6;
constexpr double kMinLipContrast = 6;
// A brow column is hair when even its brightest row is darker than this share of the cheeks.
constexpr double kHairDark = 0.55;

struct Colour {
  double y = 0, u = 0, v = 0;
  bool valid = false;
};

struct Pt {
  double x, y;
};

Pt At(const KVX_Point* p, int32_t i) {
  return {static_cast<double>(p[i].x), static_cast<double>(p[i].y)};
}
Pt Mix(Pt a, Pt b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
double Dist(Pt a, Pt b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool ReadYuvAt(const KFM_Image* im, int32_t x, int32_t y, int32_t* l, int32_t* u, int32_t* v) {
  if (KFM_ReadIrisYuv(im, x, y, l, u, v)) return true;
  const uint32_t t = KFM_BgrToYuv(KFM_GetPixel(im, x, y));
  *l = static_cast<int32_t>(t >> 16), *u = static_cast<int32_t>((t >> 8) & 0xFF),
  *v = static_cast<int32_t>(t & 0xFF);
  return true;
}

// Mean colour of the square of half side r around c, cut to the image.
Colour Patch(const KFM_Image* im, Pt c, double r) {
  const int32_t h = std::max(1, static_cast<int32_t>(std::lround(r)));
  const int32_t cx = static_cast<int32_t>(std::lround(c.x)), cy = static_cast<int32_t>(std::lround(c.y));
  // At most some 15 samples a side.
  const int32_t step = std::max(1, (2 * h + 1) / 15);
  Colour out;
  int64_t n = 0;
  double sy = 0, su = 0, sv = 0;
  for (int32_t y = cy - h; y <= cy + h; y += step) {
    if (y < 0 || y >= im->height) continue;
    for (int32_t x = cx - h; x <= cx + h; x += step) {
      if (x < 0 || x >= im->width) continue;
      int32_t l, u, v;
      if (!ReadYuvAt(im, x, y, &l, &u, &v)) continue;
      sy += l, su += u, sv += v, ++n;
    }
  }
  if (n == 0) return out;
  out.y = sy / n, out.u = su / n, out.v = sv / n, out.valid = true;
  return out;
}

// Keeps a covered column only when a neighbour in `order` is covered too.
// A single seen column between covered ones is covered too: a moustache or a hand does not leave a
// stripe of lip between its parts, and painting one would show as a stripe.
void KeepRuns(const int32_t* order, int32_t count, const bool* raw, bool* kept) {
  for (int32_t k = 0; k < count; ++k) {
    const bool left = k > 0 && raw[order[k - 1]], right = k + 1 < count && raw[order[k + 1]];
    kept[order[k]] = raw[order[k]] && (left || right);
  }
  for (int32_t k = 1; k + 1 < count; ++k)
    if (kept[order[k - 1]] && kept[order[k + 1]]) kept[order[k]] = true;
}

// Luma along a line from a to b (n samples, each the mean of a row of 2 hw + 1 pixels across), its
// range: the lips' edges and the mouth line make it wide, bare skin or a hand over the mouth narrow.
double LumaRange(const KFM_Image* im, Pt a, Pt b, double hw, double* brightest = nullptr) {
  const int32_t n = std::clamp(static_cast<int32_t>(Dist(a, b)), 6, 40);
  const int32_t h = std::max(1, static_cast<int32_t>(std::lround(hw)));
  double lo = 1e9, hi = -1e9;
  for (int32_t i = 0; i <= n; ++i) {
    const Pt c = Mix(a, b, static_cast<double>(i) / n);
    const int32_t cx = static_cast<int32_t>(std::lround(c.x)), cy = static_cast<int32_t>(std::lround(c.y));
    if (cy < 0 || cy >= im->height) continue;
    double sum = 0;
    int32_t count = 0;
    for (int32_t x = cx - h; x <= cx + h; ++x) {
      if (x < 0 || x >= im->width) continue;
      int32_t l, u, v;
      if (ReadYuvAt(im, x, cy, &l, &u, &v)) sum += l, ++count;
    }
    if (count == 0) continue;
    lo = std::min(lo, sum / count), hi = std::max(hi, sum / count);
  }
  if (brightest) *brightest = hi;
  return hi >= lo ? hi - lo : 0;
}

void CheckLips(const KFM_Image* im, const KVX_Point* p, const Colour& skin, uint8_t* seen) {
  const Pt c75 = At(p, 75), c81 = At(p, 81);
  const double width = Dist(c75, c81);
  if (width < kMinMouthWidth) return;
  // Five columns across the mouth, each from an upper to a lower outer point, and the inner points
  // on them.
  static constexpr int32_t kUpper[5] = {76, 77, 78, 79, 80}, kLower[5] = {86, 85, 84, 83, 82};
  static constexpr int32_t kInnerUp[5] = {-1, 88, 89, 90, -1}, kInnerLow[5] = {-1, 94, 93, 92, -1};
  // The inner points each column's lip bodies are read towards.
  static constexpr int32_t kBodyUp[5] = {88, 88, 89, 90, 90}, kBodyLow[5] = {94, 94, 93, 92, 92};
  double range[5];
  bool dark[5], upperMiddleDark = false;
  for (int32_t k = 0; k < 5; ++k) {
    const Pt u = At(p, kUpper[k]), l = At(p, kLower[k]);
    // A quarter of the column beyond each lip edge.
    range[k] = LumaRange(im, Mix(l, u, 1.25), Mix(u, l, 1.25), width / 30);
    // Hair or a beard over the column: both lip bodies (halfway from the outer to the inner lip
    // line, so never in an open mouth) hair-dark and no redder than the skin.
    bool bodyDark[2];
    for (int32_t b = 0; b < 2; ++b) {
      const int32_t outer = b == 0 ? kUpper[k] : kLower[k], inner = b == 0 ? kBodyUp[k] : kBodyLow[k];
      const Colour c = Patch(im, Mix(At(p, outer), At(p, inner), 0.5), std::max(1.0, width / 30));
      bodyDark[b] = c.valid && c.y < kDarkShare * skin.y && c.v - skin.v < kMinLipContrast;
    }
    dark[k] = bodyDark[0] && bodyDark[1];
    if (k == 2) upperMiddleDark = bodyDark[0];
  }
  // The reference is the second widest column: teeth in a laughing mouth widen one far beyond the
  // others.
  double sorted[5];
  std::copy(range, range + 5, sorted);
  std::sort(sorted, sorted + 5);
  const double best = sorted[3];
  // Hair over the lips is a moustache or a beard, and it covers the middle of the upper lip: dark
  // columns beside a bare middle are the shade in a smile's corner or a beard beside lips it leaves
  // bare.
  const bool hairOverMiddle = upperMiddleDark;
  bool raw[5], hidden[5];
  for (int32_t k = 0; k < 5; ++k) {
    const bool flat = best >= kMinReference && range[k] < std::max(kMinRange, kFlatShare * best);
    raw[k] = flat || (hairOverMiddle && dark[k]);
  }
  static constexpr int32_t kOrder[5] = {0, 1, 2, 3, 4};
  KeepRuns(kOrder, 5, raw, hidden);
  for (int32_t k = 0; k < 5; ++k) {
    if (!hidden[k]) continue;
    seen[kUpper[k]] = seen[kLower[k]] = 0;
    if (kInnerUp[k] >= 0) seen[kInnerUp[k]] = seen[kInnerLow[k]] = 0;
  }
  // The corners go with the column next to them.
  if (hidden[0]) seen[75] = seen[87] = 0;
  if (hidden[4]) seen[81] = seen[91] = 0;
}

// One brow's four columns, each through an upper point and the lower point below it; each is read from two brow heights above the upper edge to one below the lower edge (the
// outline's brow may sit off the hair a little): flat, it shows no brow (a hand over it); without
// a row as bright as skin, hair.
void CheckBrow(const KFM_Image* im, const KVX_Point* p, const Colour& skin, double eyeDistance,
               const int32_t* upper, const int32_t* lower, double* range, bool* dark) {
  double thick = 0;
  for (int32_t k = 0; k < 4; ++k) thick += Dist(At(p, upper[k]), At(p, lower[k])) / 4;
  thick = std::max(thick, eyeDistance / 12);
  for (int32_t k = 0; k < 4; ++k) {
    const Pt up = At(p, upper[k]), low = At(p, lower[k]);
    const Pt top = {up.x, up.y - 2 * thick}, bottom = {low.x, low.y + thick};
    range[k] = LumaRange(im, top, bottom, std::max(1.0, thick / 3));
    // Hair comes down over the brow from above: the rows from a brow height above it to its lower
    // edge.
    double brightest = 0;
    LumaRange(im, {up.x, up.y - thick}, low, std::max(1.0, thick / 3), &brightest);
    dark[k] = brightest < kHairDark * skin.y;
  }
}

void MarkBrow(const bool* hidden, int32_t endA, const int32_t* upper, const int32_t* lower, int32_t endB,
              uint8_t* seen) {
  for (int32_t k = 0; k < 4; ++k)
    if (hidden[k]) seen[upper[k]] = seen[lower[k]] = 0;
  if (hidden[0]) seen[endA] = 0;
  if (hidden[3]) seen[endB] = 0;
}

}  // namespace

void KFM_FindHiddenPoints(const KFM_Image* im, const KVX_Point* p, uint8_t seen[KVX_OUTLINE_POINTS]) {
  std::fill(seen, seen + KVX_OUTLINE_POINTS, uint8_t{1});
  if (!im || !p || !KFM_HasPixelAccess(im->format) || im->width <= 0 || im->height <= 0) return;
  // The skin: the cheeks, halfway from each eye's centre to its mouth corner.
  const Pt eyeA = Mix(At(p, 39), At(p, 45), 0.5), eyeB = Mix(At(p, 51), At(p, 57), 0.5);
  const double width = Dist(At(p, 75), At(p, 81));
  const Colour a = Patch(im, Mix(eyeA, At(p, 75), 0.5), width / 10),
               b = Patch(im, Mix(eyeB, At(p, 81), 0.5), width / 10);
  if (!a.valid || !b.valid) return;
  Colour skin;
  skin.y = (a.y + b.y) / 2, skin.u = (a.u + b.u) / 2, skin.v = (a.v + b.v) / 2, skin.valid = true;
  CheckLips(im, p, skin, seen);
  static constexpr int32_t kUpperA[4] = {20, 21, 22, 23}, kLowerA[4] = {28, 27, 26, 25};
  static constexpr int32_t kUpperB[4] = {30, 31, 32, 33}, kLowerB[4] = {38, 37, 36, 35};
  const double eyes = Dist(eyeA, eyeB);
  if (eyes < kMinEyeDistance) return;
  double range[8];
  bool dark[8];
  CheckBrow(im, p, skin, eyes, kUpperA, kLowerA, range, dark);
  CheckBrow(im, p, skin, eyes, kUpperB, kLowerB, range + 4, dark + 4);
  // Flat against the widest column of both brows.
  const double best = *std::max_element(range, range + 8);
  bool raw[8], hidden[8];
  for (int32_t k = 0; k < 8; ++k)
    raw[k] = (best >= kMinReference && range[k] < std::max(kMinRange, kFlatShare * best)) || dark[k];
  static constexpr int32_t kOrderA[4] = {0, 1, 2, 3}, kOrderB[4] = {4, 5, 6, 7};
  KeepRuns(kOrderA, 4, raw, hidden);
  KeepRuns(kOrderB, 4, raw, hidden);
  MarkBrow(hidden, 19, kUpperA, kLowerA, 24, seen);
  MarkBrow(hidden + 4, 29, kUpperB, kLowerB, 34, seen);
}

bool KFM_AnyHidden(const uint8_t* seen, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i)
    if (!seen[i]) return true;
  return false;
}

int64_t KFM_ClearHiddenCells(KVX_Mask* m, const KVX_Point* p, const uint8_t* seen, int32_t first,
                             int32_t last, double feather) {
  if (!m || !m->data || !KFM_AnyHidden(seen, first, last)) return 0;
  int64_t cleared = 0;
  for (int32_t y = m->top; y < m->bottom; ++y) {
    uint8_t* row = m->data + int64_t{y - m->top} * m->pitch;
    for (int32_t x = m->left; x < m->right; ++x) {
      if (!row[x - m->left]) continue;
      int64_t best = INT64_MAX, bestSeen = INT64_MAX, bestHidden = INT64_MAX;
      int32_t nearest = first, nearestSeen = first, nearestHidden = first;
      for (int32_t i = first; i <= last; ++i) {
        const int64_t dx = int64_t{p[i].x} - x, dy = int64_t{p[i].y} - y, d = dx * dx + dy * dy;
        if (d < best) best = d, nearest = i;
        if (seen[i] && d < bestSeen) bestSeen = d, nearestSeen = i;
        if (!seen[i] && d < bestHidden) bestHidden = d, nearestHidden = i;
      }
      if (!seen[nearest]) {
        row[x - m->left] = 0, ++cleared;
        continue;
      }
      if (feather <= 0) continue;
      // On the seen side, within `feather` pixels of where the nearest seen point's cell meets the
      // nearest covered point's (their bisector), the mask fades out towards the covered part.
      const double gap = std::hypot(static_cast<double>(p[nearestHidden].x - p[nearestSeen].x),
                                    static_cast<double>(p[nearestHidden].y - p[nearestSeen].y));
      if (gap <= 0) continue;
      const double margin = static_cast<double>(bestHidden - bestSeen) / (2 * gap);
      if (margin < feather)
        row[x - m->left] = static_cast<uint8_t>(std::lround(row[x - m->left] * (margin / feather)));
    }
  }
  return cleared;
}

int32_t KFM_ShownLipMask(KFM_Engine* e, const KVX_Mask* lip, KVX_Mask* copy, const KVX_Mask** use) {
  *use = lip;
  const uint8_t* seen = KFM_OutlineSeen(e);
  if (!e->lipsFromOutline || !lip->data || !KFM_AnyHidden(seen, KFM_FIRST_LIP_POINT, KFM_LAST_LIP_POINT))
    return KFM_OK;
  const int32_t rc = KFM_MaskAlloc(e->mem, copy, KFM_MaskRect(*lip));
  if (rc != KFM_OK) return rc;
  for (int32_t y = lip->top; y < lip->bottom; ++y)
    std::memcpy(copy->data + int64_t{y - copy->top} * copy->pitch,
                lip->data + int64_t{y - lip->top} * lip->pitch, static_cast<size_t>(lip->right - lip->left));
  // The lips' colour fades out over a tenth of the mouth's width before the covered part: a cover's
  // edge is not where the cells of the outline's points meet, and a cut there shows as a seam.
  const double mouth = Dist(At(e->outline, 75), At(e->outline, 81));
  KFM_ClearHiddenCells(copy, e->outline, seen, KFM_FIRST_LIP_POINT, KFM_LAST_LIP_POINT, mouth / 10);
  *use = copy;
  return KFM_OK;
}
