// Face installation: KVX_ResetFaceInImage installs the image, the faces (given or detected), their
// outlines and key points and the per-face skin and makeup state, and resets the parameter table;
// KVX_UpdateFaceInfo later replaces key points, irises and parameters of some faces.
#include <algorithm>
#include <cstring>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/skin/SkinContext.h"

static_assert(sizeof(KFS_Rect) == sizeof(KVX_Rect) &&
              offsetof(KFS_Rect, bottom) == offsetof(KVX_Rect, bottom));

namespace {

// The faces of one installation.
struct FaceList {
  int32_t count = 0;
  KVX_Rect rect[KVX_MAX_FACES] = {};
  int32_t roll[KVX_MAX_FACES] = {};
};

int32_t ClampCount(int32_t n) {
  return n < 0 ? 0 : n > KVX_MAX_FACES ? KVX_MAX_FACES : n;
}

bool SameRect(const KVX_Rect& a, const KVX_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A caller's face rectangle, cut to the image's width x height; false when it is empty or turned
// inside out, or lies wholly outside the image.
bool FitToImage(KVX_Rect* r, int32_t width, int32_t height) {
  if (r->left >= r->right || r->top >= r->bottom) return false;
  *r = {std::max(r->left, 0), std::max(r->top, 0), std::min(r->right, width), std::min(r->bottom, height)};
  return r->left < r->right && r->top < r->bottom;
}

// Step 4: the face list, given or detected. The detection goes into a list of its own: the handle
// keeps its previous faces, so that the comparison of the next step sees what changed.
int32_t TakeFaces(KVX_Handle* h, const KVX_Image* image, const KVX_FaceRects* faces, FaceList* list) {
  if (faces) {
    list->count = ClampCount(faces->count);
    std::memcpy(list->rect, faces->rect, sizeof(list->rect));
    for (int32_t f = 0; f < list->count; ++f) {
      if (h->image.width > 0 && !FitToImage(&list->rect[f], h->image.width, h->image.height)) {
        // Like a failed detection: the image is installed without faces.
        KVX_PrintMessage("Face(%d) rectangle outside the image!\n", f);
        list->count = 0;
        return KVX_ERR_BAD_ARGUMENT;
      }
    }
    std::memcpy(list->roll, faces->roll, sizeof(list->roll));
    KVX_PrintMessage("pFaceRect: lFaceNum=%d\n", faces->count);
    KVX_PrintMessage("Face detect Skip and the face is OK! \n");
    return KVX_OK;
  }
  const int32_t t0 = KVX_TimeNow();
  if (!image) {
    KVX_PrintMessage("Face detect OK! time=%dms\n", KVX_TimeNow() - t0);
    return KVX_OK;
  }
  const int32_t previousCount = h->faceCount;
  KVX_Rect previousRect[KVX_MAX_FACES];
  int32_t previousRoll[KVX_MAX_FACES];
  std::memcpy(previousRect, h->faceRect, sizeof(previousRect));
  std::memcpy(previousRoll, h->faceRoll, sizeof(previousRoll));
  KVX_FaceRects found{};
  const int32_t rc = KVX_FaceDetect(h, image, KVX_DETECT_FACE_SCALE, &found);
  h->faceCount = previousCount;
  std::memcpy(h->faceRect, previousRect, sizeof(previousRect));
  std::memcpy(h->faceRoll, previousRoll, sizeof(previousRoll));
  if (rc != KVX_OK) {
    // The failed detection's list is not trusted: the image is installed without faces.
    KVX_PrintMessage("Face detect Error! res=%d, time=%dms\n", rc, KVX_TimeNow() - t0);
    return rc;
  }
  list->count = ClampCount(found.count);
  std::memcpy(list->rect, found.rect, sizeof(list->rect));
  std::memcpy(list->roll, found.roll, sizeof(list->roll));
  KVX_PrintMessage("Face detect OK! time=%dms\n", KVX_TimeNow() - t0);
  return KVX_OK;
}

// Step 5: the key-point buffers of all slots. The kind of a face with a given outline is its own
// outline's; the first given outline decides the kind of the others (and of the outlines the reset
// expects).
int32_t AllocKeyPoints(KVX_Handle* h, const KVX_OutlineRef* outlines, uint32_t* flags, int32_t faceCount) {
  auto kindOf = [](int32_t count, int32_t fallback) {
    return count == 4                    ? KVX_KIND_4
           : count == 16                 ? KVX_KIND_16
           : count == KVX_OUTLINE_POINTS ? KVX_KIND_95
                                         : fallback;
  };
  if (outlines) {
    const int32_t kind = kindOf(outlines[0].count, -1);
    if (kind >= 0) *flags = (*flags & ~KVX_RESET_KIND_MASK) | static_cast<uint32_t>(kind);
  }
  const int32_t resetKind = KVX_OutlineKind(*flags);
  for (int32_t f = 0; f < KVX_MAX_FACES; ++f) {
    KVX_FreeKeyPointSet(h->mgr, &h->keyPoints[f]);
    const int32_t own = outlines && f < faceCount && outlines[f].points ? outlines[f].count : -1;
    const int32_t rc = KVX_AllocKeyPointSet(h->mgr, &h->keyPoints[f], kindOf(own, resetKind), *flags);
    if (rc != KVX_OK) return rc;
  }
  return KVX_OK;
}

// Step 6: install the faces; true when they differ from the handle's previous faces.
bool InstallFaces(KVX_Handle* h, const FaceList& list) {
  bool changed = list.count != h->faceCount;
  for (int32_t f = 0; f < list.count && !changed; ++f) {
    changed = !SameRect(list.rect[f], h->faceRect[f]) || list.roll[f] != h->faceRoll[f];
  }
  h->faceCount = list.count;
  std::memcpy(h->faceRect, list.rect, sizeof(h->faceRect));
  std::memcpy(h->faceRoll, list.roll, sizeof(h->faceRoll));
  for (int32_t f = 0; f < list.count; ++f) {
    const KVX_Rect& r = h->faceRect[f];
    KVX_PrintMessage("----Face(%d):FaceRect=(%d,%d,%d,%d)\n", f, r.left, r.top, r.right, r.bottom);
    KVX_PrintMessage("----Face(%d):FaceRoll=%d\n", f, h->faceRoll[f]);
    h->faceRollCode[f] = KVX_RollDegreesToCode(h->faceRoll[f]);
  }
  return changed;
}

// Step 8: the outline of each face. A face without a usable outline keeps none (count 0) and is
// marked missing, so that neither the libraries nor a later reset take stale points for it.
int32_t InstallOutlines(KVX_Handle* h, const KVX_OutlineRef* outlines, uint32_t flags, bool facesChanged) {
  int32_t result = KVX_OK;
  const int32_t kind = KVX_OutlineKind(flags);
  for (int32_t f = 0; f < h->faceCount; ++f) {
    const int32_t t0 = KVX_TimeNow();
    KVX_OutlinePoints& block = h->outline[f];
    const KVX_OutlineRef* given = outlines ? &outlines[f] : nullptr;
    if (given && given->points && given->count > 0) {
      const int32_t n = given->count > KVX_OUTLINE_POINTS ? KVX_OUTLINE_POINTS : given->count;
      std::memmove(block.point, given->points, static_cast<size_t>(n) * sizeof(KVX_Point));
      block.count = n;
    } else if (kind == KVX_KIND_NONE) {
      block.count = 0;
    } else if (h->faceRollCode[f] == 0) {
      KVX_PrintMessage("Face(%d) Outline error! Unsupported Roll!\n", f);
      block.count = 0;
      h->outlineMissing[f] = 1;
    } else {
      const int32_t n = KVX_KindPoints(kind);
      if (block.count == n && !facesChanged) {
        KVX_PrintMessage("Face(%d) Outline detect skip and the Outline is OK! time=%dms\n", f,
                         KVX_TimeNow() - t0);
        KVX_PrintMessage("----Outline Pts=%d\n", n);
      } else {
        block.count = 0;
        h->outlineMissing[f] = 1;
        result = n == KVX_OUTLINE_POINTS ? KVX_ERR_NO_OUTLINE : KVX_ERR_NO_SHORT_OUTLINE;
        KVX_PrintMessage("Face(%d) Outline Error! res=%d, time=%dms\n", f, result, KVX_TimeNow() - t0);
      }
    }
  }
  return result;
}

// Step 9: key points from the outlines.
void FillKeyPoints(KVX_Handle* h) {
  for (int32_t f = 0; f < h->faceCount; ++f) {
    if (h->outlineMissing[f]) {
      KVX_FreeKeyPointSet(h->mgr, &h->keyPoints[f]);
    } else {
      KVX_OutlineToKeyPoints(&h->outline[f], &h->keyPoints[f]);
    }
  }
  h->faceInfo.keyPoints = h->keyPoints;
  h->faceInfo.iris = h->iris;
  h->faceInfo.faceCount = h->faceCount;
}

// Step 10: skin contexts are made again when their set-up flags change.
void UpdateSkinFlags(KVX_Handle* h, uint32_t flags) {
  uint32_t skin = flags & (KVX_RESET_SKIN_EXTRACT | KVX_RESET_SKIN_KEEP);
  if (flags & KVX_RESET_WHOLE_IMAGE) skin |= KFS_FLAG_WHOLE_IMAGE;
  if (skin == h->skinFlags) return;
  h->skinFlags = skin;
  for (KFS_SkinContext*& c : h->skin) {
    KFS_Release(c);
    c = nullptr;
  }
}

bool HasGeometry(const KVX_OutlinePoints& o) {
  return o.count == KVX_OUTLINE_POINTS || o.count == 16;
}

// Step 12: one face's makeup context. A face without a 95- or 16-point outline gets a fresh context,
// which holds no face geometry of an earlier image.
void SetUpMakeup(KVX_Handle* h, int32_t f, const KFM_Image& image, uint32_t flags) {
  const int32_t t0 = KVX_TimeNow();
  if (!HasGeometry(h->outline[f]) && h->makeup[f]) {
    KFM_ReleaseEngine(h->makeup[f]);
    h->makeup[f] = nullptr;
  }
  if (!h->makeup[f]) {
    const int32_t rc = KFM_InitialEngine(h->mgr, &h->makeup[f]);
    if (rc != 0 || !h->makeup[f]) {
      KVX_LogError("KFM_InitialEngine", rc);
      return;
    }
  }
  KFM_Engine* m = h->makeup[f];
  int32_t rc = KFM_SetInputImage(m, &image);
  if (rc != 0) KVX_LogError("KFM_SetInputImage", rc);
  rc = KFM_EnableAdaptiveLipMask(m, static_cast<int32_t>(flags & KVX_RESET_ADAPTIVE_LIP));
  if (rc != 0) KVX_LogError("KFM_EnableAdaptiveLipMask", rc);
  if (h->model.makeupModel) {
    rc = KFM_SetModelData(m, h->model.makeupModel, h->model.makeupModelSize);
    if (rc != 0) KVX_LogError("KFM_SetModelData", rc);
  }
  if (!HasGeometry(h->outline[f])) return;
  rc = KFM_SetInputLineth(m, h->outline[f].point, h->outline[f].count);
  if (rc != 0) KVX_LogError("KFM_SetInputLineth", rc);
  const KVX_KeyPointSet& k = h->keyPoints[f];
  const int32_t form = k.group[KVX_KP_MOUTH].count == 7       ? KFM_LIP_7_7
                       : k.group[KVX_KP_INNER_LIP].count == 2 ? KFM_LIP_4_2
                                                              : KFM_LIP_NONE;
  if (form != KFM_LIP_NONE) {
    rc = KFM_SetLipKeyPts(m, &k.group[KVX_KP_MOUTH], &k.group[KVX_KP_INNER_LIP], form);
    if (rc != 0) KVX_LogError("KFM_SetLipKeyPts", rc);
    KVX_PrintMessage("Face(%d) KFM_SetLipKeyPts OK! time=%dms\n", f, KVX_TimeNow() - t0);
  }
}

// The irises of one face into its iris record; the detection's result.
int32_t DetectIris(KVX_Handle* h, int32_t f) {
  const int32_t t0 = KVX_TimeNow();
  KFM_IrisCircle a = {}, b = {};
  const int32_t rc = KFM_IrisDetect(h->makeup[f], &a, &b);
  if (rc != 0) KVX_LogError("KFM_IrisDetect", rc);
  h->iris[f] = {a.x, a.y, b.x, b.y, a.radius, b.radius};
  h->irisFound[f] = rc == 0 && (a.radius > 0 || b.radius > 0) ? 1 : 0;
  // A failed detection leaves the eye-box stand-ins in the record; the log says so.
  if (rc == 0)
    KVX_PrintMessage("Face(%d) IrisDetect OK! time=%dms\n", f, KVX_TimeNow() - t0);
  else
    KVX_PrintMessage("Face(%d) IrisDetect failed (%d)! time=%dms\n", f, rc, KVX_TimeNow() - t0);
  return rc;
}

void Outputs(KVX_Handle* h, KVX_ParamTable* paramsOut, KVX_FaceInfo* infoOut) {
  if (paramsOut) KVX_CopyParamTable(paramsOut, &h->params);
  if (infoOut) {
    infoOut->keyPoints = h->keyPoints;
    infoOut->iris = h->iris;
    infoOut->faceCount = h->faceCount;
  }
}

}  // namespace

int32_t KVX_GiveFaceToSkin(KVX_Handle* h, const KFS_Image* image, int32_t face) {
  const bool whole = (h->resetFlags & KVX_RESET_WHOLE_IMAGE) != 0;
  const int32_t slot = whole ? 0 : face;
  if (slot < 0 || slot >= KVX_MAX_FACES) return KVX_ERR_BAD_ARGUMENT;
  if (!h->skin[slot]) {
    const int32_t rc = KFS_Init(h->mgr, h->skinFlags, &h->skin[slot]);
    if (rc != 0) KVX_LogError("KFS_Init", rc);
    if (!h->skin[slot]) return rc;
  }
  KVX_OutlineRef refs[KVX_MAX_FACES];
  for (int32_t f = 0; f < h->faceCount; ++f) refs[f] = {h->outline[f].point, h->outline[f].count};
  KFS_FaceInput faces = {};
  if (whole) {
    faces = {reinterpret_cast<const KFS_Rect*>(h->faceRect), h->faceRoll, refs, h->faceCount, 0};
  } else {
    faces = {reinterpret_cast<const KFS_Rect*>(&h->faceRect[face]), &h->faceRoll[face], &refs[face], 1, 0};
  }
  const int32_t rc = KFS_SetInputImage(h->skin[slot], image, &faces);
  if (rc != 0) KVX_LogError("KFS_SetInputImage", rc);
  return rc;
}

KVX_API int KVX_ResetFaceInImage(KVX_Handle* handle, const KVX_Image* image, const KVX_FaceRects* faces,
                                 const KVX_OutlineRef* outlines, KVX_ParamTable* paramsOut,
                                 KVX_FaceInfo* infoOut, int flags) {
  KVX_LogBanner("KVX_ResetFaceInImage");
  if (!handle) return KVX_ERR_BAD_ARGUMENT;
  KVX_Handle* h = handle;
  if (image) {
    // A format the engine does not know is left to the detector and the libraries, which refuse it
    // with their own codes.
    const int32_t checked = KVX_CheckImage(image);
    if (checked != KVX_OK && checked != KVX_ERR_PIXEL_FORMAT) return checked;
    KVX_PrintMessage("Input image format=%0x, width=%d, height=%d\n", image->format, image->width,
                     image->height);
    h->image = *image;
  }
  const KFS_Image skinImage = KVX_ToSkinImage(image);
  const KFM_Image makeupImage = KVX_ToMakeupImage(image);

  // The merged skin mask belongs to the faces being replaced.
  if (h->skinMaskBuffer) MemFree(h->mgr, h->skinMaskBuffer);
  h->skinMaskBuffer = nullptr;
  h->skinMask = KVX_Mask{};

  FaceList list;
  int32_t result = TakeFaces(h, image, faces, &list);

  uint32_t resetFlags = static_cast<uint32_t>(flags);
  const int32_t rc = AllocKeyPoints(h, outlines, &resetFlags, list.count);
  if (rc != KVX_OK) {
    KVX_LogError("KVX_ResetFaceInImage", rc);
    Outputs(h, paramsOut, infoOut);
    return rc;
  }
  h->resetFlags = resetFlags;
  const bool facesChanged = InstallFaces(h, list);

  KVX_InitDefaultParams(&h->params);
  std::memset(h->outlineMissing, 0, sizeof(h->outlineMissing));
  const int32_t outlineResult = InstallOutlines(h, outlines, resetFlags, facesChanged);
  if (outlineResult != KVX_OK) result = outlineResult;
  FillKeyPoints(h);

  UpdateSkinFlags(h, resetFlags);
  if (resetFlags & KVX_RESET_WHOLE_IMAGE) {
    const int32_t t0 = KVX_TimeNow();
    if (KVX_GiveFaceToSkin(h, &skinImage, 0) == 0) {
      KVX_PrintMessage("Face(all) KFS_ResetFacesInImage OK! time=%dms\n", KVX_TimeNow() - t0);
    }
  } else {
    for (int32_t f = 0; f < h->faceCount; ++f) {
      const int32_t t0 = KVX_TimeNow();
      if (KVX_GiveFaceToSkin(h, &skinImage, f) == 0) {
        KVX_PrintMessage("Face(%d) KFS_ResetFacesInImage OK! time=%dms\n", f, KVX_TimeNow() - t0);
      }
    }
  }
  for (int32_t f = 0; f < h->faceCount; ++f) SetUpMakeup(h, f, makeupImage, resetFlags);
  for (int32_t f = 0; f < h->faceCount; ++f) {
    if (h->makeup[f]) DetectIris(h, f);
  }
  for (int32_t f = 0; f < h->faceCount; ++f) {
    KVX_SetFaceDisabled(&h->params, f);
    KVX_ApplyFaceSupport(&h->params, f, h->outline[f].count, h->outlineMissing[f] != 0);
    KVX_PrintMessage("Default Parameter Face(%d) OK!\n", f);
  }

  Outputs(h, paramsOut, infoOut);
  if (result != KVX_OK) KVX_LogError("KVX_ResetFaceInImage", result);
  return result;
}

KVX_API int KVX_UpdateFaceInfo(KVX_Handle* handle, const KVX_Image* image, const KVX_FaceRects* faces,
                               const KVX_FaceInfo* info, const KVX_ParamTable* incoming,
                               KVX_ParamTable* paramsOut, KVX_FaceInfo* infoOut) {
  KVX_LogBanner("KVX_UpdateFaceInfo");
  if (!handle) return KVX_ERR_BAD_ARGUMENT;
  if (image) {
    const int32_t checked = KVX_CheckImage(image);
    if (checked != KVX_OK && checked != KVX_ERR_PIXEL_FORMAT) return checked;
  }
  KVX_Handle* h = handle;
  if (faces) {
    if (faces->count != h->faceCount) {
      KVX_PrintMessage("The face number is not equal to the number in KVX_ResetFaceInImage\n");
    } else if (h->faceCount > 0 && !SameRect(faces->rect[0], h->faceRect[0])) {
      KVX_PrintMessage("Don't support for face zoom or tuned\n");
    }
  }
  if (info) {
    if (!info->keyPoints) return KVX_ERR_NO_KEY_POINTS;
    const int64_t first = info->firstFace, end = first + info->faceCount;
    if (first < 0 || info->faceCount < 0 || end > h->faceCount) return KVX_ERR_FACE_RANGE;
    // Every set of the range is checked before any face changes.
    for (int32_t f = static_cast<int32_t>(first); f < end; ++f) {
      KVX_OutlinePoints scratch = h->outline[f];
      if (KVX_KeyPointsToOutline(&info->keyPoints[f], &scratch) != KVX_OK) return KVX_ERR_NO_KEY_POINTS;
    }
    const KFS_Image skinImage = KVX_ToSkinImage(image);
    for (int32_t f = static_cast<int32_t>(first); f < end; ++f) {
      const KVX_KeyPointSet& set = info->keyPoints[f];
      const KVX_KeyPointGroup& edge = set.group[KVX_KP_FACE_EDGE];
      // Two equal face-edge points say the face has no key points; an empty face-edge group (the 4-point
      // and no-outline forms) does not.
      const bool none =
          edge.count >= 2 && edge.points[0].x == edge.points[1].x && edge.points[0].y == edge.points[1].y;
      if (none) {
        h->outline[f].count = 0;
        KVX_ApplyFaceSupport(&h->params, f, 0, h->outlineMissing[f] != 0);
        continue;
      }
      KVX_KeyPointsToOutline(&set, &h->outline[f]);
      // The makeup context takes the new outline before its irises are looked for again.
      if (h->makeup[f] && HasGeometry(h->outline[f])) {
        const int32_t lrc = KFM_SetInputLineth(h->makeup[f], h->outline[f].point, h->outline[f].count);
        if (lrc != 0) KVX_LogError("KFM_SetInputLineth", lrc);
      }
      if (image) {
        KVX_GiveFaceToSkin(h, &skinImage, f);
        if (h->makeup[f]) DetectIris(h, f);
      }
    }
    if (info->iris) {
      std::memmove(&h->iris[first], &info->iris[first],
                   static_cast<size_t>(end - first) * sizeof(KVX_IrisInfo));
      for (int32_t f = static_cast<int32_t>(first); f < end; ++f)
        h->irisFound[f] = h->iris[f].firstRadius > 0 || h->iris[f].secondRadius > 0 ? 1 : 0;
    } else {
      for (int32_t f = static_cast<int32_t>(first); f < end; ++f) {
        if (!h->makeup[f]) continue;
        const int32_t rc = DetectIris(h, f);
        KVX_PrintMessage(rc != 0 ? "----No Iris Detect! \n" : "----Found Iris ! \n");
      }
    }
  }
  if (incoming) {
    const int32_t rc = KVX_ParamUpdate(&h->params, incoming, 0, h->faceCount);
    if (rc != KVX_OK) KVX_LogError("_ParamUpdate", rc);
  }
  Outputs(h, paramsOut, infoOut);
  return KVX_OK;
}
