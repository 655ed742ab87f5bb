// The eye pair finder: two eye boxes per face box, from the eye cascade on two 68 x 68 crops of the
// face's upper part (the second mirrored), or from a dark-band estimate when a search finds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/outline/EyeCascade.h"

enum : int32_t {
  EYE_PAIR_MAX_FACES = 15,
  EYE_CROP_SIDE = 68,
  EYE_PAIR_PROBE_BYTES = 306176,  // what one face's search needs at most
  EYE_BAND_WIDTH = 100,
  EYE_BAND_HEIGHT = 45,
  EYE_TWO_MEANS_LIMIT = 100,  // rounds of the two-centre clustering
};

// Result codes of the finder.
enum : int32_t {
  EYE_PAIR_OK = 0,
  EYE_PAIR_BAD_ARGUMENT = 2,  // also: the eye model cannot be loaded
  EYE_PAIR_NO_MEMORY = 4,
  EYE_CROP_BAD_FORMAT = 3,
};

struct Lineth_FaceEyes {
  int32_t box[2][4];  // x, y, width, height
  int32_t count;
};
static_assert(sizeof(Lineth_FaceEyes) == 36);

struct Lineth_EyePairFinder {
  MemMgr* mgr;
  Lineth_EyeCascade* cascade;
  Lineth_FaceEyes* faces;  // EYE_PAIR_MAX_FACES
  int32_t* flags;          // EYE_PAIR_MAX_FACES
};

struct Lineth_EyePairRequest {
  const int32_t* boxes;         // left, top, right, bottom per face, inclusive
  const int32_t* orientations;  // per face, 1..12
  int32_t count;
};

struct Lineth_EyePairResult {
  Lineth_FaceEyes* faces;
  int32_t* flags;
  int32_t faceCount;
  int32_t twoBoxCount;
};

struct EyePoint {
  int32_t x, y;
};

// With the built-in eye model.
int32_t Lineth_EyePairCreate(MemMgr* mgr, Lineth_EyePairFinder** out);
// With the given model bytes.
int32_t Lineth_EyePairCreateWith(MemMgr* mgr, const uint8_t* model, size_t size, Lineth_EyePairFinder** out);
int32_t Lineth_EyePairFind(Lineth_EyePairFinder* finder, const KVX_Image* image,
                           const Lineth_EyePairRequest* request, Lineth_EyePairResult* result);
int32_t Lineth_EyePairRelease(Lineth_EyePairFinder* finder);

// Internal steps, open for tests.
int32_t Lineth_FaceEyePair(Lineth_EyePairFinder* f, const KVX_Image* image, const int32_t box[4],
                           int32_t code, Lineth_FaceEyes* out);
// Maps a box found in a crop of the region back into the image (mirrored for the second search).
void Lineth_EyeMapBack(const int32_t region[4], int32_t code, bool mirrored, const int32_t found[4],
                       int32_t out[4]);
int32_t Lineth_OrientedCrop(const KVX_Image* src, ImageHeader* dst, const int32_t region[4], bool mirror,
                            int32_t code);
// 0, or EYE_PAIR_NO_MEMORY.
int32_t Lineth_EyeBandFallback(MemMgr* mgr, const KVX_Image* image, const int32_t box[4], int32_t code,
                               EyePoint* p0, EyePoint* p1);
bool Lineth_ThreeBandResponse(MemMgr* mgr, const ImageHeader* src, ImageHeader* dst, bool horizontal,
                              int32_t a, int32_t e);
// Two centres of the image's weight; at most `limit` rounds. Returns the rounds run.
int32_t Lineth_TwoMeans(const ImageHeader* image, EyePoint* a, EyePoint* b,
                        int32_t limit = EYE_TWO_MEANS_LIMIT);
