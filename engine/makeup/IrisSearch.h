// The iris circle search: eye regions (the eye resampled into the eye-aligned frame and
// contrast-stretched per channel), the centre votes of the mostly horizontal colour edges, the vote
// blobs and the ring histogram that chooses the radius.
//
// Every coordinate inside a search is relative to its region's top-left corner until
// KFM_SearchIrisCircle adds the region's left and top. Planes of a region of width w use the pitch
// (w + 3) & ~3; the samples are 0x00RRGGBB words with the same pitch.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/makeup/MakeupEngine.h"

// One row of the vote candidate table; while the table is filled, score holds the compactness.
struct KFM_VoteCandidate {
  int32_t score, strength, x, y;
};
constexpr int32_t KFM_VOTE_CANDIDATES = 4;
// Blob labels are bytes: blobs after the 255th are not labelled.
constexpr int32_t KFM_MAX_VOTE_BLOBS = 255;
// Channel histograms of a region: blue, green, red, 256 entries each.
constexpr int32_t KFM_REGION_HISTOGRAM = 768;

// A flood-filled vote blob.
struct KFM_VoteBlob {
  int32_t count;
  int64_t sum;
  KVX_Rect box;  // right and bottom exclusive
};

inline int32_t KFM_RegionPitch(int32_t w) {
  return (w + 3) & ~3;
}

// Y, U and V of the image pixel nearest to (x, y) for any YUV layout; false for other layouts.
bool KFM_ReadIrisYuv(const KFM_Image* img, int32_t x, int32_t y, int32_t* luma, int32_t* u, int32_t* v);

// The search boxes around the two aligned eye centres (eye A first).
void KFM_EyeSearchBoxes(KVX_Point a, KVX_Point b, KVX_Rect* boxA, KVX_Rect* boxB);
// Region A, then region B (not built when A fails); the first error.
int32_t KFM_BuildEyeRegions(MemMgr* mgr, KFM_EyeRegion* pair, const KFM_Image* img, const KVX_Mask* eyeMaskA,
                            const KVX_Mask* eyeMaskB, KVX_Point centreA, KVX_Point centreB,
                            const KFM_AlignTransform& frame);
// 0, -1408 (empty region or image rectangle outside the image), -1406 (too little contrast) or -201.
// On failure the region holds no buffers.
int32_t KFM_BuildEyeRegion(MemMgr* mgr, const KFM_Image* img, const KVX_Rect& box, const KVX_Mask* eyeMask,
                           KFM_EyeRegion* out, const KFM_AlignTransform& frame);
// The eye mask's bytes at the image positions of the aligned pixels of r (0 outside the mask).
void KFM_ResampleEyeMask(const KVX_Mask* eyeMask, uint8_t* buffer, int32_t pitch, const KVX_Rect& r,
                         const KFM_AlignTransform& frame);
// Fills the samples of r and, when histograms is not null, counts the middle band. 0 or -101.
int32_t KFM_SampleEyeRegion(const KFM_Image* img, uint32_t* samples, int32_t pitch, int32_t* histograms,
                            const KVX_Rect& r, const KFM_AlignTransform& frame);

// Both circles in the aligned frame. A failed side gets a circle of radius 0; the result is the
// first failing side's code (eye A first), 0 when both succeed, -1408 for an empty region.
int32_t KFM_SearchIrisCircles(MemMgr* mgr, const KFM_EyeRegion* pair, KFM_IrisCircle* circles);
// 0, -1405 (no usable votes, including no positive ring bin) or -201.
int32_t KFM_SearchIrisCircle(MemMgr* mgr, const KFM_EyeRegion& region, int32_t rmin, int32_t rmax,
                             KFM_IrisCircle* circle);

void KFM_VoteIrisCentres(const uint32_t* samples, const uint8_t* eyeShape, uint8_t* vote, uint8_t* edge,
                         int32_t w, int32_t h, int32_t rmin, int32_t rmax);
void KFM_AddVoteLine(uint8_t* plane, int32_t pitch, KVX_Point p0, KVX_Point p1, int32_t weight);
int32_t KFM_PickIrisCircle(MemMgr* mgr, const uint8_t* vote, const uint8_t* edge, int32_t w, int32_t h,
                           int32_t pitch, KVX_Point* centre, int32_t* radius, int32_t rmin, int32_t rmax);
int32_t KFM_FindVoteBlobs(MemMgr* mgr, const uint8_t* vote, int32_t w, int32_t h, int32_t pitch, int32_t rmax,
                          KFM_VoteCandidate* table);
int32_t KFM_BlobThreshold(MemMgr* mgr, const uint8_t* vote, int32_t w, int32_t h, int32_t pitch);
// Labels the 4-connected pixels above the threshold and without a label from the seed; the stack
// holds room for w x h points.
KFM_VoteBlob KFM_FloodVoteBlob(const uint8_t* vote, uint8_t* labels, int32_t w, int32_t h, int32_t pitch,
                               int32_t threshold, uint8_t label, KVX_Point* stack, KVX_Point seed);
// Clears the rmax - rmin bins and adds the weighted ring of edges around (x, y).
void KFM_RingHistogram(int64_t* bins, int32_t rmin, int32_t rmax, const uint8_t* edge, int32_t w, int32_t h,
                       int32_t pitch, int32_t x, int32_t y, int32_t weight);
