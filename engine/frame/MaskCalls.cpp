// Masks, curves and feature points of the installed faces: the skin mask of one face or of all faces
// merged, a caller's painted skin mask given to the faces, the makeup library's eye and lip masks and
// brow curves, the outline of a face and a model's name.
#include <cstring>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/LipMask.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinMaskDetect.h"

static_assert(sizeof(KVX_BrowCurve) == sizeof(KFM_PointList) &&
              offsetof(KVX_BrowCurve, count) == offsetof(KFM_PointList, count));

namespace {

enum : int32_t {
  kScaleShift = 15,      // nearest-pixel steps of 1/32768 when masks of other sizes merge
  kMaxMaskSide = 65535,  // the fill keeps positions in 16 bits
};

bool WholeImage(const KVX_Handle* h) {
  return (h->resetFlags & KVX_RESET_WHOLE_IMAGE) != 0;
}

bool Empty(const KFS_MaskView& m) {
  return m.width <= 0 || m.height <= 0 || !m.pixels;
}

// The skin mask of one face's contexts (context 0 in whole-image mode); an empty view on failure.
KFS_MaskView FaceMask(KVX_Handle* h, int32_t face) {
  KFS_MaskView view = {};
  const int32_t rc = KFS_SkinMaskDetect(h->skin[face], h->makeup[face], nullptr, &view);
  if (rc != 0) {
    KVX_LogError("KFS_SkinMaskDetect", rc);
    return KFS_MaskView{};
  }
  if (WholeImage(h)) {
    KVX_PrintMessage("KFS_SkinMaskDetect all face OK!\n");
  } else {
    KVX_PrintMessage("KFS_SkinMaskDetect face %d OK!\n", face);
  }
  return view;
}

// The pixel-wise maximum of every face's mask, at the size of the first face with a mask; faces
// without a mask add nothing. -201, or 0 with an empty view when no face has a mask.
int32_t MergeFaceMasks(KVX_Handle* h, KFS_MaskView* merged) {
  if (h->skinMaskBuffer) MemFree(h->mgr, h->skinMaskBuffer);
  h->skinMaskBuffer = nullptr;
  *merged = KFS_MaskView{};
  for (int32_t i = 0; i < h->faceCount; ++i) {
    const KFS_MaskView m = FaceMask(h, i);
    if (Empty(m)) continue;
    if (!merged->pixels) {
      const int32_t pitch = Align4(m.width);
      const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(m.height);
      if (bytes > UINT32_MAX) return KVX_ERR_OUT_OF_MEMORY;
      h->skinMaskBuffer = static_cast<uint8_t*>(MemAlloc(h->mgr, static_cast<uint32_t>(bytes)));
      if (!h->skinMaskBuffer) return KVX_ERR_OUT_OF_MEMORY;
      MemCopyRect(h->skinMaskBuffer, pitch, m.pixels, m.pitch, m.width, m.height);
      *merged = {m.width, m.height, 0, pitch, h->skinMaskBuffer};
      continue;
    }
    const int64_t sx = (static_cast<int64_t>(m.width) << kScaleShift) / merged->width;
    const int64_t sy = (static_cast<int64_t>(m.height) << kScaleShift) / merged->height;
    for (int32_t y = 0; y < merged->height; ++y) {
      const int64_t my = (y * sy) >> kScaleShift;
      uint8_t* row = merged->pixels + static_cast<int64_t>(y) * merged->pitch;
      const uint8_t* src = m.pixels + my * m.pitch;
      for (int32_t x = 0; x < merged->width; ++x) {
        const uint8_t v = src[(x * sx) >> kScaleShift];
        if (v > row[x]) row[x] = v;
      }
    }
  }
  return KVX_OK;
}

// Gives a mask of right x bottom pixels, read from the image's top-left corner, to one skin context.
int32_t GiveMask(KVX_Handle* h, int32_t context, int32_t face, int32_t width, int32_t height, int32_t pitch,
                 uint8_t* pixels) {
  const KFS_MaskView view = {width, height, 0, pitch, pixels};
  const int32_t rc = KFS_SkinMaskSet(h->skin[context], &view);
  if (rc != 0) {
    KVX_LogError("KFS_SkinMaskSet", rc);
    return rc;
  }
  KVX_PrintMessage("KFS_SkinMaskSet Face=%d OK\n", face);
  return KVX_OK;
}

// A zeroed buffer of Align4(width) x height bytes; null when it cannot be had.
uint8_t* ZeroedMask(MemMgr* mgr, int32_t width, int32_t height, int32_t* pitch) {
  *pitch = Align4(width);
  const uint64_t bytes = static_cast<uint64_t>(*pitch) * static_cast<uint64_t>(height);
  if (bytes > UINT32_MAX) return nullptr;
  auto* p = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

}  // namespace

int32_t KVX_CopyMaskRegion(MemMgr* mgr, const uint8_t* src, int32_t srcPitch, int32_t width, int32_t height,
                           int32_t seedX, int32_t seedY, uint8_t* dst, int32_t dstPitch) {
  for (int32_t y = 0; y < height; ++y) std::memset(dst + static_cast<int64_t>(y) * dstPitch, 0, width);
  // A seed outside the mask, or on an empty pixel, has no region.
  if (seedX < 0 || seedY < 0 || seedX >= width || seedY >= height) return KVX_OK;
  if (!src[static_cast<int64_t>(seedY) * srcPitch + seedX]) return KVX_OK;
  if (width > kMaxMaskSide || height > kMaxMaskSide) return KVX_ERR_BAD_ARGUMENT;
  // Each pixel is marked when it is pushed, so the stack never holds more than width x height.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 * sizeof(uint16_t);
  if (bytes > UINT32_MAX) return KVX_ERR_OUT_OF_MEMORY;
  auto* stack = static_cast<uint16_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  if (!stack) return KVX_ERR_OUT_OF_MEMORY;
  int64_t top = 0;
  auto push = [&](int32_t x, int32_t y) {
    const uint8_t v = src[static_cast<int64_t>(y) * srcPitch + x];
    uint8_t& d = dst[static_cast<int64_t>(y) * dstPitch + x];
    if (!v || d) return;
    d = v;
    stack[2 * top] = static_cast<uint16_t>(x);
    stack[2 * top + 1] = static_cast<uint16_t>(y);
    ++top;
  };
  push(seedX, seedY);
  while (top > 0) {
    --top;
    const int32_t x = stack[2 * top], y = stack[2 * top + 1];
    if (x > 0) push(x - 1, y);
    if (x + 1 < width) push(x + 1, y);
    if (y > 0) push(x, y - 1);
    if (y + 1 < height) push(x, y + 1);
  }
  MemFree(mgr, stack);
  return KVX_OK;
}

KVX_API int KVX_GetSkinMask(KVX_Handle* handle, int face, KVX_Mask* out) {
  KVX_LogBanner("KVX_GetSkinMask");
  if (!handle || face >= handle->faceCount || !out) return KVX_ERR_BAD_ARGUMENT;
  KVX_Handle* h = handle;
  KFS_MaskView view = {};
  if (WholeImage(h)) {
    if (face >= 0) return KVX_ERR_SKIN_MODE;
    view = FaceMask(h, 0);
  } else if (face < 0) {
    if (h->faceCount == 1) {
      view = FaceMask(h, 0);
    } else {
      const int32_t rc = MergeFaceMasks(h, &view);
      if (rc != KVX_OK) return rc;
    }
  } else {
    view = FaceMask(h, face);
  }
  *out = {view.pixels, view.pitch, 0, 0, view.width, view.height};
  return Empty(view) ? KVX_ERR_EMPTY_SKIN_MASK : KVX_OK;
}

KVX_API int KVX_SetSkinMask(KVX_Handle* handle, int face, const KVX_Mask* mask) {
  KVX_LogBanner("KVX_SetSkinMask");
  KVX_PrintMessage("lFaceCur=%d\n", face);
  if (!handle || face >= handle->faceCount || !mask || !mask->data) return KVX_ERR_BAD_ARGUMENT;
  const int32_t width = mask->right - mask->left, height = mask->bottom - mask->top;
  if (width <= 0 || height <= 0 || mask->left < 0 || mask->top < 0 || mask->pitch < width ||
      mask->right > kMaxMaskSide || mask->bottom > kMaxMaskSide)
    return KVX_ERR_BAD_ARGUMENT;
  KVX_Handle* h = handle;
  if (WholeImage(h) && face >= 0) return KVX_ERR_SKIN_MODE;

  // The libraries read the mask from the image's top-left corner, right x bottom pixels: the caller's
  // (right - left) x (bottom - top) rows are placed at (left, top) of a zeroed buffer of that size.
  int32_t pitch = 0;
  uint8_t* placed = ZeroedMask(h->mgr, mask->right, mask->bottom, &pitch);
  if (!placed) return KVX_ERR_OUT_OF_MEMORY;
  int32_t result = KVX_OK;
  if (WholeImage(h) || face >= 0) {
    MemCopyRect(placed + static_cast<int64_t>(mask->top) * pitch + mask->left, pitch, mask->data, mask->pitch,
                width, height);
    const int32_t context = WholeImage(h) ? 0 : face;
    result = GiveMask(h, context, face, mask->right, mask->bottom, pitch, placed);
  } else {
    // Cut the mask into faces: each face takes the connected region around its centre.
    const int32_t scale = h->image.height / height;
    for (int32_t f = 0; f < h->faceCount && result == KVX_OK; ++f) {
      KVX_Rect r = h->faceRect[f];
      if (scale > 0) r = {r.left / scale, r.top / scale, r.right / scale, r.bottom / scale};
      int32_t sx = (r.left + r.right) / 2 - mask->left, sy = (r.top + r.bottom) / 2 - mask->top;
      KFS_FindMaskSeed(mask->data, mask->pitch, width, height, sx, sy, &sx, &sy);
      result = KVX_CopyMaskRegion(h->mgr, mask->data, mask->pitch, width, height, sx, sy,
                                  placed + static_cast<int64_t>(mask->top) * pitch + mask->left, pitch);
      // A face whose context refuses the mask is logged; only running out of memory ends the cut.
      if (result == KVX_OK &&
          GiveMask(h, f, f, mask->right, mask->bottom, pitch, placed) == KVX_ERR_OUT_OF_MEMORY) {
        result = KVX_ERR_OUT_OF_MEMORY;
      }
    }
  }
  MemFree(h->mgr, placed);
  return result;
}

namespace {

// The face's makeup context with its current outline; null for a face outside the installed ones.
KFM_Engine* MakeupWithOutline(KVX_Handle* h, int32_t face) {
  if (!h || face < 0 || face >= h->faceCount) return nullptr;
  const KVX_OutlinePoints& o = h->outline[face];
  const int32_t rc = KFM_SetInputLineth(h->makeup[face], o.point, o.count);
  if (rc != 0) KVX_LogError("KFM_SetInputLineth", rc);
  return h->makeup[face];
}

bool FaceInRange(const KVX_Handle* h, int32_t face) {
  return h && face >= 0 && face < h->faceCount;
}

}  // namespace

KVX_API int KVX_GetEyeMask(KVX_Handle* handle, int face, KVX_Mask* first, KVX_Mask* second) {
  KVX_LogBanner("KVX_GetEyeMask");
  if (!FaceInRange(handle, face)) return KVX_ERR_BAD_ARGUMENT;
  return KFM_GetEyeMask(MakeupWithOutline(handle, face), first, second);
}

KVX_API int KVX_GetLipMask(KVX_Handle* handle, int face, KVX_Mask* out) {
  KVX_LogBanner("KVX_GetLipMask");
  if (!FaceInRange(handle, face)) return KVX_ERR_BAD_ARGUMENT;
  return KFM_GetLipMask(MakeupWithOutline(handle, face), out);
}

KVX_API int KVX_GetBrowCurve(KVX_Handle* handle, int face, KVX_BrowCurve* first, KVX_BrowCurve* second) {
  if (!FaceInRange(handle, face)) return KVX_ERR_BAD_ARGUMENT;
  return KFM_GetBrowCurve(MakeupWithOutline(handle, face), reinterpret_cast<KFM_PointList*>(first),
                          reinterpret_cast<KFM_PointList*>(second));
}

KVX_API void KVX_GetFeaturePoints(KVX_Handle* handle, int face, int32_t* points, int* count, int32_t* rect) {
  if (!handle || face < 0 || face >= KVX_MAX_FACES) return;
  const KVX_OutlinePoints& o = handle->outline[face];
  const int32_t n = o.count < 0 ? 0 : o.count > KVX_OUTLINE_POINTS ? KVX_OUTLINE_POINTS : o.count;
  if (count) *count = n;
  if (points) std::memcpy(points, o.point, static_cast<size_t>(n) * sizeof(KVX_Point));
  if (rect) {
    const KVX_Rect& r = handle->faceRect[face];
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
  }
}

KVX_API const char* KVX_GetModelName(void* reserved, const KVX_EffectModel* model) {
  (void)reserved;
  return model ? model->name : nullptr;
}
