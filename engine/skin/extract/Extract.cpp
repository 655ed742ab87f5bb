/*
 * Turns an image and a list of faces into one skin mask, either independently per call or with
 * state carried from frame to frame. Both entry points validate the input, settle who owns the
 * mask pixels, clear the mask, and work on a private, clamped copy of the face list. Each face is
 * then cropped, scaled to a work image, measured into a byte plane and pasted back at mask scale.
 * The tracked path also feeds on the context's mask history, previous face rectangles and colour
 * models, so its calls must arrive in frame order on one context. A context must be created first
 * and released last.
 */
#include "engine/skin/extract/Extract.h"

#include <cstring>
#include <ctime>

#include "engine/skin/BlemishRemove.h"
#include "engine/skin/extract/CropWork.h"
#include "engine/skin/extract/FaceMask.h"

// The engine's log line hook, in the engine frame. A build of the skin library without the frame (its
// own tests, the tools) has none and logs nothing.
void KVX_PrintMessage(const char* format, ...) __attribute__((weak, format(printf, 1, 2)));

namespace {

constexpr float kMaskFaceWidth = 70.0f;  // face width in mask pixels of a mask the library makes
constexpr int32_t kPrevMaskThreshold = 120;
// Point counts of the two outline layouts whose point indices are known here. An outline of
// another length still widens its face rectangle, but gives neither a roll nor a face size.
constexpr int32_t kOutline16 = 16, kOutline95 = 95;

const KVX_Version kVersion = {1,
                              0,
                              0,
                              29,
                              "Velmora_Dermisk_1.0.0.29",
                              "3/29/2013",
                              "Graph-cut skin extraction of the Karvex face engine"};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Passing this test does not promise a mask: packed Y U V is accepted here, yet its work image
// stays empty and the face ends in DERMISK_ERR_FORMAT.
bool KnownFormat(int32_t f) {
  return f == DERMISK_FMT_BGR24 || f == DERMISK_FMT_YUV24 || f == DERMISK_FMT_YUYV || f == DERMISK_FMT_NV21 ||
         f == DERMISK_FMT_NV12;
}

// Clears by pitch, so row padding is zeroed too. The sizes are widened before multiplying to keep
// a large mask from overflowing 32 bits.
void ClearMask(Dermisk_Mask* m) {
  if (m->pixels != nullptr && m->pitch > 0 && m->height > 0)
    std::memset(m->pixels, 0, static_cast<size_t>(m->pitch) * static_cast<size_t>(m->height));
}

// Allocates the output mask into the caller's record, owned by the context. 0 or -1.
int32_t AllocOwnMask(Dermisk_Context* ctx, const Dermisk_Image* image, const Dermisk_FaceList* faces,
                     Dermisk_Mask* mask) {
  // The mask handed out by the previous call dies here, so a caller who wants to keep its pixels
  // must copy them before extracting again.
  Dermisk_FreeMask(ctx->mgr, ctx->ownMask);
  int32_t w, h;
  Dermisk_OutputMaskSize(image, faces, &w, &h);
  // Built in a local record so that the context and the caller receive it only once the allocation
  // has succeeded. Both records then hold the same pixel pointer, which is how the next call
  // recognises the context's own pixels.
  Dermisk_Mask fresh{};
  if (Dermisk_AllocMask(ctx->mgr, &fresh, w, h) != DERMISK_OK || fresh.pixels == nullptr) {
    Dermisk_FreeMask(ctx->mgr, &fresh);
    return DERMISK_ERR_MEMORY;
  }
  *ctx->ownMask = fresh;
  *mask = fresh;
  return DERMISK_OK;
}

// a and b are point indices, not array offsets: point a sits at p[2a], p[2a + 1]. The distance is
// truncated, so points less than one pixel apart give 0, which the caller treats as no face size.
int32_t DistanceSize(const int32_t* p, int32_t a, int32_t b) {
  const auto dx = static_cast<float>(p[2 * a] - p[2 * b]),
             dy = static_cast<float>(p[2 * a + 1] - p[2 * b + 1]);
  return static_cast<int32_t>(Dermisk_Sqrt(dx * dx + dy * dy));
}

// Image pixels per mask pixel, taken from the widths alone and applied to both axes; a 1280 wide
// image with a 640 wide mask gives 2. The mask width must not be 0.
float MaskRatio(const Dermisk_Image* image, const Dermisk_Mask* mask) {
  return static_cast<float>(image->width) / static_cast<float>(mask->width);
}

// Degrees of the eye line from P to Q, counter-clockwise, 0 .. 359.
int32_t EyeLineRoll(int32_t px, int32_t py, int32_t qx, int32_t qy) {
  const int32_t u = qx - px, a = py - qy;
  // A vertical line is settled first because the slope below divides by u. Two identical points
  // also land here and give 270.
  if (u == 0) return a < 1 ? 270 : 90;
  if (a == 0) return u < 1 ? 180 : 0;
  // Image y grows downward, so a is already flipped to make upward positive. The arctangent covers
  // only half a turn and the signs pick the rest: u = -100, a = 100 gives about -45, plus 180 is
  // 135; u = 100, a = -100 gives about -45, plus 360 is 315.
  const float t = Dermisk_Atan(static_cast<float>(a) / static_cast<float>(u)) * 180.0f / 3.1415927f;
  const auto d = static_cast<int32_t>(t);
  if (u < 0) return d + 180;
  if (a < 0) return d + 360;
  return d;
}

void LogFaceTime(std::clock_t start) {
  // The hook is a weak symbol whose address is null when nothing defines it; calling it without
  // this test would crash.
  if (KVX_PrintMessage == nullptr) return;
  // Processor time, not wall time. Multiplying before dividing keeps the milliseconds: 250000
  // ticks at 1000000 per second give 250, where dividing first would give 0.
  const auto ms = static_cast<int32_t>((std::clock() - start) * 1000 / CLOCKS_PER_SEC);
  KVX_PrintMessage("_DealOneFace time : %d \n", ms);
}

}  // namespace

