// Set-up, release and the flow of one Detect.
#include <math.h>
#include <string.h>

#include <new>

#include "engine/detect/Detector.h"
#include "engine/detect/Integral.h"
#include "engine/detect/ModelArea.h"
#include "engine/kit/Image.h"

namespace {

const QuorvelVersion kVersion = {3,
                                 5,
                                 3700,
                                 14,
                                 "Velmora_Quorvel_3.5.3700.14",
                                 "06/21/2013",
                                 "Copyright (C) Velmora. All rights reserved."};

// Carves 32-byte aligned regions out of the work block.
struct Carver {
  uint8_t* base;
  size_t used;
  template <typename T>
  T* Take(size_t bytes) {
    used = (used + 31) & ~size_t{31};
    T* p = base ? reinterpret_cast<T*>(base + used) : nullptr;
    used += bytes;
    return p;
  }
};

void Layout(QuorvelState* st, Carver& c) {
  const int32_t T = st->setupSide, ps = st->planeStep;
  const size_t plane = static_cast<size_t>(ps) * T;
  st->work = QuorvelPlane{c.Take<uint8_t>(plane), ps, T, T};
  st->normalised = QuorvelPlane{c.Take<uint8_t>(plane), ps, T, T};
  st->normLevel = QuorvelPlane{c.Take<uint8_t>(plane), ps, T, T};
  const int32_t ms = Align4(T / 2);
  st->mask = QuorvelPlane{c.Take<uint8_t>(static_cast<size_t>(ms) * (T / 2)), ms, T / 2, T / 2};
  st->levelPlaneBytes = static_cast<int32_t>(plane);
  st->levels = c.Take<uint8_t>(4 * plane);
  st->patch = c.Take<uint8_t>(52 * 50);
  st->patchSum = c.Take<int32_t>(51 * 51 * 4);
  st->patchSq = c.Take<uint32_t>(51 * 51 * 4);
  const size_t rows = static_cast<size_t>(T) + 3;
  st->workSum = c.Take<int32_t>(1024 * 4 * rows);
  st->normSum = c.Take<int32_t>(1024 * 4 * rows);
  st->level16 = c.Take<uint16_t>(1024 * 2 * rows);
  st->levelSq = c.Take<uint32_t>(1024 * 4 * rows);
  for (auto& s : st->resizeScratch) s = c.Take<int32_t>(2 * (static_cast<size_t>(T) + 1) * 4);
  st->aux16 = c.Take<uint16_t>(76 * 39);
  st->patches36 = c.Take<uint8_t>(4 * 36 * 36);
  const size_t positions = 3 * static_cast<size_t>(st->V);
  st->positions = c.Take<PointWindow>(positions * sizeof(PointWindow));
  st->clearMarks = c.Take<uint8_t>(positions);
  st->scanList = c.Take<int32_t>(positions * sizeof(int32_t));
  for (auto& s : st->slots) s = c.Take<PointWindow>(positions * sizeof(PointWindow));
  st->saveCapacity = st->V / 25;
  st->saveAreas = c.Take<PointWindow>(26 * static_cast<size_t>(st->saveCapacity) * sizeof(PointWindow));
}

void FreeAll(MemMgr* mgr, QuorvelState* st) {
  for (auto*& v : st->views) {
    PointCascadeFree(mgr, v);
    v = nullptr;
  }
  for (auto*& v : st->verify) {
    RectCascadeFree(mgr, v);
    v = nullptr;
  }
  MemFree(mgr, st->workBlock);
  for (auto* b : st->subBlocks) MemFree(mgr, b);
  if (st->faces) MemFree(mgr, st->faces->faces);
  MemFree(mgr, st->faces);
  MemFree(mgr, st->result.rects);
  MemFree(mgr, st->result.rolls);
  st->~QuorvelState();
  MemFree(mgr, st);
}

// The bytes from a block's offset to its limit (the next block the detector uses, or the area's end).
size_t BlockLength(const ModelBlockInfo& b) {
  const size_t end = b.limit ? b.limit : ModelAreaSize();
  return b.offset < end ? end - b.offset : 0;
}

bool LoadModels(MemMgr* mgr, QuorvelState* st) {
  const uint8_t* area = ModelArea();
  if (!area) return false;
  static const int kViewOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int m : kViewOrder) {
    const ModelBlockInfo& b = kViewModels[m];
    st->views[m] = PointCascadeLoad(mgr, b.pairFirst >= 0 ? st->views[b.pairFirst] : nullptr, area + b.offset,
                                    BlockLength(b), 5);
    if (!st->views[m]) return false;
  }
  static const int kVerifyOrder[] = {5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4};
  for (int m : kVerifyOrder) {
    const ModelBlockInfo& b = kVerifyModels[m];
    st->verify[m] = RectCascadeLoad(mgr, b.pairFirst >= 0 ? st->verify[b.pairFirst] : nullptr,
                                    area + b.offset, BlockLength(b), 5);
    if (!st->verify[m]) return false;
  }
  return true;
}

