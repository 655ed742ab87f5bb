// Records shared by the warp library's steps: the handle, the per-face geometry, the radial state
// and the feature-pair control nodes.
#pragma once

#include <stdint.h>

#include "engine/warp/Warp.h"

struct JuvenaPoint {
  int32_t x;
  int32_t y;
};

struct JuvenaRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Feature points F0..F23 of a face (F18, F19, F21 and F22 are never set); the key points they come
// from are listed in WarpGeometry.cpp.
enum : int32_t { JUVENA_FEATURE_POINTS = 24, JUVENA_KEY_POINTS = 12 };

// Radial warps: profile strengths, the normalised grid and the face's points.
struct JuvenaRadialState {
  int32_t kX, kY;                         // Q15 strengths of the profile
  int32_t stepX, stepY;                   // Q15 change of the normalised coordinate per pixel
  int32_t scaleX, scaleY;                 // Q15 pixels per normalised unit
  JuvenaRect region;                      // working rectangle in the image
  JuvenaPoint points[JUVENA_KEY_POINTS];  // F0..F11
  int32_t width, height;                  // the whole image
};

// A point pair moves the content at `from` to `to`; equal points anchor their point.
struct JuvenaPointPair {
  JuvenaPoint from;
  JuvenaPoint to;
  JuvenaPointPair* next;
};

// A line pair moves the content along the source segment P'Q' to the segment PQ.
struct JuvenaLinePair {
  JuvenaPoint sourceP, sourceQ;
  JuvenaPoint p, q;
  JuvenaLinePair* next;
};

// A rectangle of the face with the pairs that steer its content (new pairs go to the front).
struct JuvenaControlNode {
  JuvenaRect rect;
  JuvenaPointPair* points;
  JuvenaLinePair* lines;
  JuvenaControlNode* next;
};

// Per-face record of the feature-pair warps and the nose highlight, rebuilt by the set-up.
struct JuvenaControl {
  JuvenaPoint feature[JUVENA_FEATURE_POINTS];
  int32_t levelFactor;       // L: level / 50 in Q15
  int32_t eyeToMouth;        // D: eye line to mouth line distance in pixels
  int32_t e;                 // E: about 0.3 x D
  JuvenaRect clip;           // the face box within the image
  JuvenaControlNode* nodes;  // in building order
  bool thirdScanValid;       // the smile runs only when the last key-point scan found no close pair
};

// Nose-highlight values the set-up stores for the apply step.
struct JuvenaFeatureState {
  int32_t level;
  int32_t noseWidth;  // F23.x - F20.x
};

struct JuvenaWarp {
  MemMgr* mgr;    // every block of the handle comes from here (null: the C heap)
  int32_t type;   // JuvenaWarpType, fixed at creation
  int32_t level;  // 0..100
  // The image of the face being processed, stored by the set-up.
  int32_t width, height;
  uint32_t format;
  // Regions the apply step works on, filled per face by the set-up.
  JuvenaRect* regions;  // room for JUVENA_MAX_REGIONS
  int32_t regionCount;
  JuvenaRadialState* radial;
  JuvenaControl* control;
  JuvenaFeatureState* feature;
};

// Bytes per pixel of a format.
inline int32_t JuvenaBytesPerPixel(uint32_t format) {
  return format == JUVENA_RGB24 || format == JUVENA_RGB24_B ? 3 : 2;
}

// Pitch of a working copy: row bytes rounded up to a multiple of 4.
inline int32_t JuvenaCopyPitch(int32_t rowBytes) {
  return (rowBytes + 3) & ~3;
}

// The per-face set-up: checks the image and outline, derives the geometry and fills the region
// list (and the control nodes for the feature-pair warps and the nose highlight).
int32_t JuvenaSetUpFace(JuvenaWarp* warp, const JuvenaImage* image, const int32_t* rect,
                        const int32_t* points, int32_t pointCount);
// A zeroed control node from the handle's manager, appended to the face's node list; null when the
// manager has no block.
JuvenaControlNode* JuvenaNewNode(JuvenaWarp* warp);
// Releases the control nodes of the last face.
void JuvenaReleaseNodes(JuvenaWarp* warp);

// Apply steps on the image in place, one region at a time.
int32_t JuvenaApplySlender(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region);
int32_t JuvenaApplyEyes(JuvenaWarp* warp, JuvenaImage* image);
int32_t JuvenaApplyFeature(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region);
int32_t JuvenaApplyNoseHighlight(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region);

// Builders of the feature-pair control nodes and of the nose highlight's node.
int32_t JuvenaBuildSmile(JuvenaWarp* warp);
int32_t JuvenaBuildNoseNarrow(JuvenaWarp* warp);
int32_t JuvenaBuildCheekLift(JuvenaWarp* warp);
int32_t JuvenaBuildNoseHighlight(JuvenaWarp* warp);