// The record is static and shared, so the caller must not free it.
const KVX_Version* Dermisk_GetVersion() {
  return &kVersion;
}

// On every failure past the null test, *out is left null, so a caller can test the pointer as well
// as the code.
int32_t Dermisk_Create(MemMgr* mgr, Dermisk_Context** out) {
  if (out == nullptr) return DERMISK_ERR_NULL;
  *out = nullptr;
  auto* ctx = static_cast<Dermisk_Context*>(MemAlloc(mgr, sizeof(Dermisk_Context)));
  auto* own = static_cast<Dermisk_Mask*>(MemAlloc(mgr, sizeof(Dermisk_Mask)));
  // Both allocations are tried before either is checked, so one may have succeeded; both pointers
  // go to MemFree.
  if (ctx == nullptr || own == nullptr) {
    MemFree(mgr, ctx);
    MemFree(mgr, own);
    return DERMISK_ERR_MEMORY;
  }
  // Zeroing comes before the fields are set and before Dermisk_InitTracking, which receives a
  // context that already has its manager and mask record. ownMask stays non-null for the context's
  // life, and the extraction calls read through it without a test.
  std::memset(static_cast<void*>(ctx), 0, sizeof(Dermisk_Context));
  *own = Dermisk_Mask{};
  ctx->mgr = mgr;
  ctx->ownMask = own;
  Dermisk_InitTracking(ctx);
  *out = ctx;
  return DERMISK_OK;
}

void Dermisk_Release(Dermisk_Context* ctx) {
  if (ctx == nullptr) return;
  // Copied out because the context itself is freed last, after the tracking state and mask record
  // that are reached through it.
  MemMgr* mgr = ctx->mgr;
  ctx->initialised = 0;
  Dermisk_ResetTracking(ctx);
  Dermisk_FreeMask(mgr, ctx->ownMask);
  MemFree(mgr, ctx->ownMask);
  MemFree(mgr, ctx);
}