void BuildTables(QuorvelState* st) {
  const int32_t T = st->setupSide;
  const CascadePlane aux{st->aux16, 76, 37, 39};
  for (auto* v : st->verify) {
    RectCascadeBuildTables(v, CascadePlane{st->patchSum, 204, 51, 51}, CascadePlane{st->patchSq, 204, 51, 51},
                           aux);
  }
  CascadePlane levels[4], patches[4];
  for (int l = 0; l < 4; ++l) {
    levels[l] = CascadePlane{st->levels + l * st->levelPlaneBytes, st->planeStep, T, T};
    patches[l] = CascadePlane{st->patches36 + l * 36 * 36, 36, 36, 36};
  }
  for (auto* v : st->views) {
    PointCascadeBuildTables(v, aux, CascadePlane{st->levelSq, 4096, 1024, T + 3},
                            CascadePlane{st->level16, 2048, 1024, T + 3}, levels, patches);
  }
}

// The integral images of the work image and, with the normalised pass, of the normalised image.
void WorkIntegrals(QuorvelState* st) {
  ImageHeader work{IMAGE_TAG, st->W, st->H, DEPTH_8U, 1, st->planeStep, st->work.data};
  MatrixHeader sum{};
  MatrixInitHeader(&sum, st->H + 1, st->W + 1, CODE_32S, st->workSum, 4096);
  IntegralImage(&work, &sum, nullptr);
  if (st->normalisedPass) {
    ImageHeader norm{IMAGE_TAG, st->W, st->H, DEPTH_8U, 1, st->planeStep, st->normalised.data};
    MatrixHeader nsum{};
    MatrixInitHeader(&nsum, st->H + 1, st->W + 1, CODE_32S, st->normSum, 4096);
    IntegralImage(&norm, &nsum, nullptr);
  }
}

bool CopyPlane(MemMgr* mgr, const QuorvelPlane& p, uint8_t** out) {
  const int64_t bytes = static_cast<int64_t>(p.step) * p.height;
  *out = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes > 0 ? bytes : 1)));
  if (*out && bytes > 0) memcpy(*out, p.data, static_cast<size_t>(bytes));
  return *out != nullptr;
}

// The turn of the turned scan whose QuorvelFace::turns bit is `bit`, in degrees.
int32_t TurnOfScan(const QuorvelState* st, int32_t bit) {
  return bit == 1   ? st->turnDegrees
         : bit == 2 ? -st->turnDegrees
         : bit == 4 ? st->turnDegreesWide
                    : -st->turnDegreesWide;
}

