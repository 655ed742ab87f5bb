/*
 * Builds, fills and frees the context that the skin effects share. KFS_Init makes it,
 * KFS_SetInputImage then stores the image view with private copies of the face data, and
 * KFS_SkinMaskSet comes after that, because it checks the mask against the stored image and
 * derives the work scale from both widths. A new input image discards the mask, so the mask has to
 * be set again for each image. Memory comes from and returns to the context's own manager, and
 * null pointers in the context mean that nothing is held.
 */
#include "engine/skin/SkinContext.h"

#include <algorithm>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/extract/Extract.h"

namespace {

const KVX_Version kVersion = {
    3,
    1,
    0,
    6004,
    "Velmora_Tessary_3.1.0.6004",
    "11/13/2013",
    "Tessary skin library: skin masks and skin retouch effects of the Karvex face engine."};

template <typename T>
void FreeArray(MemMgr* mgr, T*& p) {
  if (p) MemFree(mgr, p);
  p = nullptr;
}

// Walks the outlines by faceCount, so it must run before faceCount takes the number of a new set
// of faces.
void FreeFaces(KFS_SkinContext* c) {
  if (c->outlines) {
    for (int32_t i = 0; i < c->faceCount; ++i) FreeArray(c->mgr, c->outlines[i].points);
  }
  FreeArray(c->mgr, c->outlines);
  FreeArray(c->mgr, c->rects);
  FreeArray(c->mgr, c->rolls);
}

template <typename T>
T* CopyArray(MemMgr* mgr, const T* src, int32_t count) {
  // Returns null when the allocation fails; callers pass a positive count.
  T* p = static_cast<T*>(MemAlloc(mgr, static_cast<uint32_t>(sizeof(T) * static_cast<uint64_t>(count))));
  if (p) std::memcpy(p, src, sizeof(T) * static_cast<size_t>(count));
  return p;
}

}  // namespace

const KVX_Version* KFS_GetVersion() {
  return &kVersion;
}

int32_t KFS_Init(MemMgr* mgr, uint32_t flags, KFS_SkinContext** out) {
  if (!out) return KFS_ERR_ARGUMENT;
  auto* c = static_cast<KFS_SkinContext*>(MemAlloc(mgr, sizeof(KFS_SkinContext)));
  if (!c) {
    *out = nullptr;
    return KFS_ERR_MEMORY;
  }
  // The zeroed pointers let the release functions run on a context that never got an image, a mask
  // or faces.
  std::memset(static_cast<void*>(c), 0, sizeof(*c));
  c->mgr = mgr;
  c->flags = flags;
  c->depouchLevel = KFS_DEFAULT_DEPOUCH_LEVEL;
  c->teethLevel = KFS_DEFAULT_TEETH_LEVEL;
  c->brightLevel = KFS_DEFAULT_BRIGHT_LEVEL;
  c->eyeBrightLevel = KFS_DEFAULT_EYE_BRIGHT_LEVEL;
  c->softenMode = KFS_DEFAULT_SOFTEN_MODE;
  c->softenLevel = KFS_DEFAULT_SOFTEN_LEVEL;
  c->mendLevel = KFS_DEFAULT_MEND_LEVEL;
  c->foundationLevel = KFS_DEFAULT_FOUNDATION_LEVEL;
  c->foundationColour = KFS_DEFAULT_FOUNDATION_COLOUR;
  c->shineLevel = KFS_DEFAULT_SHINE_LEVEL;
  c->shineArea = KFS_DEFAULT_SHINE_AREA;
  // The skin context is handed out also when the extraction context cannot be made: the caller only
  // logs the result, and mask detection then makes a one-shot extraction context per call.
  *out = c;
  if (flags & KFS_FLAG_KEEP_EXTRACTION) return Dermisk_Create(mgr, &c->extraction);
  return 0;
}

// Resets the size, pitch and rectangle along with the pixels, so nothing of the old mask outlives
// its plane.
void KFS_DropMask(KFS_SkinContext* c) {
  KFS_FreeBuffer(c->mgr, &c->mask.pixels);
  c->mask = KFS_SkinMask{};
}