void Dermisk_OutputMaskSize(const Dermisk_Image* image, const Dermisk_FaceList* faces, int32_t* width,
                            int32_t* height) {
  // Finds the widest face by its unclamped rectangle. With no faces, or only empty rectangles, the
  // mask takes the image's size.
  int32_t m = 0;
  for (int32_t i = 0; i < faces->count; ++i) {
    const int32_t w = faces->rects[4 * i + 2] - faces->rects[4 * i];
    m = w > m ? w : m;
  }
  if (m <= 0) {
    *width = image->width, *height = image->height;
    return;
  }
  // Scales so that the widest face spans about kMaskFaceWidth mask pixels, without ever exceeding
  // the image. A 1280 x 720 image whose widest face is 140 gives s = 2 and a 640 x 360 mask; a 50
  // pixel face would give less than 1 and is held at 1.
  float s = static_cast<float>(m) / kMaskFaceWidth;
  s = s > 1.0f ? s : 1.0f;
  *width = static_cast<int32_t>(static_cast<float>(image->width) / s);
  *height = static_cast<int32_t>(static_cast<float>(image->height) / s);
}

int32_t Dermisk_CheckMask(const Dermisk_Image* image, const Dermisk_Mask* mask) {
  if (mask->width <= 0 || mask->height <= 0) return DERMISK_ERR_MASK_SIZE;
  // Compares whole quotients, so sizes that were truncated while scaling can still match.
  if (image->height / mask->height != image->width / mask->width) return DERMISK_ERR_MASK_SIZE;
  // The pitch must be exactly the width rounded up to a multiple of 4: a 213 pixel wide mask needs
  // 216.
  if (mask->pitch != (mask->width + 3) / 4 * 4) return DERMISK_ERR_MASK_SIZE;
  return DERMISK_OK;
}

// Picks the rectangle side that runs across the face. Rolls 46..134 and 226..314 lie sideways and
// use the height, the others the width. The unsigned cast makes a negative roll huge, so it counts
// as upright.
int32_t Dermisk_RectFaceSize(const int32_t* rect, int32_t roll) {
  const auto r = static_cast<uint32_t>(roll);
  const bool upright = r < 46 || (r >= 135 && r <= 225) || r >= 315;
  return upright ? rect[2] - rect[0] : rect[3] - rect[1];
}

// Deep copy, so that Dermisk_PrepareFaceList can rewrite rectangles, rolls and points without
// touching the caller's arrays. An empty list succeeds with null arrays, missing rolls become 0,
// and the caller frees the result with Dermisk_FreeFaceList.
int32_t Dermisk_CopyFaceList(MemMgr* mgr, const Dermisk_FaceList* src, Dermisk_FaceList* copy) {
  if (src == nullptr || copy == nullptr || src->rects == nullptr || src->count < 0) return DERMISK_ERR_NULL;
  *copy = Dermisk_FaceList{};
  const int32_t n = src->count;
  copy->count = n;
  if (n == 0) return DERMISK_OK;
  copy->rects = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n) * 16u));
  copy->rolls = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n) * 4u));
  copy->outlines =
      static_cast<Dermisk_Outline*>(MemAlloc(mgr, static_cast<uint32_t>(n) * sizeof(Dermisk_Outline)));
  if (copy->rects == nullptr || copy->rolls == nullptr || copy->outlines == nullptr) {
    Dermisk_FreeFaceList(mgr, copy);
    return DERMISK_ERR_MEMORY;
  }
  std::memcpy(copy->rects, src->rects, static_cast<size_t>(n) * 16);
  // Every outline is made empty before any points are allocated: if a later allocation fails,
  // Dermisk_FreeFaceList walks all entries and must find null in those not yet reached.
  for (int32_t i = 0; i < n; ++i) {
    copy->rolls[i] = src->rolls != nullptr ? src->rolls[i] : 0;
    copy->outlines[i] = Dermisk_Outline{nullptr, 0};
  }
  if (src->outlines == nullptr) return DERMISK_OK;
  for (int32_t i = 0; i < n; ++i) {
    const Dermisk_Outline& o = src->outlines[i];
    if (o.points == nullptr || o.count <= 0) continue;
    auto* p = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(o.count) * 8u));
    if (p == nullptr) {
      Dermisk_FreeFaceList(mgr, copy);
      return DERMISK_ERR_MEMORY;
    }
    std::memcpy(p, o.points, static_cast<size_t>(o.count) * 8);
    copy->outlines[i] = Dermisk_Outline{p, o.count};
  }
  return DERMISK_OK;
}