// The upright family's scans of the work image turned by +turnDegrees and -turnDegrees (see
// QuorvelState::turnDegrees), then by +-turnDegreesWide when set; the face list ends with the
// plain scan's faces and the turned scans' that overlap none of them.
int32_t TurnedScans(MemMgr* mgr, QuorvelHandle* handle) {
  QuorvelState* st = handle->state;
  QuorvelFaceList* faces = handle->faces;
  const int32_t n = st->maxFaces;
  uint8_t *work = nullptr, *norm = nullptr, *mask = nullptr;
  const int32_t scans = st->turnDegreesWide > 0 ? 4 : 2;
  auto* kept =
      static_cast<QuorvelFace*>(MemAlloc(mgr, static_cast<uint32_t>((scans + 1) * n * sizeof(QuorvelFace))));
  bool ok = kept && CopyPlane(mgr, st->work, &work) && CopyPlane(mgr, st->mask, &mask) &&
            (!st->normalisedPass || CopyPlane(mgr, st->normalised, &norm));
  int32_t rc = ok ? QUORVEL_OK : QUORVEL_NO_MEMORY;
  const int32_t plain = faces->count;
  int32_t found = 0;
  if (ok) memcpy(kept, faces->faces, static_cast<size_t>(plain) * sizeof(QuorvelFace));
  QuorvelFace* turned = ok ? kept + n : nullptr;
  const int32_t mode = st->mode;
  const bool progressGiven = st->progressGiven;
  // The turned scans look for no face the plain scan would not: their smallest scale is the one the
  // plain scan's faces set (a quarter of the widest face's width).
  const double minScale = st->minScale;
  const int32_t largestFace = st->largestFace;
  for (int32_t scan = 0; ok && scan < scans; ++scan) {
    const int32_t bit = 1 << scan;
    const float a = static_cast<float>(TurnOfScan(st, bit)) * 3.14159265f / 180.0f;
    const float c = cosf(a), s = sinf(a);
    Quorvel_TurnPlane(work, st->work.data, st->W, st->H, st->work.step, c, s, false, 128);
    Quorvel_TurnPlane(mask, st->mask.data, st->mask.width, st->mask.height, st->mask.step, c, s, true, 0);
    if (norm)
      Quorvel_TurnPlane(norm, st->normalised.data, st->W, st->H, st->normalised.step, c, s, false, 128);
    WorkIntegrals(st);
    st->mode = 3;
    st->turnedRun = true;
    st->progressGiven = false;
    st->family = 1;
    st->U = 0;
    st->finalPhase = false;
    st->largestFace = largestFace;
    st->minScale = minScale;
    faces->count = 0;
    rc = Quorvel_Scan(mgr, handle, nullptr, nullptr);
    st->mode = mode;
    st->turnedRun = false;
    st->progressGiven = progressGiven;
    if (rc != QUORVEL_OK) break;
    // Back into the photo's frame: the centre turned back, the box upright at its size.
    const float cx = 0.5f * static_cast<float>(st->W - 1), cy = 0.5f * static_cast<float>(st->H - 1);
    for (int32_t i = 0; i < faces->count && i < n && found < scans * n; ++i) {
      QuorvelFace f = faces->faces[i];
      const float dx = 0.5f * static_cast<float>(f.rect[0] + f.rect[2]) - cx;
      const float dy = 0.5f * static_cast<float>(f.rect[1] + f.rect[3]) - cy;
      const int32_t mx = static_cast<int32_t>(floorf(cx + c * dx - s * dy + 0.5f));
      const int32_t my = static_cast<int32_t>(floorf(cy + s * dx + c * dy + 0.5f));
      const int32_t w = f.rect[2] - f.rect[0], h = f.rect[3] - f.rect[1];
      f.rect[0] = mx - w / 2;
      f.rect[1] = my - h / 2;
      f.rect[2] = f.rect[0] + w;
      f.rect[3] = f.rect[1] + h;
      f.open = 0;
      f.turns = bit;
      f.upright = 0;
      f.turnedRoll = 0;
      f.look = 0.0f;
      turned[found++] = f;
    }
  }
  faces->count = plain;
  if (ok) {
    memcpy(faces->faces, kept, static_cast<size_t>(plain) * sizeof(QuorvelFace));
    // The turned scans' faces by score (then hits), each unless it overlaps one kept already.
    for (int32_t i = 1; i < found; ++i) {
      const QuorvelFace f = turned[i];
      int32_t j = i;
      for (; j > 0 && Quorvel_Outranks(f.score, f.hits, turned[j - 1]); --j) turned[j] = turned[j - 1];
      turned[j] = f;
    }
    for (int32_t i = 0; i < found && faces->count < n; ++i) {
      bool clear = true;
      for (int32_t j = 0; j < faces->count && clear; ++j)
        clear = !Quorvel_Overlap(turned[i].rect, faces->faces[j].rect);
      if (clear) faces->faces[faces->count++] = turned[i];
    }
    // Later steps, and the upright verification, read the photo's own work image.
    memcpy(st->work.data, work, static_cast<size_t>(st->work.step) * st->work.height);
    memcpy(st->mask.data, mask, static_cast<size_t>(st->mask.step) * st->mask.height);
    if (norm)
      memcpy(st->normalised.data, norm, static_cast<size_t>(st->normalised.step) * st->normalised.height);
    WorkIntegrals(st);
    // Then the ones with too little behind them leave (their places stay empty).
    const bool upright = st->turnVerifyUpright > 0 || st->turnUprightVerdicts;
    int32_t kept = plain;
    for (int32_t i = plain; i < faces->count; ++i) {
      QuorvelFace& f = faces->faces[i];
      f.turnedRoll = Quorvel_TurnedRoll(f, TurnOfScan(st, f.turns));
      f.upright = upright && Quorvel_VerifyTurnedUpright(st, f, f.turnedRoll);
      const bool checked = f.turnedRoll <= st->turnVerifyUpright && f.turnedRoll >= -st->turnVerifyUpright;
      f.look = 0.0f;
      const bool look = st->turnSecondLook || st->turnUprightVerdicts;
      if (look || f.pooled) {
        uint8_t patch[kUprightPatchSide * kUprightPatchSide];
        Quorvel_UprightPatch(st, f, f.turnedRoll, patch);
        if (look) f.look = Quorvel_SecondLookScore(patch);
        if (f.pooled) f.pooledLook = Quorvel_PooledLookScore(patch);
      }
      const bool pooledKept = !f.pooled || Quorvel_PooledLookKeeps(st->nearRule, f.pooledLook);
      for (int32_t k = 0; k < found; ++k)
        if (turned[k].turns != f.turns && Quorvel_Overlap(turned[k].rect, f.rect)) f.turns |= turned[k].turns;
      const float lookLine = (f.turns & 3) != 0 ? st->turnSecondLookLine : st->turnWideSecondLookLine;
      if (f.hits >= st->turnMinHits && f.score >= st->turnMinScore &&
          (!st->turnBothWays || (f.turns & 3) == 3) && (!checked || f.upright) &&
          (!st->turnSecondLook || f.look >= lookLine) && pooledKept)
        faces->faces[kept++] = f;
    }
    faces->count = kept;
  }
  MemFree(mgr, norm);
  MemFree(mgr, mask);
  MemFree(mgr, work);
  MemFree(mgr, kept);
  return rc;
}