int32_t KFS_SetInputImage(KFS_SkinContext* c, const KFS_Image* image, const KFS_FaceInput* faces) {
  if (!c || !image || !faces) return KFS_ERR_ARGUMENT;
  // Copies the view only; the pixels stay in the caller's memory, which must outlive their use
  // through the context.
  KFS_ImageToLayout(&c->image, image);
  KFS_DropMask(c);
  FreeFaces(c);
  c->faceCount = faces->count;
  c->reserved = faces->reserved;
  const int32_t n = faces->count;
  if (n <= 0) return 0;
  if (faces->rects) {
    c->rects = CopyArray(c->mgr, faces->rects, n);
    if (!c->rects) return KFS_ERR_MEMORY;
  }
  if (faces->rolls) {
    c->rolls = CopyArray(c->mgr, faces->rolls, n);
    if (!c->rolls) return KFS_ERR_MEMORY;
  }
  if (faces->outlines) {
    c->outlines =
        static_cast<KVX_OutlineRef*>(MemAlloc(c->mgr, static_cast<uint32_t>(sizeof(KVX_OutlineRef) * n)));
    if (!c->outlines) return KFS_ERR_MEMORY;
    // Clears each points pointer before the first copy, so that FreeFaces can release a
    // half-filled array when a later copy fails.
    for (int32_t i = 0; i < n; ++i) c->outlines[i] = KVX_OutlineRef{nullptr, faces->outlines[i].count};
    for (int32_t i = 0; i < n; ++i) {
      const KVX_OutlineRef& ref = faces->outlines[i];
      if (ref.count <= 0) continue;
      if (!ref.points) {
        c->outlines[i].count = 0;  // a count without points holds no outline
        continue;
      }
      c->outlines[i].points = CopyArray(c->mgr, ref.points, ref.count);
      if (!c->outlines[i].points) return KFS_ERR_MEMORY;
    }
  }
  return 0;
}

int32_t KFS_SkinMaskSet(KFS_SkinContext* c, const KFS_MaskView* view) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (!view) return 0;
  // A mask wider than the image would give a work scale of 0, by which the effects divide.
  if (view->width <= 0 || view->height <= 0 || !view->pixels || view->width > c->image.width ||
      view->pitch < view->width)
    return KFS_ERR_ARGUMENT;
  // The caller may hand back the context's own plane. Dropping it first would free the pixels
  // about to be read, so only the geometry is updated.
  if (view->pixels == c->mask.pixels) {
    c->mask.width = view->width;
    c->mask.height = view->height;
    c->mask.pitch = view->pitch;
  } else {
    KFS_DropMask(c);
    const int32_t rc = KFS_MaskAlloc(c->mgr, &c->mask, view->width, view->height);
    if (rc) {
      c->mask = KFS_SkinMask{};
      return rc;
    }
    MemCopyRect(c->mask.pixels, c->mask.pitch, view->pixels, view->pitch, view->width, view->height);
  }
  c->mask.rect.right = c->mask.width;
  c->mask.rect.bottom = c->mask.height;
  // Whole-number ratio of image to mask: 640 over 160 gives 4, and 650 over 160 gives 4 too.
  c->scale = c->image.width / c->mask.width;
  return 0;
}

void KFS_Release(KFS_SkinContext* c) {
  if (!c) return;
  if (c->flags & KFS_FLAG_KEEP_EXTRACTION) Dermisk_Release(c->extraction);
  KFS_DropMask(c);
  FreeArray(c->mgr, c->histogram);
  FreeFaces(c);
  // The context goes last, since the manager is read from it for the earlier frees.
  MemFree(c->mgr, c);
}

void KFS_FindMaskSeed(const uint8_t* mask, int32_t pitch, int32_t width, int32_t height, int32_t cx,
                      int32_t cy, int32_t* outX, int32_t* outY) {
  if (width / 2 <= 0) {
    *outX = cx, *outY = cy;
    return;
  }
  // Step k tests rows cy - k and cy + k over columns cx - k to cx + k, clipped to the mask: around
  // (10, 10), step 2 reads x 8 to 12 on rows 8 and 12. A failed search gives cx + width / 2,
  // limited to width, on row cy, with no other signal.
  for (int32_t k = 0; k < width / 2; ++k) {
    const int32_t x0 = std::max(cx - k, 0), x1 = std::min(cx + k + 1, width) - 1;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t rows[2] = {cy - k, cy + k};
      for (int32_t r : rows) {
        if (r < 0 || r >= height) continue;
        if (mask[static_cast<int64_t>(r) * pitch + x]) {
          *outX = x, *outY = r;
          return;
        }
      }
    }
  }
  *outX = std::min(cx + width / 2, width);
  *outY = cy;
}