// Points go first, since they are reached through the outlines array. Resetting the record at the
// end leaves no stale pointers behind.
void Dermisk_FreeFaceList(MemMgr* mgr, Dermisk_FaceList* list) {
  if (list == nullptr) return;
  if (list->outlines != nullptr)
    for (int32_t i = 0; i < list->count; ++i) MemFree(mgr, list->outlines[i].points);
  MemFree(mgr, list->rects);
  MemFree(mgr, list->rolls);
  MemFree(mgr, list->outlines);
  *list = Dermisk_FaceList{};
}

// Brings each face into the image, grows its rectangle to enclose its outline, and replaces the
// roll where the outline layout allows one to be measured. It writes to rolls without a null test,
// so a list with outlines needs them, as Dermisk_CopyFaceList provides.
void Dermisk_PrepareFaceList(Dermisk_FaceList* list, int32_t w, int32_t h) {
  if (list == nullptr || list->rects == nullptr) return;
  const auto clampRect = [&](int32_t* r) {
    r[0] = Clamp(r[0], 0, w - 1), r[2] = Clamp(r[2], 0, w - 1);
    r[1] = Clamp(r[1], 0, h - 1), r[3] = Clamp(r[3], 0, h - 1);
  };
  for (int32_t i = 0; i < list->count; ++i) {
    int32_t* r = list->rects + 4 * i;
    clampRect(r);
    if (list->outlines == nullptr || list->outlines[i].points == nullptr || list->outlines[i].count <= 0)
      continue;
    int32_t* p = list->outlines[i].points;
    const int32_t n = list->outlines[i].count;
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int32_t k = 0; k < n; ++k) {
      // Points are clamped before they enter the bounds, so a stray point cannot pull the
      // rectangle outside the image.
      p[2 * k] = Clamp(p[2 * k], 0, w - 1), p[2 * k + 1] = Clamp(p[2 * k + 1], 0, h - 1);
      minX = p[2 * k] < minX ? p[2 * k] : minX, maxX = p[2 * k] > maxX ? p[2 * k] : maxX;
      minY = p[2 * k + 1] < minY ? p[2 * k + 1] : minY, maxY = p[2 * k + 1] > maxY ? p[2 * k + 1] : maxY;
    }
    // A union, not a replacement: the rectangle 20..80 with an outline spanning 10..70 becomes
    // 10..80.
    r[0] = r[0] < minX ? r[0] : minX, r[2] = r[2] > maxX ? r[2] : maxX;
    r[1] = r[1] < minY ? r[1] : minY, r[3] = r[3] > maxY ? r[3] : maxY;
    clampRect(r);
    // The line runs from the midpoint of points 0 and 3 to the midpoint of points 4 and 7. This
    // measured roll overrides the one supplied.
    if (n == kOutline16) {
      list->rolls[i] =
          EyeLineRoll((p[0] + p[6]) / 2, (p[1] + p[7]) / 2, (p[8] + p[14]) / 2, (p[9] + p[15]) / 2);
    } else if (n == kOutline95) {
      list->rolls[i] = EyeLineRoll((p[2 * 39] + p[2 * 45]) / 2, (p[2 * 39 + 1] + p[2 * 45 + 1]) / 2,
                                   (p[2 * 51] + p[2 * 57]) / 2, (p[2 * 51 + 1] + p[2 * 57 + 1]) / 2);
    }
  }
}