// The second look at the plain scan's faces of the upright family, or of every family
// (QuorvelState::plainSecondLook, plainSecondLookFamilies): one whose upright patch falls short of
// the line leaves the list, the others keep their order.
void PlainSecondLook(QuorvelState* st, QuorvelFaceList* faces) {
  int32_t kept = 0, plainKept = 0;
  for (int32_t i = 0; i < faces->count; ++i) {
    const QuorvelFace& f = faces->faces[i];
    const bool plain = i < st->turnedFrom;
    const bool upright = f.code + 1 < 64;
    const int32_t view = f.code & 15;  // the view of the family's code, either pass
    const bool skipped = st->plainLookSkipsTurnedViews && (view == 1 || view == 2);
    if (plain && !skipped && (st->plainSecondLookFamilies || upright)) {
      uint8_t patch[kUprightPatchSide * kUprightPatchSide];
      Quorvel_UprightPatch(st, f, Quorvel_TurnedRoll(f, 0), patch);
      const float line = upright ? st->plainSecondLookLine : st->plainSecondLookFamilyLine;
      if (Quorvel_SecondLookScore(patch) < line) continue;
    }
    faces->faces[kept++] = f;
    if (plain) ++plainKept;
  }
  faces->count = kept;
  st->turnedFrom = plainKept;
}

}  // namespace

