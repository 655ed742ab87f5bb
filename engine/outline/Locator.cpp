// The key-point locator: validation, the feature pass, the contour set-up and the copy-out.
#include "engine/outline/Locator.h"

#include <algorithm>

#include "engine/kit/Storage.h"
#include "engine/outline/ContourPass.h"
#include "engine/outline/EyeCorners.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/LocatorCrops.h"
#include "engine/outline/NoseMouth.h"

namespace {

// Each table fixes the output order: entry i names the working point copied to pair i, so with
// kKind2 the fifth x, y pair is working point 15.
constexpr int32_t kKind1[] = {0, 7, 8, 10};
constexpr int32_t kKind2[] = {0, 7, 8, 10, 15};
constexpr int32_t kKind3[] = {0, 7, 8, 10, 12, 13, 14};
constexpr int32_t kKind4[] = {0, 7, 8, 10, 12, 13, 14, 15};
// Shared by three kinds that take its first 12, 15 or 16 entries, so the order must stay ascending
// for the shorter ones.
constexpr int32_t kAll[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int32_t kKind6[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15};

// Packed formats pass in every orientation, RGB24 and gray only upright; the others, BGR24 among
// them, are refused.
bool KindEightFormat(uint32_t f, int32_t orientation) {
  if (f == LOC_FMT_RGB24 || f == LOC_FMT_GRAY) return orientation == 1;
  return LocatorFormatIsPacked(f);
}

// Validation in the locator's order; false = refused.
bool Validate(const Lineth_LocatorImage* img, const Lineth_LocatorRequest* req) {
  if (!img || !req || !req->points) return false;
  const int32_t W = img->width, H = img->height;
  // The edges are inclusive, so right may be at most W - 1. LocatorGrayAt has no bounds test of
  // its own and relies on this.
  if (req->left < 0 || req->left >= W || req->right < 0 || req->right >= W || req->top < 0 || req->top >= H ||
      req->bottom < 0 || req->bottom >= H)
    return false;
  // The span is the difference of inclusive edges, so 10 to 30 just passes although it covers 21
  // pixels. Reversed corners give a negative span and fail here too.
  if (req->right - req->left < LOC_MIN_BOX_SPAN || req->bottom - req->top < LOC_MIN_BOX_SPAN) return false;
  if (!LocatorFormatKnown(img->format)) return false;
  // Tiled input needs whole macroblocks both ways.
  if (img->format == LOC_FMT_TILED && (W % LOC_TILE != 0 || H % LOC_TILE != 0)) return false;
  // For the other kinds the orientation is not checked: a value outside 1 to 4 takes the default
  // branches, which work as upright but extend the contour box on no side.
  if (req->kind == 8 && !KindEightFormat(img->format, req->orientation)) return false;
  if (W <= 0 || H <= 0 || !img->pixels || req->kind < 1 || req->kind > 8) return false;
  // Rows must hold the pixels they claim (a safe-form check of the caller's pitch).
  if (img->format != LOC_FMT_TILED &&
      static_cast<int64_t>(img->pitch) * 8 < static_cast<int64_t>(W) * LocatorFormatBits(img->format))
    return false;
  return true;
}

// With no callback the answer is 0, which means go on; a nonzero answer from the callback stops
// the pass.
int32_t Report(Lineth_ProgressFn progress, void* user, int32_t percent) {
  return progress ? progress(percent, 0, user) : 0;
}

}  // namespace

// Builds a finder for this one search and releases it before returning. Points 0 and 7 are written
// only when the pair is found; the rest of pts is left alone.
int32_t Lineth_LocateEyePair(MemMgr* mgr, const LocatorModels& models, const ImageHeader* g,
                             Lineth_LocatorPoints* pts, Lineth_FaceEyes* eyes) {
  Lineth_EyePairFinder* finder = nullptr;
  const int32_t created = Lineth_EyePairCreateWith(mgr, models.eye, models.eyeSize, &finder);
  // The finder's 2 here can only mean its model did not load (no memory): the locator's code is 4.
  if (created != EYE_PAIR_OK) return LINETH_LOCATOR_NO_MEMORY;
  KVX_Image rec{};
  rec.format = LOC_FMT_GRAY;
  rec.width = g->width;
  rec.height = g->height;
  rec.plane[0] = g->data;
  rec.pitch[0] = g->step;
  // Searches only the top square of a tall crop: 300 x 360 gives {0, 0, 299, 299}. A crop wider
  // than tall is searched whole.
  const int32_t box[4] = {0, 0, g->width - 1, std::min(g->width, g->height) - 1};
  const int32_t code = 1;
  const Lineth_EyePairRequest req{box, &code, 1};
  Lineth_EyePairResult res{};
  int32_t rc = Lineth_EyePairFind(finder, &rec, &req, &res);
  if (rc == EYE_PAIR_OK) {
    const int32_t* a = res.faces[0].box[0];
    const int32_t* b = res.faces[0].box[1];
    const Lineth_LocatorPoint ca{a[0] + a[2] / 2, a[1] + a[3] / 2}, cb{b[0] + b[2] / 2, b[1] + b[3] / 2};
    // The finder's order is not relied on: the eye with the smaller x becomes point 0, and equal x
    // keeps the order found.
    const bool swap = cb.x < ca.x;
    pts->p[LP_EYE_A_OUTER] = swap ? cb : ca;
    pts->p[LP_EYE_B_OUTER] = swap ? ca : cb;
    if (eyes) *eyes = res.faces[0];
  }
  Lineth_EyePairRelease(finder);
  // Only the memory code is translated. The others pass through, so EYE_PAIR_OK must equal
  // LINETH_OK for the caller's test to hold.
  return rc == EYE_PAIR_NO_MEMORY ? LINETH_LOCATOR_NO_MEMORY : rc;
}

// The count may be shorter than the table behind *indices, so callers must loop by the count. The
// table is static and is not to be freed.
int32_t LocatorKindPoints(int32_t kind, const int32_t** indices) {
  switch (kind) {
    case 1:
      *indices = kKind1;
      return 4;
    case 2:
      *indices = kKind2;
      return 5;
    case 3:
      *indices = kKind3;
      return 7;
    case 4:
      *indices = kKind4;
      return 8;
    case 5:
      *indices = kAll;
      return 12;
    case 6:
      *indices = kKind6;
      return 13;
    case 7:
      *indices = kAll;
      return 15;
    case 8:
      *indices = kAll;
      return 16;
    default:
      *indices = nullptr;
      return 0;
  }
}

// These are the kinds whose output includes points 12 to 14, which the contour pass writes; keep
// this in step with the tables.
bool LocatorKindHasContour(int32_t kind) {
  return kind == 3 || kind == 4 || kind == 7 || kind == 8;
}

// Scales both sides by 4/5 or 5/4 until the area fits, then rounds them down to even so that
// packed pixel pairs stay complete, also after a quarter turn. A 300 x 400 box shrinks three times
// to 153 x 204, becomes 152 x 204, and S is 19660800 / 152 = 129347, about 1.97.
bool LocatorContourCropSize(int32_t W0, int32_t H0, int32_t* width, int32_t* height, int32_t* S) {
  int64_t w = int64_t{W0} << 16, h = int64_t{H0} << 16;
  while ((w >> 16) * (h >> 16) > LOC_CONTOUR_MAX_PIXELS) w = (w / 5) * 4, h = (h / 5) * 4;
  while ((w >> 16) * (h >> 16) < LOC_CONTOUR_MIN_PIXELS) w = (w >> 2) * 5, h = (h >> 2) * 5;
  *width = static_cast<int32_t>(w >> 16) & ~1;
  *height = static_cast<int32_t>(h >> 16) & ~1;
  if (*width <= 0 || *height <= 0) return false;
  *S = static_cast<int32_t>((int64_t{W0} << 16) / *width);
  return true;
}

void Lineth_LocatorBoxFromExclusive(int32_t x, int32_t y, int32_t width, int32_t height,
                                    Lineth_LocatorRequest* req) {
  // Sets the four edges only; the caller fills in the other fields. With x 10 and width 100, right
  // is 109.
  req->left = x;
  req->top = y;
  req->right = x + width - 1;
  req->bottom = y + height - 1;
}

// Finds all feature points on one gray crop, then maps the whole working set back to the image.
// The crop is owned here, so every return after its creation has to free it.
int32_t Lineth_LocateFeatures(MemMgr* mgr, const LocatorModels& models, const Lineth_LocatorImage& image,
                              const int32_t box[4], int32_t orientation, Lineth_LocatorPoints* pts,
                              Lineth_ProgressFn progress, void* user, int32_t base) {
  int32_t side = 0;
  float f = 1.0f;
  ImageHeader* g = Lineth_GrayCrop(mgr, image, box, orientation, &side, &f);
  if (!g) return LINETH_LOCATOR_NO_MEMORY;
  // Half the base: 42 for kinds with contour points, 50 for the others.
  if (Report(progress, user, base / 2) != 0) {
    AlignedFree(&g, mgr);
    return LINETH_STOPPED;
  }
  int32_t rc = Lineth_LocateEyePair(mgr, models, g, pts, nullptr);
  if (rc != LINETH_OK) {
    AlignedFree(&g, mgr);
    return rc;
  }
  rc = Lineth_FindNoseAndMouth(mgr, models, g, pts, side, progress, user, base);
  // Runs even after the nose and mouth step failed or was stopped, but its code counts only if
  // that step succeeded, so the first failure is the one returned.
  const int32_t brows = Lineth_PlaceBrowAndLipPoints(mgr, pts, g);
  if (rc == LINETH_OK) rc = brows;
  // Crop to image coordinates.
  const int32_t u = static_cast<int32_t>(f * 1024);
  // Scales by a 10-bit fixed-point factor and rounds to nearest: f 1.5 gives u 1536, and 101
  // becomes 152.
  auto s = [u](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(u) * v + 512) >> 10); };
  for (Lineth_LocatorPoint& p : pts->p) {
    int32_t x, y;
    // Inverse of the turns in Lineth_GrayCrop; the two switches must change together. For
    // orientation 2, box {100, 50, 299, 249} and f 1, crop point (10, 20) becomes (120, 239).
    switch (orientation) {
      case 2:
        x = box[0] + s(p.y), y = box[3] - s(p.x);
        break;
      case 3:
        x = box[2] - s(p.y), y = box[1] + s(p.x);
        break;
      case 4:
        x = box[2] - s(p.x), y = box[3] - s(p.y);
        break;
      default:
        x = box[0] + s(p.x), y = box[1] + s(p.y);
        break;
    }
    // Clamped to the image, not to the box, because the crop reaches past the box on the chin
    // side.
    p.x = std::clamp(x, 0, image.width - 1);
    p.y = std::clamp(y, 0, image.height - 1);
  }
  // The final report comes only when nothing has stopped the pass yet.
  if (rc != LINETH_STOPPED && Report(progress, user, base) != 0) rc = LINETH_STOPPED;
  AlignedFree(&g, mgr);
  return rc;
}