namespace {

// One face of the one-shot extraction.
int32_t ExtractOneFace(Dermisk_Context* ctx, const Dermisk_Image* image, const Dermisk_FaceList* list,
                       int32_t i, Dermisk_Mask* mask) {
  MemMgr* mgr = ctx->mgr;
  const int32_t* rect = list->rects + 4 * i;
  const int32_t roll = list->rolls[i];
  const Dermisk_Outline& outline = list->outlines[i];
  const int32_t n = outline.points != nullptr ? outline.count : 0;
  int32_t size;
  // A known outline measures the face directly between two of its points, which does not depend on
  // the roll; otherwise the rectangle side chosen by the roll stands in.
  if (n == kOutline16)
    size = DistanceSize(outline.points, 12, 13);
  else if (n == kOutline95)
    size = DistanceSize(outline.points, 1, 17);
  else
    size = Dermisk_RectFaceSize(rect, roll);
  // A known outline that collapses to no width skips the face and reports success, whereas a
  // rectangle without size is an error.
  if (size <= 0)
    return n == kOutline16 || n == kOutline95 ? int32_t{DERMISK_OK} : int32_t{DERMISK_ERR_FACE_SIZE};
  int32_t crop[4];
  Dermisk_CropRect(rect, roll, image->width, image->height, DERMISK_TOLERANCE_ONE_SHOT, crop);
  float scale = 1.0f;
  Dermisk_WorkScale(crop, size, roll, DERMISK_WORK_AREA, &scale);
  const float ratio = MaskRatio(image, mask);
  // The work image is never finer than the mask, as the extra detail would be lost in the paste.
  // If the mask ratio is 2 and the work scale came out as 1.3, 2 is used.
  scale = scale > ratio ? scale : ratio;
  Dermisk_Image work{};
  // From here on a failure only sets rc; each later stage tests it, and all paths meet at the
  // shared frees at the end.
  int32_t rc = Dermisk_MakeWorkImage(mgr, image, scale, crop, &work);
  // Packed Y U V input gets no work image: nothing to measure the face on.
  if (rc == DERMISK_OK && work.plane[0] == nullptr) rc = DERMISK_ERR_FORMAT;
  Dermisk_Plane* plane = nullptr;
  int32_t* points = nullptr;
  if (rc == DERMISK_OK) {
    plane = Dermisk_CreatePlane(mgr, work.width, work.height, 8, 1);
    if (n > 0) points = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(n) * 8u));
    if (plane == nullptr || (n > 0 && points == nullptr)) rc = DERMISK_ERR_MEMORY;
  }
  if (rc == DERMISK_OK) {
    Dermisk_FaceRegion region{};
    const auto toWork = [&](int32_t v, int32_t origin) {
      return static_cast<int32_t>(static_cast<float>(v - origin) / scale);
    };
    region.left = toWork(rect[0], crop[0]), region.right = toWork(rect[2], crop[0]);
    region.top = toWork(rect[1], crop[1]), region.bottom = toWork(rect[3], crop[1]);
    for (int32_t k = 0; k < n; ++k) {
      // Outline points are rounded while the rectangle is truncated: 107 with origin 100 and scale
      // 2 becomes 4 here but 3 in toWork. Rounding up can reach the work width, hence the clamp to
      // the last pixel.
      const float x = static_cast<float>(outline.points[2 * k] - crop[0]) / scale + 0.5f;
      const float y = static_cast<float>(outline.points[2 * k + 1] - crop[1]) / scale + 0.5f;
      points[2 * k] = Clamp(static_cast<int32_t>(x), 0, work.width - 1);
      points[2 * k + 1] = Clamp(static_cast<int32_t>(y), 0, work.height - 1);
    }
    region.roll = roll;
    region.pointCount = n;
    // The region only borrows the points, so they must stay allocated until Dermisk_FaceMask has
    // returned.
    region.points = points;
    Dermisk_ClampRegion(&region, work.width, work.height);
    rc = Dermisk_FaceMask(mgr, &work, &region, plane);
  }
  if (rc == DERMISK_OK) {
    int32_t at[4];
    // The crop goes from image to mask pixels by the mask ratio, not by the work scale; the paste
    // bridges the difference between plane and mask sizes.
    for (int32_t k = 0; k < 4; ++k) at[k] = static_cast<int32_t>(static_cast<float>(crop[k]) / ratio);
    rc = Dermisk_PasteFaceMask(plane, at, mask);
  }
  Dermisk_FreeImage(mgr, &work);
  Dermisk_FreePlane(mgr, &plane);
  MemFree(mgr, points);
  return rc;
}

}  // namespace

