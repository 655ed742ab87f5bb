// Per-face set-up of the warps.
#include "engine/warp/WarpGeometry.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "engine/warp/WarpFixed.h"

namespace {

// Outline points the warps read (see the outline layout of the fitting).
enum : int32_t {
  kContourLeft = 3,    // face edge on the image's left, above cheek height
  kContourRight = 15,  // face edge on the image's right
  kBrowLeftOuter = 19,
  kBrowLeftInner = 24,
  kBrowRightInner = 29,
  kBrowRightOuter = 34,
  kEyeLeftOuter = 39,
  kEyeLeftInner = 45,
  kEyeRightInner = 51,
  kEyeRightOuter = 57,
  kNostrilLeft = 67,
  kNostrilRight = 70,
  kMouthLeft = 75,
  kMouthRight = 81,
};

JuvenaPoint At(const int32_t* outline, int32_t i) {
  return {outline[2 * i], outline[2 * i + 1]};
}

// Spans the outer eye corners and mouth corners, then adds 2/5 of the width at each side, 3/5 of
// the height above and 2/5 below. Corners spanning 100..200 in both directions give left 60, top
// 40, right 240 and bottom 240, if the image is large enough.
JuvenaRect FaceBox(const int32_t* outline, int32_t width, int32_t height) {
  int32_t minX = width, minY = height, maxX = 0, maxY = 0;
  for (int32_t i : {kEyeLeftOuter, kEyeRightOuter, kMouthLeft, kMouthRight}) {
    const JuvenaPoint p = At(outline, i);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int32_t dx = (maxX - minX) * 2 / 5;
  JuvenaRect r;
  r.left = (minX - dx + 1) & ~1;
  r.top = ((minY - maxY) * 3 / 5 + 1 + minY) & ~1;
  r.right = (dx + maxX) & ~1;
  r.bottom = ((maxY - minY) * 2 / 5 + maxY) & ~1;
  if (r.bottom <= r.top) r.bottom = r.top + 2;
  if (r.right <= r.left) r.right = r.left + 2;
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  if (r.right > width) r.right = width & ~1;
  if (r.bottom > height) r.bottom = height & ~1;
  return r;
}

// K0..K11: the eye corners K0 and K7, the mouth corners K8 and K10, and points derived from them.
void KeyPoints(const int32_t* outline, int32_t width, int32_t height, JuvenaPoint k[JUVENA_KEY_POINTS]) {
  k[0] = At(outline, kEyeLeftOuter);
  k[7] = At(outline, kEyeRightOuter);
  // Keeps the eye corners at least 6 pixels apart in x by moving K7 only. This has to come before
  // K3 to K6, which are derived from both corners.
  if (abs(k[0].x - k[7].x) < 6) k[7].x = k[0].x + 6;
  k[8] = At(outline, kMouthLeft);
  k[10] = At(outline, kMouthRight);
  k[3] = {k[0].x + (k[7].x - k[0].x) * 3 / 10, k[0].y + (k[7].y - k[0].y) * 3 / 10};
  k[4] = {k[7].x + (k[0].x - k[7].x) * 3 / 10, k[7].y + (k[0].y - k[7].y) * 3 / 10};
  // Three tenths of the mean eye to mouth height, since the difference counts both sides. Eyes at
  // y = 100 and mouth corners at y = 300 give 3 x 400 / 20 = 60; K9 then lies 20 above the mouth
  // and K11 40 below.
  const int32_t v = 3 * (k[8].y + k[10].y - k[0].y - k[7].y) / 20;
  // The points above the eyes lie a tenth of their reference point's x to the side.
  k[1] = {k[0].x - k[0].x / 10, k[3].y - v * 10 / 9};
  k[2] = {k[3].x + k[0].x / 10, k[3].y - v * 9 / 10};
  k[6] = {k[7].x + k[7].x / 10, k[4].y - v * 10 / 9};
  k[5] = {k[4].x - k[4].x / 10, k[4].y - v * 9 / 10};
  k[9] = {(k[10].x + k[8].x) / 2, (k[10].y + k[8].y) / 2 - v / 3};
  k[11] = {(k[10].x + k[8].x) / 2, (k[10].y + k[8].y) / 2 + 2 * (v / 3)};
  // Clamping comes last so that the derived points are computed from unclamped corners. Points
  // pushed onto the same border can end up close together, which the scans then detect.
  for (int32_t i = 0; i < JUVENA_KEY_POINTS; ++i) {
    k[i].x = std::clamp(k[i].x, 0, width - 1);
    k[i].y = std::clamp(k[i].y, 0, height - 1);
  }
}

bool Close(const JuvenaPoint& a, const JuvenaPoint& b) {
  return abs(a.x - b.x) < 3 && abs(a.y - b.y) < 3;
}

// One validity scan over the key points first..last: false at the first close pair. *stop is the
// index the scan stopped at (last when it found nothing).
bool Scan(const JuvenaPoint k[JUVENA_KEY_POINTS], int32_t first, int32_t last, int32_t* stop) {
  for (int32_t i = first; i <= last; ++i)
    for (int32_t j = i + 1; j <= last; ++j)
      if (Close(k[i], k[j])) {
        *stop = i;
        return false;
      }
  *stop = last;
  return true;
}

// Entries 18, 19, 21 and 22 are not set here and keep the zeros of the caller's memset.
void FeaturePoints(const int32_t* outline, const JuvenaPoint k[JUVENA_KEY_POINTS],
                   JuvenaPoint f[JUVENA_FEATURE_POINTS]) {
  const JuvenaPoint p45 = At(outline, kEyeLeftInner), p51 = At(outline, kEyeRightInner);
  const JuvenaPoint p67 = At(outline, kNostrilLeft), p70 = At(outline, kNostrilRight);
  f[0] = k[0];
  f[1] = k[7];
  f[2] = k[8];
  f[3] = k[10];
  f[4] = At(outline, kBrowLeftOuter);
  f[5] = At(outline, kBrowLeftInner);
  f[6] = k[3];
  f[7] = k[4];
  f[8] = At(outline, kBrowRightOuter);
  f[9] = At(outline, kBrowRightInner);
  f[10] = k[9];
  f[11] = k[11];
  // A quarter of the inner eye distance inwards and two thirds of the way down to the nostril.
  // Inner corners at (140, 100) and (180, 100) with nostrils at y = 160 put point 12 at (150, 140)
  // and point 13 at (170, 140).
  f[12] = {p45.x + (p51.x - p45.x) / 4, p45.y + (p67.y - p45.y) * 2 / 3};
  f[13] = {p51.x - (p51.x - p45.x) / 4, p51.y + (p70.y - p51.y) * 2 / 3};
  f[14] = p67;
  f[15] = p70;
  f[16] = At(outline, kContourLeft);
  f[17] = At(outline, kContourRight);
  f[20] = {f[12].x, p45.y - (p67.y - p45.y) / 6};
  f[23] = {f[13].x, p51.y - (p70.y - p51.y) / 6};
}

}  // namespace

int32_t JuvenaFaceGeometryFrom(const int32_t* outline, int32_t width, int32_t height,
                               JuvenaFaceGeometry* out) {
  memset(out, 0, sizeof *out);
  out->box = FaceBox(outline, width, height);
  KeyPoints(outline, width, height, out->key);
  int32_t stop = 0;
  // Each scan starts after the index where the previous one stopped, so the order matters. If K1
  // and K2 are close, the first scan stops at 1 and the second covers 2..7 instead of 4..7.
  out->scanValid[0] = Scan(out->key, 0, 3, &stop);
  out->scanValid[1] = Scan(out->key, stop + 1, 7, &stop);
  out->scanValid[2] = Scan(out->key, stop + 1, 11, &stop);
  // One good scan is enough to go on. The separate results stay in the record, and the smile
  // depends on the third.
  if (!out->scanValid[0] && !out->scanValid[1] && !out->scanValid[2]) return JUVENA_BAD_ARGUMENT;
  FeaturePoints(outline, out->key, out->feature);
  return JUVENA_OK;
}

JuvenaRect JuvenaRadialRegion(const JuvenaRect& box, int32_t type, int32_t level, int32_t width,
                              int32_t height) {
  int32_t x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
  // Level 50 is scale 1: each side grows by 1/8 of the width, the top by 1/8 and the bottom by 1/6
  // of the height. A box of 100..300 by 100..340 becomes 75..325 by 70..380, and level 0 adds
  // nothing.
  const float s = static_cast<float>(level) / 50.0f;
  const float mw = static_cast<float>(x1 - x0) * s;
  x0 += static_cast<int32_t>(mw * -0.125f);
  x1 += static_cast<int32_t>(mw * 0.125f);
  const float mh = static_cast<float>(y1 - y0) * s;
  y0 += static_cast<int32_t>(mh * -0.125f);
  y1 += static_cast<int32_t>(mh / 6.0f);
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height);
  int32_t w = x1 - x0, h = y1 - y0;
  // The slender face region moves down by about a tenth of its height without getting shorter, so
  // the bottom has to be checked against the image again below. In the example 310 rows move y0
  // from 70 to 101.
  if (type == JUVENA_SLENDER_FACE)
    y0 += static_cast<int32_t>((6554 * static_cast<int64_t>(h) + 0x8000) / 65536);
  if (x0 + w > width) w = width - x0;
  if (y0 + h > height) h = height - y0;
  // The masks at the end would turn a size below 4 into 0.
  w = std::max(w, 4);
  h = std::max(h, 4);
  if (x0 + w > width) x0 = width - w - 1;
  if (y0 + h > height) y0 = height - h - 1;
  // Even origins and sizes in multiples of 4 keep whole chroma pairs; the example ends as 74..322
  // by 100..408.
  x0 &= ~1;
  y0 &= ~1;
  w &= ~3;
  h &= ~3;
  return {x0, y0, x0 + w, y0 + h};
}

