/*
 * Keeps the state of one face's makeup: the photo, outline and lip key points come in from the
 * caller, are turned into eye, brow, cheek, contour and lip geometry, and invalidate cached masks,
 * curves and iris data that no longer fit. New points are compared with the stored ones before
 * being copied, so repeating the same input keeps the costly caches. Hidden-point flags are worked
 * out on first request and kept until the photo or outline changes. The engine owns its caches and
 * frees them before itself. The last functions map points and rectangles between the image and a
 * turned, scaled frame.
 */
#include "engine/makeup/MakeupEngine.h"

#include <cstring>

#include "engine/makeup/HiddenPoints.h"

namespace {

// Outline indices of the geometry taken from a 95-point outline.
constexpr int32_t kEyeA[4] = {39, 42, 45, 48};
constexpr int32_t kEyeB[4] = {51, 54, 57, 60};
constexpr int32_t kCheekA[3] = {3, 39, 75};
constexpr int32_t kCheekB[3] = {15, 57, 81};
constexpr int32_t kContour[7] = {3, 5, 7, 9, 11, 13, 15};
// Four outer anchors followed by two inner ones, the same layout that KFM_SetLipKeyPts writes for
// the 4 + 2 form.
constexpr int32_t kLipAnchors[6] = {75, 78, 81, 84, 89, 93};
// Seven outer points followed by seven inner ones, matching the 7 + 7 form.
constexpr int32_t kLipPoints[14] = {75, 77, 78, 79, 81, 83, 85, 87, 88, 89, 90, 91, 92, 94};
// Key points of a 16-point outline.
constexpr int32_t kKeyCheekA[3] = {12, 0, 8};
constexpr int32_t kKeyCheekB[3] = {13, 7, 10};

const KVX_Version kVersion = {1, 2, 0, 13203, "1.2.0.13203", "10/31/2013", "Lumetrix makeup library"};

KVX_Point Mid(const KVX_Point& a, const KVX_Point& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

void Gather(KVX_Point* out, const KVX_Point* src, const int32_t* idx, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = src[idx[i]];
}

// The limits themselves are accepted. Points are checked before they are stored, so later sums and
// fixed-point maps can rely on the range.
bool CoordinatesFit(const KVX_Point* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (p[i].x < -KFM_MAX_COORD || p[i].x > KFM_MAX_COORD || p[i].y < -KFM_MAX_COORD ||
        p[i].y > KFM_MAX_COORD)
      return false;
  return true;
}

bool RectEqual(const KVX_Rect& a, const KVX_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The flag is cleared together with the circles, so it cannot claim caller circles that are gone.
void FreeCircles(KFM_Engine* e) {
  if (e->irisCircles) MemFree(e->mem, e->irisCircles);
  e->irisCircles = nullptr;
  e->irisFromCaller = 0;
}

// The buffers inside the pair are freed before the array that holds their pointers.
void FreeRegions(KFM_Engine* e) {
  if (!e->eyeRegions) return;
  KFM_FreeEyeRegions(e->mem, e->eyeRegions);
  MemFree(e->mem, e->eyeRegions);
  e->eyeRegions = nullptr;
}

void FreeMasks(KFM_Engine* e) {
  if (!e->irisMasks) return;
  KFM_FreeIrisMasks(e->mem, e->irisMasks);
  MemFree(e->mem, e->irisMasks);
  e->irisMasks = nullptr;
}

// The eye boxes of a new outline: when they differ, the iris work that was cut from them goes.
void StoreEyeBoxes(KFM_Engine* e, const KVX_Rect& a, const KVX_Rect& b) {
  // The comparison needs the old boxes, so it comes before they are overwritten. Passing true lets
  // circles supplied by the caller outlive a change of boxes.
  if (!RectEqual(a, e->eyeBoxA) || !RectEqual(b, e->eyeBoxB)) KFM_DropIrisData(e, true);
  e->eyeBoxA = a;
  e->eyeBoxB = b;
}

// Stores a 95-point outline and derives the rest of the geometry from it. For each part with a
// cache, the new points are compared with the old before the copy; copying first would make them
// look equal and leave stale caches in use.
int32_t SetFullOutline(KFM_Engine* e, const KVX_Point* p) {
  // The same outline again keeps the hidden-point flags. After a key outline they are reset
  // regardless, because the stored full outline was not in force.
  if (!e->outlineFull || !KFM_PointsEqual(e->outline, p, KFM_OUTLINE_FULL)) e->seenState = 0;
  std::memcpy(e->outline, p, sizeof(e->outline));
  e->outlineFull = 1;
  e->lipsFromOutline = 1;
  e->browA[0] = p[19];
  e->browA[1] = Mid(p[21], p[26]);
  e->browA[2] = p[24];
  e->browB[0] = p[29];
  e->browB[1] = Mid(p[32], p[37]);
  e->browB[2] = p[34];
  e->browsValid = 1;

  KVX_Point eyeA[4], eyeB[4];
  Gather(eyeA, p, kEyeA, 4);
  Gather(eyeB, p, kEyeB, 4);
  // The eyes are compared separately so that moving one does not cost the other its mask.
  const bool movedA = !KFM_PointsEqual(e->eyeA, eyeA, 4), movedB = !KFM_PointsEqual(e->eyeB, eyeB, 4);
  if (movedA) KFM_DropEyeMask(e, 0);
  if (movedB) KFM_DropEyeMask(e, 1);
  // The circles, and the eye regions and iris masks cut with the eye masks, follow the eye corners.
  if (movedA || movedB) KFM_DropIrisData(e, false);
  std::memcpy(e->eyeA, eyeA, sizeof(eyeA));
  std::memcpy(e->eyeB, eyeB, sizeof(eyeB));
  e->eyesValid = 1;

  Gather(e->cheekA, p, kCheekA, 3);
  Gather(e->cheekB, p, kCheekB, 3);
  e->cheekValid = 1;

  KVX_Point contour[7];
  Gather(contour, p, kContour, 7);
  // The curve is derived from these points, so it is freed only when one of them has moved.
  if (!KFM_PointsEqual(e->contour, contour, 7)) KFM_VectorFree(e->mem, &e->contourCurve);
  std::memcpy(e->contour, contour, sizeof(contour));
  e->contourValid = 1;

  // A lip form already chosen stays in force; only a face without lips is given the 4 + 2 form.
  if (e->lipForm == KFM_LIP_NONE) {
    // Whatever lip caches exist were built before the lips were last known.
    KFM_DropLipCaches(e);
    e->lipForm = KFM_LIP_4_2;
  }
  KVX_Point anchors[6], lips[14];
  Gather(anchors, p, kLipAnchors, 6);
  Gather(lips, p, kLipPoints, 14);
  // Only points of the form in use can make the caches stale. The other form's points are still
  // stored, ready for a change of form.
  if (e->lipForm == KFM_LIP_4_2 && !KFM_PointsEqual(e->lipAnchors, anchors, 6)) KFM_DropLipCaches(e);
  std::memcpy(e->lipAnchors, anchors, sizeof(anchors));
  if (e->lipForm == KFM_LIP_7_7 && !KFM_PointsEqual(e->lipPoints, lips, 14)) KFM_DropLipCaches(e);
  std::memcpy(e->lipPoints, lips, sizeof(lips));

  KVX_Rect boxA, boxB;
  KFM_PointsBoundingRect(&boxA, e->eyeA, 4);
  KFM_PointsBoundingRect(&boxB, e->eyeB, 4);
  StoreEyeBoxes(e, boxA, boxB);
  return KFM_OK;
}

// A 16-point outline supplies cheeks and eye boxes only, so the flags for brows, eyes and lips are
// taken back. The older points stay in memory but are no longer marked as valid.
int32_t SetKeyOutline(KFM_Engine* e, const KVX_Point* p) {
  e->outlineFull = 0;
  e->seenState = 0;
  e->browsValid = 0;
  e->eyesValid = 0;
  // Makes the lip effects answer KFM_ERR_NO_GEOMETRY. The lip caches are not freed here;
  // SetFullOutline drops them when it finds this value.
  e->lipForm = KFM_LIP_NONE;
  Gather(e->cheekA, p, kKeyCheekA, 3);
  Gather(e->cheekB, p, kKeyCheekB, 3);
  e->cheekValid = 1;
  // Expects a to be the left corner. The right and bottom edges are exclusive: corners (10, 20)
  // and (30, 18) give left 10, top 18, right 31, bottom 21.
  auto box = [](const KVX_Point& a, const KVX_Point& b) {
    return KVX_Rect{a.x, a.y < b.y ? a.y : b.y, b.x + 1, (a.y > b.y ? a.y : b.y) + 1};
  };
  StoreEyeBoxes(e, box(p[0], p[3]), box(p[4], p[7]));
  return KFM_OK;
}

}  // namespace

// On a failed allocation the caller's pointer is set to null. On success the engine belongs to the
// caller, who hands it back to KFM_ReleaseEngine.
int32_t KFM_InitialEngine(MemMgr* mgr, KFM_Engine** out) {
  if (!out) return KFM_ERR_ARGUMENT;
  auto* e = static_cast<KFM_Engine*>(KFM_Alloc(mgr, sizeof(KFM_Engine)));
  *out = e;
  if (!e) return KFM_ERR_MEMORY;
  // Zero is the empty state that the null tests and validity flags in this code rely on, so the
  // clearing must come before the defaults below.
  std::memset(e, 0, sizeof(*e));
  e->mem = mgr;
  e->shadowLevel[0] = KFM_DEFAULT_LEVEL;
  e->sparkleLevel[0] = KFM_DEFAULT_LEVEL;
  e->glitterLevel = KFM_DEFAULT_LEVEL;
  e->shadowColor[0] = KFM_DEFAULT_SHADOW_COLOR;
  e->shadowCount = 1;
  e->lineLevel = KFM_DEFAULT_LEVEL;
  e->lashLevel = KFM_DEFAULT_LEVEL;
  e->blushLevel[0] = KFM_DEFAULT_LEVEL;
  e->blushColor[0] = KFM_DEFAULT_BLUSH_COLOR;
  e->blushCount = 1;
  e->irisLevel = KFM_DEFAULT_LEVEL;
  e->lensLevel = KFM_DEFAULT_LEVEL;
  e->lightLevel = KFM_DEFAULT_LEVEL;
  e->lipLevel = KFM_DEFAULT_LEVEL;
  e->glossLevel = KFM_DEFAULT_LEVEL;
  e->lipColor = KFM_DEFAULT_LIP_COLOR;
  e->browLevel = KFM_DEFAULT_LEVEL;
  e->hiddenCheck = 1;
  e->browThickness = KFM_DEFAULT_LEVEL;
  return KFM_OK;
}

void KFM_ReleaseEngine(KFM_Engine* e) {
  if (!e) return;
  // Kept aside because the engine itself is freed last and its mem field cannot be read after
  // that.
  MemMgr* m = e->mem;
  FreeRegions(e);
  FreeCircles(e);
  FreeMasks(e);
  KFM_MaskFree(m, &e->eyeMaskA);
  KFM_MaskFree(m, &e->eyeMaskB);
  KFM_VectorFree(m, &e->eyeCurveA);
  KFM_VectorFree(m, &e->eyeCurveB);
  KFM_VectorFree(m, &e->contourCurve);
  KFM_DropLipCaches(e);
  KFM_VectorFree(m, &e->browCurveA);
  KFM_VectorFree(m, &e->browCurveB);
  if (e->lightPositions) MemFree(m, e->lightPositions);
  if (e->input) MemFree(m, e->input);
  MemFree(m, e);
}

const KVX_Version* KFM_GetVersion() {
  return &kVersion;
}

// The image header is allocated on the first call and reused afterwards. A rejected size leaves
// the previous photo and its derived data in place.
int32_t KFM_SetInputImage(KFM_Engine* e, const KFM_Image* img) {
  if (!e || !img) return KFM_ERR_ARGUMENT;
  if (img->width <= 0 || img->height <= 0 || img->width > KFM_MAX_IMAGE_SIDE ||
      img->height > KFM_MAX_IMAGE_SIDE)
    return KFM_ERR_FORMAT;
  if (!e->input) {
    e->input = static_cast<KFM_Image*>(KFM_Alloc(e->mem, sizeof(KFM_Image)));
    if (!e->input) return KFM_ERR_MEMORY;
    std::memset(e->input, 0, sizeof(KFM_Image));
  }
  KFM_ImportImage(e->input, img);
  // Iris data is cut from the photo, so it goes, including circles the caller supplied for the old
  // one. The outline geometry stays, and the hidden points are looked for again on the next
  // request.
  KFM_DropIrisData(e, false);
  e->seenState = 0;
  // The adaptive lip mask is shaped by the photo's colours.
  if (e->adaptiveLipMask) KFM_MaskFree(e->mem, &e->lipMask);
  return KFM_OK;
}

// The count alone decides how the points are read. Both checks run before anything is stored, so a
// rejected outline leaves the engine as it was.
int32_t KFM_SetInputLineth(KFM_Engine* e, const KVX_Point* points, int32_t count) {
  if (!e || !points) return KFM_ERR_ARGUMENT;
  if (count != KFM_OUTLINE_FULL && count != KFM_OUTLINE_KEY) return KFM_ERR_POINTS;
  if (!CoordinatesFit(points, count)) return KFM_ERR_POINTS;
  return count == KFM_OUTLINE_FULL ? SetFullOutline(e, points) : SetKeyOutline(e, points);
}

// The form and both counts have to agree, 4 with 2 or 7 with 7. The targets are chosen first but
// written only after the coordinates have passed, so an error changes nothing.
int32_t KFM_SetLipKeyPts(KFM_Engine* e, const KVX_KeyPointGroup* mouth, const KVX_KeyPointGroup* inner,
                         int32_t form) {
  if (!e || !mouth || !inner || !mouth->points || !inner->points) return KFM_ERR_ARGUMENT;
  KVX_Point* mouthTo;
  KVX_Point* innerTo;
  if (form == KFM_LIP_4_2 && mouth->count == 4 && inner->count == 2) {
    mouthTo = e->lipAnchors;
    innerTo = e->lipAnchors + 4;
  } else if (form == KFM_LIP_7_7 && mouth->count == 7 && inner->count == 7) {
    mouthTo = e->lipPoints;
    innerTo = e->lipPoints + 7;
  } else {
    return KFM_ERR_LIP_FORM;
  }
  if (!CoordinatesFit(mouth->points, mouth->count) || !CoordinatesFit(inner->points, inner->count))
    return KFM_ERR_LIP_FORM;
  bool changed = false;
  if (!KFM_PointsEqual(mouthTo, mouth->points, mouth->count)) {
    std::memcpy(mouthTo, mouth->points, sizeof(KVX_Point) * static_cast<size_t>(mouth->count));
    changed = true;
  }
  if (!KFM_PointsEqual(innerTo, inner->points, inner->count)) {
    std::memcpy(innerTo, inner->points, sizeof(KVX_Point) * static_cast<size_t>(inner->count));
    changed = true;
  }
  // The same points under another form still shape different lips, so a change of form alone drops
  // the caches.
  if (form != e->lipForm) {
    e->lipForm = form;
    changed = true;
  }
  if (changed) KFM_DropLipCaches(e);
  // Lip key points that are the outline's own keep the outline's view of which lips are covered.
  KVX_Point own[14];
  // Recomputed on each call, even when nothing changed. The outlineFull test matters because the
  // stored outline may be left over from before a key outline.
  if (form == KFM_LIP_7_7) {
    Gather(own, e->outline, kLipPoints, 14);
    e->lipsFromOutline = e->outlineFull && KFM_PointsEqual(e->lipPoints, own, 14);
  } else {
    Gather(own, e->outline, kLipAnchors, 6);
    e->lipsFromOutline = e->outlineFull && KFM_PointsEqual(e->lipAnchors, own, 6);
  }
  return KFM_OK;
}

// Returns one flag per outline point, computed on the first request and then reused. The array
// belongs to the engine or is a shared constant, so the caller must not free it.
const uint8_t* KFM_OutlineSeen(KFM_Engine* e) {
  // Built once and shared between engines; it reports each point as seen when the check is off or
  // lacks a photo or full outline.
  static const struct AllSeen {
    uint8_t seen[KFM_OUTLINE_FULL];
    AllSeen() { std::memset(seen, 1, sizeof(seen)); }
  } kAllSeen;
  if (!e || !e->outlineFull || !e->input || !e->hiddenCheck) return kAllSeen.seen;
  if (!e->seenState) {
    KFM_FindHiddenPoints(e->input, e->outline, e->seen);
    e->seenState = 1;
  }
  return e->seen;
}

int32_t KFM_SetIrisMissing(KFM_Engine* e, int32_t missingA, int32_t missingB) {
  if (!e) return KFM_ERR_ARGUMENT;
  e->irisMissing[0] = missingA ? 1 : 0;
  e->irisMissing[1] = missingB ? 1 : 0;
  return KFM_OK;
}

// The stored flags are left alone: KFM_OutlineSeen looks at this switch first, and can reuse them
// when the check is turned on again.
int32_t KFM_SetHiddenCheck(KFM_Engine* e, int32_t on) {
  if (!e) return KFM_ERR_ARGUMENT;
  e->hiddenCheck = on ? 1 : 0;
  return KFM_OK;
}

// The pointer is cleared after the free, so calling this again on the same mask does nothing.
void KFM_FreeIrisMask(MemMgr* mgr, KFM_IrisMask* m) {
  if (m->mask) MemFree(mgr, m->mask);
  m->mask = nullptr;
}

void KFM_FreeIrisMasks(MemMgr* mgr, KFM_IrisMask* pair) {
  KFM_FreeIrisMask(mgr, &pair[0]);
  KFM_FreeIrisMask(mgr, &pair[1]);
}

void KFM_FreeEyeRegion(MemMgr* mgr, KFM_EyeRegion* r) {
  if (r->samples) MemFree(mgr, r->samples);
  if (r->eyeMask) MemFree(mgr, r->eyeMask);
  r->samples = nullptr;
  r->eyeMask = nullptr;
}

// Frees what the two regions hold, not the array itself, which FreeRegions releases afterwards.
void KFM_FreeEyeRegions(MemMgr* mgr, KFM_EyeRegion* pair) {
  KFM_FreeEyeRegion(mgr, &pair[0]);
  KFM_FreeEyeRegion(mgr, &pair[1]);
}

// With keepCallerCircles set, circles survive only if the caller supplied them; circles found by
// the engine go in either case.
void KFM_DropIrisData(KFM_Engine* e, bool keepCallerCircles) {
  FreeRegions(e);
  if (!(keepCallerCircles && e->irisFromCaller)) FreeCircles(e);
  FreeMasks(e);
}

// Zero selects eye A and any other value eye B. The built flag is reset with the mask so that the
// eye does not pass for finished.
void KFM_DropEyeMask(KFM_Engine* e, int32_t eye) {
  if (eye == 0) {
    KFM_MaskFree(e->mem, &e->eyeMaskA);
    KFM_VectorFree(e->mem, &e->eyeCurveA);
    e->eyeMaskBuiltA = 0;
  } else {
    KFM_MaskFree(e->mem, &e->eyeMaskB);
    KFM_VectorFree(e->mem, &e->eyeCurveB);
    e->eyeMaskBuiltB = 0;
  }
}

void KFM_DropLipCaches(KFM_Engine* e) {
  KFM_MaskFree(e->mem, &e->lipMask);
  KFM_MaskFree(e->mem, &e->lipMaskExtra[0]);
  KFM_MaskFree(e->mem, &e->lipMaskExtra[1]);
  KFM_VectorFree(e->mem, &e->lipCurveSlot[0]);
  KFM_VectorFree(e->mem, &e->lipCurveSlot[1]);
  KFM_VectorFree(e->mem, &e->lipOuter);
  KFM_VectorFree(e->mem, &e->lipInner);
}

// Right and bottom are exclusive, so a single point (5, 7) gives 5, 7, 6, 8. No points give an
// empty rectangle at the origin.
void KFM_PointsBoundingRect(KVX_Rect* out, const KVX_Point* p, int32_t n) {
  if (n <= 0) {
    *out = {0, 0, 0, 0};
    return;
  }
  KVX_Rect r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int32_t i = 1; i < n; ++i) {
    if (p[i].x < r.left) r.left = p[i].x;
    if (p[i].y < r.top) r.top = p[i].y;
    if (p[i].x > r.right) r.right = p[i].x;
    if (p[i].y > r.bottom) r.bottom = p[i].y;
  }
  r.right += 1;
  r.bottom += 1;
  *out = r;
}

// Stops at the first difference; with n = 0 the lists count as equal.
int32_t KFM_PointsEqual(const KVX_Point* a, const KVX_Point* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return 0;
  return 1;
}

// The frame maps are 32-bit fixed point; with coordinates within KFM_MAX_COORD the 64-bit forms here
// give the same values.
KVX_Point KFM_ToAligned(int32_t x, int32_t y, const KFM_AlignTransform& f) {
  // Turns first and scales second, in 16.16 fixed point where 65536 is one and 0x8000 adds a half
  // before the shift. Without rotation and with a scale of 32768, x = 5 becomes 2.5 and rounds to
  // 3.
  const int64_t u = (int64_t{x} * f.cosine + int64_t{y} * f.sine + 0x8000) >> 16;
  const int64_t v = (-int64_t{x} * f.sine + int64_t{y} * f.cosine + 0x8000) >> 16;
  return {static_cast<int32_t>((u * f.toAligned + 0x8000) >> 16),
          static_cast<int32_t>((v * f.toAligned + 0x8000) >> 16)};
}

// Undoes KFM_ToAligned by scaling first and then turning the other way. Both steps round, so a
// round trip can be off by a small amount.
KVX_Point KFM_ToImage(int32_t x, int32_t y, const KFM_AlignTransform& f) {
  // Read as unsigned so that a factor with the top bit set stays a large positive scale instead of
  // becoming negative.
  const int64_t t = static_cast<uint32_t>(f.toImage);
  const int64_t u = (int64_t{x} * t + 0x8000) >> 16, v = (int64_t{y} * t + 0x8000) >> 16;
  return {static_cast<int32_t>((u * f.cosine - v * f.sine + 0x8000) >> 16),
          static_cast<int32_t>((u * f.sine + v * f.cosine + 0x8000) >> 16)};
}

namespace {

// Maps the four corner pixels, since after a turn any of them can be the outermost. The exclusive
// edges are stepped back by one before mapping and the bounding box adds it again, so an identity
// transform returns the same rectangle.
template <typename Map>
KVX_Rect MapCorners(const KVX_Rect& r, const KFM_AlignTransform& f, Map map) {
  const KVX_Point c[4] = {map(r.left, r.top, f), map(r.right - 1, r.top, f), map(r.left, r.bottom - 1, f),
                          map(r.right - 1, r.bottom - 1, f)};
  KVX_Rect out;
  KFM_PointsBoundingRect(&out, c, 4);
  return out;
}

}  // namespace

KVX_Rect KFM_RectToAligned(const KVX_Rect& r, const KFM_AlignTransform& f) {
  return MapCorners(r, f, KFM_ToAligned);
}

KVX_Rect KFM_RectToImage(const KVX_Rect& r, const KFM_AlignTransform& f) {
  return MapCorners(r, f, KFM_ToImage);
}