// Once the crop exists, the points are turned back whatever the pass returns, so they end in image
// coordinates. The two early returns leave them as they came.
int32_t Lineth_LocateContourStage(MemMgr* mgr, const Lineth_LocatorImage& image,
                                  const Lineth_LocatorRequest& req, Lineth_LocatorPoints* pts,
                                  Lineth_ProgressFn progress, void* user) {
  const int32_t W = image.width, H = image.height, o = req.orientation;
  // 1, 2. The box extended toward the chin and sideways, on an even left column, clamped.
  int32_t L = req.left, T = req.top, R = req.right, B = req.bottom;
  // The chin side gains 100 pixels and each cheek side 50, whatever the box size; the forehead
  // side stays.
  switch (o) {
    case 1:
      L -= 50, R += 50, B += 100;
      break;
    case 2:
      R += 100, T -= 50, B += 50;
      break;
    case 3:
      L -= 100, T -= 50, B += 50;
      break;
    case 4:
      L -= 50, R += 50, T -= 100;
      break;
    default:
      break;
  }
  // Moves an odd left edge and the right edge one column left together, which keeps the width.
  // Clamping to 0 afterwards cannot make L odd again.
  if (L & 1) --L, --R;
  L = std::max(L, 0), T = std::max(T, 0), R = std::min(R, W - 1), B = std::min(B, H - 1);
  // 3. Crop size in 16.16.
  const int32_t W0 = R - L + 1;
  int32_t Wc = 0, Hc = 0, S = 0;
  if (!LocatorContourCropSize(W0, B - T + 1, &Wc, &Hc, &S)) return LINETH_LOCATOR_NO_MEMORY;
  // 4, 5. The turned crop buffer.
  const bool quarter = o == 2 || o == 3;
  const int32_t Dw = quarter ? Hc : Wc, Dh = quarter ? Wc : Hc;
  const int32_t bpp = ContourCropBytes(image.format);
  // Rows are padded to a multiple of 4 bytes: 3 bytes by 150 pixels is 450, padded to 452.
  const int32_t pitch = (bpp * Dw + 3) & ~3;
  auto* buffer = static_cast<uint8_t*>(AlignedCalloc(static_cast<size_t>(pitch) * Dh, mgr));
  if (!buffer) return LINETH_LOCATOR_NO_MEMORY;
  const int32_t box[4] = {L, T, R, B};
  Lineth_ResampleCrop(image, buffer, Dw, pitch, Dh, box, S, o);
  // 6. Points into the crop.
  for (Lineth_LocatorPoint& p : pts->p) {
    const int32_t xs = static_cast<int32_t>((int64_t{p.x - L} << 16) / S);
    const int32_t ys = static_cast<int32_t>((int64_t{p.y - T} << 16) / S);
    // Must match the turns of Lineth_ResampleCrop: for orientation 2 the bottom source row lands
    // at crop column 0.
    switch (o) {
      case 2:
        p = {Dw - 1 - ys, xs};
        break;
      case 3:
        p = {ys, Dh - 1 - xs};
        break;
      case 4:  // a half turn both ways, as the gray crop (a flip of the rows alone would mirror the face)
        p = {Dw - 1 - xs, Dh - 1 - ys};
        break;
      default:
        p = {xs, ys};
        break;
    }
    p.x = std::min(p.x, Dw - 1);
    // S comes from the width alone, so the last rows can fall past the crop: an upright 200 x 199
    // box gives a 200 x 198 crop with S 65536, and row 198 is pulled back to 197.
    p.y = std::min(p.y, Dh - 1);
  }
  // 7. The contour pass.
  const ContourCrop crop{buffer, Dw, Dh, pitch, bpp * 8, image.format};
  const int32_t rc = Lineth_LocateContour(mgr, crop, pts, progress, user, LOC_BASE_CONTOUR);
  // 8. Points back into the image (all of them, so the feature points come back on the crop's grid).
  for (Lineth_LocatorPoint& p : pts->p) {
    Lineth_LocatorPoint q = p;
    switch (o) {
      case 2:
        q = {p.y, Dw - 1 - p.x};
        break;
      case 3:
        q = {Dh - 1 - p.y, p.x};
        break;
      case 4:
        q = {Dw - 1 - p.x, Dh - 1 - p.y};
        break;
      default:
        break;
    }
    // 32-bit products, shifted arithmetically.
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(S) * static_cast<uint32_t>(q.x)) >> 16;
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(S) * static_cast<uint32_t>(q.y)) >> 16;
    // Both conversions truncate, so points can shift: with S 129347, offset 199 goes to crop
    // column 100 and returns as 197.
    p.x = std::clamp(x + L, 0, W - 1);
    p.y = std::clamp(y + T, 0, H - 1);
  }
  AlignedFree(&buffer, mgr);
  return rc;
}