// Also handles nodes whose building stopped halfway. Each next pointer is read before its block is
// freed, and the cleared head lets the builders start a new list.
void JuvenaReleaseNodes(JuvenaWarp* warp) {
  JuvenaControl* c = warp->control;
  JuvenaControlNode* node = c->nodes;
  while (node) {
    for (JuvenaPointPair* p = node->points; p;) {
      JuvenaPointPair* next = p->next;
      MemFree(warp->mgr, p);
      p = next;
    }
    for (JuvenaLinePair* l = node->lines; l;) {
      JuvenaLinePair* next = l->next;
      MemFree(warp->mgr, l);
      l = next;
    }
    JuvenaControlNode* next = node->next;
    MemFree(warp->mgr, node);
    node = next;
  }
  c->nodes = nullptr;
}

// Prepares one face and fills warp->regions; no pixels change here. Nodes of an earlier face must
// be released beforehand, because the builders append to the list while the regions are taken from
// its head. After a failed build the nodes made so far stay linked for JuvenaReleaseNodes.
int32_t JuvenaSetUpFace(JuvenaWarp* warp, const JuvenaImage* image, const int32_t* rect,
                        const int32_t* points, int32_t pointCount) {
  // 1. The image, the outline and the level.
  if (!warp || !image || !rect || !warp->regions) return JUVENA_BAD_ARGUMENT;
  if (image->width <= 0 || image->height <= 0) return JUVENA_BAD_ARGUMENT;
  if (image->format != JUVENA_RGB24 && image->format != JUVENA_RGB24_B && image->format != JUVENA_YUYV)
    return JUVENA_BAD_ARGUMENT;
  // Two columns share one chroma pair, so an odd width would leave half a pair at the end of a
  // row.
  if (image->format == JUVENA_YUYV && (image->width & 1)) return JUVENA_BAD_ARGUMENT;
  if (warp->level > 100) return JUVENA_BAD_ARGUMENT;
  // 2. The work record of the geometry.
  auto* geometry = static_cast<JuvenaFaceGeometry*>(MemAlloc(warp->mgr, sizeof(JuvenaFaceGeometry)));
  if (!geometry) return JUVENA_NO_MEMORY;
  warp->width = image->width;
  warp->height = image->height;
  warp->format = image->format;
  // 3. The outline: exactly 95 points, copied.
  if (!points || pointCount != JUVENA_OUTLINE_POINTS) {
    MemFree(warp->mgr, geometry);
    return JUVENA_BAD_ARGUMENT;
  }
  auto* outline = static_cast<int32_t*>(MemAlloc(warp->mgr, 2 * JUVENA_OUTLINE_POINTS * sizeof(int32_t)));
  if (!outline) {
    MemFree(warp->mgr, geometry);
    return JUVENA_NO_MEMORY;
  }
  memcpy(outline, points, 2 * JUVENA_OUTLINE_POINTS * sizeof(int32_t));
  // 4.-7. Face box, key points, validity scans, feature points.
  const int32_t status = JuvenaFaceGeometryFrom(outline, image->width, image->height, geometry);
  MemFree(warp->mgr, outline);
  if (status != JUVENA_OK) {
    MemFree(warp->mgr, geometry);
    return status;
  }
  int32_t result = JUVENA_OK;
  // Reset before the build, so a failed or empty build leaves no regions of the previous face.
  warp->regionCount = 0;
  if (warp->type == JUVENA_SLENDER_FACE || warp->type == JUVENA_EYE_ENLARGE) {
    // 8. The radial warps work on one region around the face.
    JuvenaRadialState* r = warp->radial;
    memcpy(r->points, geometry->feature, sizeof r->points);
    r->width = image->width;
    r->height = image->height;
    r->region = JuvenaRadialRegion(geometry->box, warp->type, warp->level, image->width, image->height);
    warp->regions[0] = r->region;
    warp->regionCount = 1;
  } else {
    // 9. The feature-pair warps and the nose highlight: control nodes, one region each.
    JuvenaControl* c = warp->control;
    memcpy(c->feature, geometry->feature, sizeof c->feature);
    // Level 50 stands for about 1.0 and level 100 for about 2.0. The truncated reciprocal gives
    // 32700 rather than 32768 at level 50.
    c->levelFactor = Juvena_Div((warp->level * 2) << 15, 100 << 15);
    const JuvenaPoint* f = geometry->feature;
    c->eyeToMouth = ((f[2].y + 1 + f[3].y) >> 1) - ((f[0].y + f[1].y + 1) >> 1);
    // About 0.3 of the eye to mouth distance, rounded: 200 gives 60.
    c->e = (c->eyeToMouth * 9830 + 0x4000) >> 15;
    c->clip = {std::max(geometry->box.left, 0), std::max(geometry->box.top, 0),
               std::min(geometry->box.right, image->width), std::min(geometry->box.bottom, image->height)};
    c->thirdScanValid = geometry->scanValid[2];
    switch (warp->type) {
      case JUVENA_SMILE:
        result = JuvenaBuildSmile(warp);
        break;
      case JUVENA_NOSE_NARROW:
        result = JuvenaBuildNoseNarrow(warp);
        break;
      case JUVENA_CHEEK_LIFT:
        result = JuvenaBuildCheekLift(warp);
        break;
      default:
        warp->feature->level = warp->level;
        warp->feature->noseWidth = f[23].x - f[20].x;
        result = JuvenaBuildNoseHighlight(warp);
        break;
    }
    if (result == JUVENA_OK) {
      for (JuvenaControlNode* n = c->nodes; n && warp->regionCount < JUVENA_MAX_REGIONS; n = n->next) {
        // The node's own rectangle is limited before it is copied to the regions, because
        // JuvenaApplyFeature compares the two byte for byte. Limiting only the copy would leave
        // the node unfound and the face unwarped.
        n->rect.left = std::max(n->rect.left, 0);
        n->rect.top = std::max(n->rect.top, 0);
        n->rect.right = std::min(n->rect.right, image->width);
        n->rect.bottom = std::min(n->rect.bottom, image->height);
        warp->regions[warp->regionCount++] = n->rect;
      }
    }
  }
  // 10.
  MemFree(warp->mgr, geometry);
  return result;
}