int32_t Dermisk_Extract(Dermisk_Context* ctx, const Dermisk_Image* image, const Dermisk_FaceList* faces,
                        Dermisk_Mask* mask) {
  if (ctx == nullptr || image == nullptr || mask == nullptr || faces == nullptr || faces->rects == nullptr)
    return DERMISK_ERR_NULL;
  if (faces->count <= 0) return DERMISK_ERR_NO_FACES;
  if (!KnownFormat(image->format)) return DERMISK_ERR_FORMAT;
  // Foreign pixels are checked and kept. A null pointer, or the pixels this context handed out
  // earlier, leads to a newly sized mask.
  if (mask->pixels != nullptr && mask->pixels != ctx->ownMask->pixels) {
    const int32_t rc = Dermisk_CheckMask(image, mask);
    if (rc != DERMISK_OK) return rc;
  } else if (AllocOwnMask(ctx, image, faces, mask) != DERMISK_OK) {
    return DERMISK_ERR_MEMORY;
  }
  // Needed even for the caller's own pixels: faces are pasted by maximum, so old values would
  // otherwise survive.
  ClearMask(mask);
  Dermisk_FaceList list{};
  int32_t rc = Dermisk_CopyFaceList(ctx->mgr, faces, &list);
  if (rc != DERMISK_OK) return rc;
  Dermisk_PrepareFaceList(&list, image->width, image->height);
  // A failing face does not stop the ones after it.
  for (int32_t i = 0; i < list.count; ++i) rc = ExtractOneFace(ctx, image, &list, i, mask);
  Dermisk_FreeFaceList(ctx->mgr, &list);
  return rc;
}

