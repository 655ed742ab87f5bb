// The warp library's handle, its lifecycle and the processing loop over faces.
#include "engine/warp/Warp.h"

#include <string.h>

#include "engine/warp/WarpInternal.h"

namespace {

const KVX_Version kVersion = {
    1, 2, 0, 9, "1.2.0.9", "07/24/2013", "Copyright (C) Lumetrix developers. Face-shape warps."};

// Returns null when the allocation fails. The zeroing matters for the handle: its pointers start
// out null, so FreeAll can take down one that was only partly built.
void* Zeroed(MemMgr* mgr, uint32_t size) {
  void* p = MemAlloc(mgr, size);
  if (p) memset(p, 0, size);
  return p;
}

void FreeAll(JuvenaWarp* w) {
  // The manager is read out first because the handle that stores it is freed as well, last of all.
  MemMgr* mgr = w->mgr;
  if (w->control) JuvenaReleaseNodes(w);
  MemFree(mgr, w->radial);
  MemFree(mgr, w->feature);
  MemFree(mgr, w->control);
  MemFree(mgr, w->regions);
  MemFree(mgr, w);
}

// Copies the whole image (height rows of width x bytes per pixel, each at its own pitch).
void CopyImage(const JuvenaImage& from, JuvenaImage* to) {
  // Only the pixel bytes of a row are copied, so padding at the end of the target's rows keeps its
  // content. The row offsets are computed in 64 bits because height times pitch can exceed 32.
  const int32_t rowBytes = from.width * JuvenaBytesPerPixel(from.format);
  for (int32_t y = 0; y < from.height; ++y)
    memcpy(to->pixels + static_cast<int64_t>(y) * to->pitch,
           from.pixels + static_cast<int64_t>(y) * from.pitch, rowBytes);
}

int32_t ApplyRegion(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region) {
  switch (warp->type) {
    case JUVENA_SLENDER_FACE:
      return JuvenaApplySlender(warp, image, region);
    case JUVENA_EYE_ENLARGE:
      // The eye warp takes no region; it is still called once per entry in the region list.
      return JuvenaApplyEyes(warp, image);
    case JUVENA_NOSE_HIGHLIGHT:
      return JuvenaApplyNoseHighlight(warp, image, region);
    default:
      return JuvenaApplyFeature(warp, image, region);
  }
}

}  // namespace

// On failure the caller's pointer is left unwritten and whatever was already allocated is
// released.
int32_t Juvena_Create(MemMgr* mgr, int32_t type, JuvenaWarp** out) {
  if (type < JUVENA_SLENDER_FACE || type > JUVENA_NOSE_HIGHLIGHT || !out) return JUVENA_BAD_ARGUMENT;
  auto* w = static_cast<JuvenaWarp*>(Zeroed(mgr, sizeof(JuvenaWarp)));
  if (!w) return JUVENA_NO_MEMORY;
  w->mgr = mgr;
  w->radial = static_cast<JuvenaRadialState*>(Zeroed(mgr, sizeof(JuvenaRadialState)));
  // Each allocation is tried only if the one before it succeeded, so the single test of regions
  // below covers the whole chain.
  if (w->radial) w->feature = static_cast<JuvenaFeatureState*>(Zeroed(mgr, sizeof(JuvenaFeatureState)));
  if (w->feature) w->control = static_cast<JuvenaControl*>(Zeroed(mgr, sizeof(JuvenaControl)));
  if (w->control)
    w->regions = static_cast<JuvenaRect*>(MemAlloc(mgr, sizeof(JuvenaRect) * JUVENA_MAX_REGIONS));
  if (!w->regions) {
    FreeAll(w);
    return JUVENA_NO_MEMORY;
  }
  w->type = type;
  // The zeroed handle would otherwise start at level 0, at which processing changes nothing.
  w->level = 50;
  *out = w;
  return JUVENA_OK;
}

int32_t Juvena_SetLevel(JuvenaWarp* warp, int32_t level) {
  if (!warp) return JUVENA_BAD_ARGUMENT;
  // Values outside 0 to 100 are clamped, not refused: -5 becomes 0 and 130 becomes 100.
  warp->level = level < 0 ? 0 : level > 100 ? 100 : level;
  return JUVENA_OK;
}

int32_t Juvena_Destroy(JuvenaWarp* warp) {
  if (!warp) return JUVENA_BAD_ARGUMENT;
  FreeAll(warp);
  return JUVENA_OK;
}

void Juvena_GetVersion(KVX_Version* version) {
  if (version) *version = kVersion;
}

int32_t Juvena_Process(JuvenaWarp* warp, JuvenaImage* source, const JuvenaFaces* faces,
                       JuvenaImage* destination) {
  if (!warp || !source || !faces || !faces->rectangles) return JUVENA_BAD_ARGUMENT;
  if (!source->pixels || source->width <= 0 || source->height <= 0) return JUVENA_BAD_ARGUMENT;
  // The three-byte formats are not served: the engine hands the warps packed 4:2:2 only.
  if (source->format == JUVENA_RGB24 || source->format == JUVENA_RGB24_B) return JUVENA_BAD_ARGUMENT;
  // A separate destination receives a copy of the source and is then warped in place, so that
  // the caller's source is never written and each face is warped from the result of the last.
  JuvenaImage* image = source;
  if (destination && destination != source && source->format >= JUVENA_RGB24 &&
      source->format <= JUVENA_RGB565_B) {
    // The copy uses the source's size and format, so a destination that differs is refused before
    // anything is written to it.
    if (!destination->pixels || destination->width != source->width ||
        destination->height != source->height || destination->format != source->format)
      return JUVENA_BAD_ARGUMENT;
    CopyImage(*source, destination);
    image = destination;
  }
  // This test comes after the copy, so a separate destination still receives the picture at level
  // 0.
  if (warp->level == 0) return JUVENA_OK;
  for (int32_t i = 0; i < faces->count; ++i) {
    // pointCount is the total over the faces: 190 points for 2 faces give 95 each. Points are x, y
    // pairs, so the second face starts at integer 2 * 1 * 95 = 190. With a count of 0 the loop
    // does not run and the division is never reached.
    const int32_t n = faces->points ? faces->pointCount / faces->count : 0;
    const int32_t* points = faces->points ? faces->points + 2 * static_cast<int64_t>(i) * n : nullptr;
    int32_t status = JuvenaSetUpFace(warp, image, faces->rectangles[i], points, n);
    for (int32_t r = 0; status == JUVENA_OK && r < warp->regionCount; ++r)
      status = ApplyRegion(warp, image, warp->regions[r]);
    // Nodes belong to one face, so they are released before the next is set up, and also when a
    // step failed. Faces finished before an error stay warped in the image.
    JuvenaReleaseNodes(warp);
    if (status != JUVENA_OK) return status;
  }
  return JUVENA_OK;
}