const QuorvelVersion* Quorvel_GetVersion() {
  return &kVersion;
}

int32_t Quorvel_Init(MemMgr* mgr, QuorvelHandle** out, int32_t mode, int32_t faceScale, int32_t maxFaces) {
  if (!out || maxFaces < 1 || faceScale < 0 || faceScale > QUORVEL_MAX_FACE_SCALE)
    return QUORVEL_BAD_ARGUMENT;
  auto* st = static_cast<QuorvelState*>(MemAlloc(mgr, sizeof(QuorvelState)));
  if (!st) return QUORVEL_NO_MEMORY;
  memset(static_cast<void*>(st), 0, sizeof(QuorvelState));
  new (st) QuorvelState{};
  st->result.rects = static_cast<int32_t(*)[4]>(MemAlloc(mgr, static_cast<uint32_t>(maxFaces) * 16));
  st->result.rolls = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(maxFaces) * 4));
  st->faces = static_cast<QuorvelFaceList*>(MemAlloc(mgr, sizeof(QuorvelFaceList)));
  if (st->faces) {
    st->faces->faces =
        static_cast<QuorvelFace*>(MemAlloc(mgr, static_cast<uint32_t>(maxFaces) * sizeof(QuorvelFace)));
    st->faces->count = 0;
    st->faces->capacity = maxFaces;
  }
  bool ok = st->result.rects && st->result.rolls && st->faces && st->faces->faces;
  if (ok) memset(st->faces->faces, 0, static_cast<size_t>(maxFaces) * sizeof(QuorvelFace));
  for (int k = 0; k < 16 && ok; ++k) {
    st->subBlocks[k] = static_cast<uint8_t*>(MemAlloc(mgr, QUORVEL_SUBPOOL_BYTES));
    ok = st->subBlocks[k] && (st->subPools[k] = MemMgrCreate(st->subBlocks[k], QUORVEL_SUBPOOL_BYTES));
  }
  if (!ok) {
    FreeAll(mgr, st);
    return QUORVEL_NO_MEMORY;
  }
  st->mode = mode >= 1 && mode <= 6 ? mode : 1;
  st->family = st->mode == 4 ? 2 : st->mode == 5 ? 3 : 1;
  st->faceScale = faceScale < 2 ? 2 : faceScale;
  st->setupSide = st->faceScale * 20;
  st->planeStep = Align4(st->setupSide);
  const int32_t v = (st->setupSide - 21) / 2;
  st->V = v * v > 1 ? v * v : 1;
  Carver sizing{nullptr, 0};
  Layout(st, sizing);
  if (sizing.used + 32 > 0xFFFFFFF0u ||
      !(st->workBlock = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(sizing.used + 32))))) {
    FreeAll(mgr, st);
    return QUORVEL_NO_MEMORY;
  }
  Carver carve{reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(st->workBlock) + 31) & ~uintptr_t{31}),
               0};
  Layout(st, carve);
  if (!LoadModels(mgr, st)) {
    FreeAll(mgr, st);
    return QUORVEL_MODEL;
  }
  BuildTables(st);
  st->views[0]->stageCount -= 1;
  st->views[11]->stageCount -= 1;
  st->maxFaces = maxFaces;
  st->minScale = 0.9999999999999998;
  st->finalPhase = false;
  auto* h = static_cast<QuorvelHandle*>(MemAlloc(mgr, sizeof(QuorvelHandle)));
  if (!h) {
    FreeAll(mgr, st);
    return QUORVEL_NO_MEMORY;
  }
  h->state = st;
  h->faces = st->faces;
  h->result = &st->result;
  *out = h;
  return QUORVEL_OK;
}