int32_t _DealOneFace(Dermisk_Context* ctx, const Dermisk_FaceRegion* face, int32_t index,
                     const Dermisk_Image* image, Dermisk_Mask* mask) {
  const std::clock_t start = std::clock();
  if (ctx == nullptr || face == nullptr || image == nullptr || mask == nullptr || mask->pixels == nullptr ||
      index < 0 || index >= DERMISK_MAX_TRACKED_FACES)
    return DERMISK_ERR_NULL;
  MemMgr* mgr = ctx->mgr;
  // The newest mask in the history. It is pushed only after a whole frame, so each face of a frame
  // sees the same previous mask.
  const Dermisk_Mask* prev = ctx->maskCount > 0 ? ctx->maskHistory[ctx->maskCount - 1] : nullptr;
  const int32_t rect[4] = {face->left, face->top, face->right, face->bottom};
  const int32_t size = Dermisk_RectFaceSize(rect, face->roll);
  if (size <= 0) return DERMISK_ERR_FACE_SIZE;
  int32_t crop[4];
  Dermisk_CropRect(rect, face->roll, image->width, image->height, DERMISK_TOLERANCE_TRACKED, crop);
  float scale = 1.0f;
  Dermisk_WorkScale(crop, size, face->roll, DERMISK_WORK_AREA, &scale);
  const float ratio = MaskRatio(image, mask);
  scale = scale > ratio ? scale : ratio;
  Dermisk_Image work{};
  int32_t rc = Dermisk_MakeWorkImage(mgr, image, scale, crop, &work);
  if (rc == DERMISK_OK && work.plane[0] == nullptr) rc = DERMISK_ERR_FORMAT;
  Dermisk_Plane* plane = nullptr;
  Dermisk_Plane* prior = nullptr;
  Dermisk_Mask thresholded{};
  if (rc == DERMISK_OK) {
    plane = Dermisk_CreatePlane(mgr, work.width, work.height, 8, 1);
    if (plane == nullptr) rc = DERMISK_ERR_MEMORY;
  }
  int32_t maskRect[4] = {0, 0, 0, 0};
  Dermisk_FaceRegion region{};
  if (rc == DERMISK_OK) {
    // The face in mask pixels, kept apart from the work rectangle because it is stored in prevRect
    // for measuring motion on the next frame.
    Dermisk_MapRect(rect, maskRect, mask->width, mask->height, 0, 0, ratio);
    int32_t workRect[4];
    Dermisk_MapRect(rect, workRect, work.width, work.height, crop[0], crop[1], scale);
    // The tracked path passes no outline points on; the outline has already had its effect through
    // the rectangle and roll.
    region = Dermisk_FaceRegion{workRect[0], workRect[1], workRect[2], workRect[3], face->roll, 0, nullptr};
    Dermisk_ClampRegion(&region, work.width, work.height);
    Dermisk_ColourModel model{};
    const Dermisk_ColourModel* modelArg = nullptr;
    if (ctx->tracking != 0 && prev != nullptr && prev->pixels != nullptr && prev->width > 0) {
      // The model carries the bins it was built with, those of the work layout (two-plane inputs work
      // in Y0 U Y1 V and get its bins); a model of other bins than this work image's is not blended.
      model = Dermisk_FaceColourModel(ctx, index);
      // Having a model also decides whether the prior is passed below, so the two are used
      // together or not at all.
      modelArg = &model;
      prior = Dermisk_CreatePlane(mgr, work.width, work.height, 8, 1);
      if (prior == nullptr || Dermisk_AllocMask(mgr, &thresholded, prev->width, prev->height) != DERMISK_OK ||
          thresholded.pixels == nullptr) {
        rc = DERMISK_ERR_MEMORY;
      } else {
        // Thresholding changes pixels in place, so it runs on a copy and the history keeps its
        // soft values. The copy uses the previous mask's pitch, which the new allocation must
        // share.
        std::memcpy(thresholded.pixels, prev->pixels, static_cast<size_t>(prev->pitch) * prev->height);
        Dermisk_ThresholdMask(&thresholded, kPrevMaskThreshold);
        int32_t inPrev[4];
        Dermisk_MapRect(crop, inPrev, prev->width, prev->height, 0, 0,
                        static_cast<float>(image->width) / static_cast<float>(prev->width));
        // Dividing left + right by q halves the sum and converts it to the previous mask's pixels.
        // With mask width 640 and previous width 320, q is 4; a face at 200..280 has its centre at
        // 480 / 4 = 120.
        const float q = 2.0f * (static_cast<float>(mask->width) / static_cast<float>(prev->width));
        const int32_t* pr = ctx->prevRect[index];
        int32_t dx = static_cast<int32_t>(static_cast<float>(maskRect[0] + maskRect[2]) / q -
                                          static_cast<float>((pr[0] + pr[2]) / 2));
        int32_t dy = static_cast<int32_t>(static_cast<float>(maskRect[1] + maskRect[3]) / q -
                                          static_cast<float>((pr[1] + pr[3]) / 2));
        // Only two thirds of the measured shift is applied, truncated toward zero: a centre moving
        // from 110 to 120 gives dx = 10, then 20 / 3 = 6.
        dx = (2 * dx) / 3, dy = (2 * dy) / 3;
        rc = Dermisk_WarpPrevMask(&thresholded, inPrev, prior, dx, dy);
      }
    }
    if (rc == DERMISK_OK)
      rc = Dermisk_TrackedFaceMask(mgr, &work, &region, modelArg != nullptr ? prior : nullptr, modelArg,
                                   plane);
  }
  if (rc == DERMISK_OK) {
    const int32_t k = Dermisk_CheckFaceMask(plane, &region);
    // The first face starts the frame's verdict and later faces can only lower it: results 1 then
    // 0 leave tracking at 0.
    ctx->tracking = index == 0 ? k : (ctx->tracking & k);
    // Overwritten only now, after the motion estimate above has read the old rectangle.
    std::memcpy(ctx->prevRect[index], maskRect, sizeof(maskRect));
    if (k == 1)
      Dermisk_AccumulateColourModel(ctx, &work, plane, index);
    else
      Dermisk_ResetTracking(ctx);
    int32_t at[4];
    Dermisk_MapRect(crop, at, mask->width, mask->height, 0, 0, ratio);
    rc = Dermisk_PasteFaceMask(plane, at, mask);
    if (rc == DERMISK_OK) LogFaceTime(start);
  }
  Dermisk_FreeImage(mgr, &work);
  Dermisk_FreePlane(mgr, &plane);
  Dermisk_FreePlane(mgr, &prior);
  Dermisk_FreeMask(mgr, &thresholded);
  return rc;
}