int32_t Lineth_LocateKeyPoints(MemMgr* mgr, const Lineth_LocatorImage* image, Lineth_LocatorRequest* request,
                               Lineth_ProgressFn progress, void* user) {
  return Lineth_LocateKeyPointsWith(mgr, LocatorBuiltinModels(), image, request, progress, user);
}

int32_t Lineth_LocateKeyPointsWith(MemMgr* mgr, const LocatorModels& models, const Lineth_LocatorImage* image,
                                   Lineth_LocatorRequest* request, Lineth_ProgressFn progress, void* user) {
  if (!Validate(image, request)) return LINETH_BAD_ARGUMENT;
  const bool contour = LocatorKindHasContour(request->kind);
  // Kinds with contour points end the feature pass at 85 and leave the rest of the range to the
  // contour pass.
  const int32_t base = contour ? LOC_BASE_CONTOUR : LOC_BASE_PLAIN;
  Lineth_LocatorPoints pts{};
  const int32_t box[4] = {request->left, request->top, request->right, request->bottom};
  int32_t rc =
      Lineth_LocateFeatures(mgr, models, *image, box, request->orientation, &pts, progress, user, base);
  // A failed feature pass leaves the caller's array untouched, while a failed contour stage still
  // goes on to the copy.
  if (rc != LINETH_OK) return rc;
  if (contour) rc = Lineth_LocateContourStage(mgr, *image, *request, &pts, progress, user);
  const int32_t* indices = nullptr;
  const int32_t n = LocatorKindPoints(request->kind, &indices);
  for (int32_t i = 0; i < n; ++i) {
    // The caller's array must hold two values per point, 32 for kind 8.
    request->points[2 * i] = pts.p[indices[i]].x;
    request->points[2 * i + 1] = pts.p[indices[i]].y;
  }
  return rc;
}