int32_t Quorvel_Release(MemMgr* mgr, QuorvelHandle* handle) {
  if (!handle) return 0;
  FreeAll(mgr, handle->state);
  MemFree(mgr, handle);
  return 0;
}

int32_t Quorvel_Detect(MemMgr* mgr, QuorvelHandle* handle, KVX_Image* image, int32_t normalisedPass,
                       QuorvelResult* result, QuorvelProgress progress, void* progressValue) {
  if (!handle) return QUORVEL_NO_MEMORY;
  if (!image || !result) return QUORVEL_BAD_ARGUMENT;
  image->width &= ~1;
  image->height &= ~1;
  const int32_t width = image->width, height = image->height;
  if (static_cast<int64_t>(width) * 7 < height || static_cast<int64_t>(height) * 7 < width) return QUORVEL_OK;
  // Formats the input conversion does not handle would leave the work image unwritten.
  if (!Quorvel_ConvertsFormat(image->format) || width < 2 || height < 2 || !image->plane[0] ||
      (image->format != KVX_FMT_YUYV && image->format != 0x701 && (!image->plane[1] || !image->plane[2]))) {
    return QUORVEL_BAD_ARGUMENT;
  }
  QuorvelState* st = handle->state;
  QuorvelFaceList* faces = handle->faces;
  const int32_t T = st->faceScale < 2 ? 40 : st->faceScale * 20;
  float r = 1.0f;
  if (!(T >= width && T >= height))
    r = static_cast<float>(width > height ? width : height) / static_cast<float>(T);
  st->r = r;
  st->W = static_cast<int32_t>(floorf(static_cast<float>(width) / r + 0.5f)) & ~1;
  st->H = static_cast<int32_t>(floorf(static_cast<float>(height) / r + 0.5f)) & ~1;
  if (st->W > st->setupSide) st->W = st->setupSide & ~1;
  if (st->H > st->setupSide) st->H = st->setupSide & ~1;
  st->mask.width = st->W / 2;
  st->mask.height = st->H / 2;
  st->work.width = st->normalised.width = st->W;
  st->work.height = st->normalised.height = st->H;

  const double m = (static_cast<double>(st->W < st->H ? st->W : st->H) - 1) / 20.0;
  double v = 1.0;
  int32_t n = 0;
  while (v < m) {
    v *= 1.2;
    ++n;
  }
  // A work image too small for one level still gets the level of scale 1, never an enlarged one.
  st->startScale = n > 0 ? v / 1.2 : 1.0;
  st->firstLevel = (n & 1) ? st->startScale : 0.0;
  st->minScale = 0.9999999999999998;
  st->largestFace = 0;
  faces->count = 0;
  st->family = 1;
  st->U = 0;
  st->finalPhase = false;
  st->normalisedPass = normalisedPass == 1;
  if (st->mode == 4) st->family = 2;
  if (st->mode == 5) st->family = 3;
  st->input = *image;
  st->progressGiven = progress != nullptr;
  Quorvel_PrepareWorkImage(st);

  st->runStorage = CandStorageCreate(mgr);
  if (!st->runStorage) return QUORVEL_NO_MEMORY;

  WorkIntegrals(st);

  int32_t rc = Quorvel_Scan(mgr, handle, progress, progressValue);
  st->turnedFrom = faces->count;
  if (rc == QUORVEL_OK && st->turnDegrees > 0 && faces->count < st->maxFaces) rc = TurnedScans(mgr, handle);
  if (rc == QUORVEL_OK && st->plainSecondLook) PlainSecondLook(st, faces);
  Quorvel_FacesToResult(st, faces, &st->result);
  CandStorageRelease(st->runStorage);
  st->runStorage = nullptr;
  result->count = st->result.count;
  memcpy(result->rolls, st->result.rolls, static_cast<size_t>(st->result.count) * 4);
  memcpy(result->rects, st->result.rects, static_cast<size_t>(st->result.count) * 16);
  return rc;
}