int32_t Dermisk_ExtractTracked(Dermisk_Context* ctx, const Dermisk_Image* image,
                               const Dermisk_FaceList* faces, Dermisk_Mask* mask) {
  if (ctx == nullptr || image == nullptr || faces == nullptr || faces->rects == nullptr || mask == nullptr)
    return DERMISK_ERR_NULL;
  if (!KnownFormat(image->format)) return DERMISK_ERR_FORMAT;
  if (faces->count <= 0) return DERMISK_ERR_NO_FACES;
  if (faces->count > DERMISK_MAX_TRACKED_FACES) return DERMISK_ERR_TOO_MANY;
  ++ctx->trackedCalls;
  // The first call adopts its own face count, so the comparison further down does not see a
  // change.
  if (ctx->initialised == 0) {
    ctx->initialised = 1;
    ctx->prevFaceCount = static_cast<uint32_t>(faces->count);
  }
  // Pixels the caller owns are checked on every call and never replaced; a record without pixels, or
  // holding the pixels this context made last time, gets a fresh mask of the context's own.
  if (mask->pixels != nullptr && mask->pixels != ctx->ownMask->pixels) {
    const int32_t rc = Dermisk_CheckMask(image, mask);
    if (rc != DERMISK_OK) return rc;
    ctx->maskGiven = 1;
  } else {
    ctx->maskGiven = 0;
    if (AllocOwnMask(ctx, image, faces, mask) != DERMISK_OK) return DERMISK_ERR_MEMORY;
  }
  ClearMask(mask);
  // Models and rectangles are held by position in the list, so a different count means an index
  // may no longer denote the same face and the carried state is dropped.
  if (static_cast<uint32_t>(faces->count) != ctx->prevFaceCount) {
    Dermisk_ResetTracking(ctx);
    ctx->tracking = 0;
  }
  ctx->prevFaceCount = static_cast<uint32_t>(faces->count);
  Dermisk_FaceList list{};
  int32_t rc = Dermisk_CopyFaceList(ctx->mgr, faces, &list);
  if (rc < 0) return rc;
  Dermisk_PrepareFaceList(&list, image->width, image->height);
  // The inverse of MaskRatio: mask pixels per image pixel.
  const float toMask = static_cast<float>(mask->width) / static_cast<float>(image->width);
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t* r = list.rects + 4 * i;
    const Dermisk_Outline& o = list.outlines[i];
    // Borrows the outline points from the private list, which is freed only after the loop.
    const Dermisk_FaceRegion face{r[0], r[1], r[2], r[3], list.rolls[i], o.count, o.points};
    rc = _DealOneFace(ctx, &face, i, image, mask);
    // Unlike the one-shot path, a failing face ends the frame, and the mask is then not pushed to
    // the history.
    if (rc < 0) break;
    // Read after each face, since _DealOneFace has just updated it; a face that fails its check
    // also turns off blending for those that follow.
    if (ctx->tracking != 0) {
      int32_t atMask[4];
      for (int32_t k = 0; k < 4; ++k) atMask[k] = static_cast<int32_t>(static_cast<float>(r[k]) * toMask);
      Dermisk_BlendWithHistory(ctx, mask, atMask);
      Dermisk_PushFaceRect(ctx, r, i, toMask, i == 0 ? 1 : 0);
    }
  }
  // Pushed once all faces are pasted and blended, so the history holds complete frames only.
  if (rc >= 0 && ctx->tracking != 0) Dermisk_PushMask(ctx, mask);
  Dermisk_FreeFaceList(ctx->mgr, &list);
  return rc;
}
