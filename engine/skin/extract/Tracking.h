// The skin extraction's context record and the tracking state it carries between calls: plausibility
// of a face mask, sliding colour models per face, the previous mask moved with the face, and the
// blend of the output mask with the last stored masks.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/extract/Toolkit.h"

enum : int32_t {
  DERMISK_MAX_TRACKED_FACES = 20,
  DERMISK_MODEL_CALLS = 5,  // calls a colour model slides over
  DERMISK_HISTORY = 3,      // stored masks and rectangle sets
};

struct Dermisk_Context {
  MemMgr* mgr;
  uint32_t prevFaceCount;  // face count of the previous tracked call
  int32_t maskGiven;
  int32_t initialised;
  Dermisk_Mask* ownMask;  // holds the pixels of an output mask the library allocated
  // Tracking state.
  int32_t trackedCalls;
  int32_t tracking;
  int32_t* skinSum[DERMISK_MAX_TRACKED_FACES];
  int32_t* backgroundSum[DERMISK_MAX_TRACKED_FACES];
  int32_t* skinHist[DERMISK_MODEL_CALLS][DERMISK_MAX_TRACKED_FACES];  // oldest first
  int32_t* backgroundHist[DERMISK_MODEL_CALLS][DERMISK_MAX_TRACKED_FACES];
  int32_t skinPixelSum[DERMISK_MAX_TRACKED_FACES];
  int32_t backgroundPixelSum[DERMISK_MAX_TRACKED_FACES];
  int32_t skinCount[DERMISK_MODEL_CALLS][DERMISK_MAX_TRACKED_FACES];
  int32_t backgroundCount[DERMISK_MODEL_CALLS][DERMISK_MAX_TRACKED_FACES];
  int32_t prevRect[DERMISK_MAX_TRACKED_FACES][4];  // previous call, output-mask scale
  int32_t storedCalls[DERMISK_MAX_TRACKED_FACES];
  int32_t* rectHistory[DERMISK_HISTORY][DERMISK_MAX_TRACKED_FACES];  // 4 i32 each, oldest first
  int32_t rectSets;
  Dermisk_Mask* maskHistory[DERMISK_HISTORY];  // oldest first
  int32_t maskCount;
  // Bins per channel of each face's model; a face whose bins change starts its model afresh.
  int32_t modelBins[DERMISK_MAX_TRACKED_FACES];
};

void Dermisk_InitTracking(Dermisk_Context* ctx);
void Dermisk_ResetTracking(Dermisk_Context* ctx);

// 1 when the face plane's 255 pixels look like a face's skin around the region, else 0 (1 for null).
int32_t Dermisk_CheckFaceMask(const Dermisk_Plane* facePlane, const Dermisk_FaceRegion* region);

// Adds this call's histograms of the face plane (255 skin, 0 background) to face f's model. 0, -5, -4,
// -1 (nothing is stored then).
int32_t Dermisk_AccumulateColourModel(Dermisk_Context* ctx, const Dermisk_Image* work,
                                      const Dermisk_Plane* facePlane, int32_t face);
// The model handed to the mask builder: bins, pixel sums and the two histogram sums of face f.
Dermisk_ColourModel Dermisk_FaceColourModel(const Dermisk_Context* ctx, int32_t face);

// Fills the target plane from the thresholded previous mask over crop (left, top, right, bottom),
// moved by (dx, dy). 0 or -4.
int32_t Dermisk_WarpPrevMask(const Dermisk_Mask* prev, const int32_t* crop, Dermisk_Plane* target, int32_t dx,
                             int32_t dy);

// count + 1 weights (the last, 2, for the current call), from the memory manager; null without memory.
int32_t* Dermisk_HistoryWeights(const Dermisk_Context* ctx, const int32_t* faceRect, int32_t maskWidth);
void Dermisk_BlendWithHistory(Dermisk_Context* ctx, Dermisk_Mask* mask, const int32_t* faceRect);
void Dermisk_AccumulateMask(int32_t* acc, int32_t width, int32_t height, const Dermisk_Mask* stored,
                            const int32_t* box, int32_t weight);
void Dermisk_NormaliseMask(const int32_t* acc, Dermisk_Mask* mask, int32_t total);

void Dermisk_PushFaceRect(Dermisk_Context* ctx, const int32_t* faceRect, int32_t face, float scale,
                          int32_t firstFace);
void Dermisk_PushMask(Dermisk_Context* ctx, const Dermisk_Mask* mask);
