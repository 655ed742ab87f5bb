// Face geometry of the warps: the face box, twelve key points and the feature-point table derived
// from a 95-point outline, and the working region of the radial warps.
#pragma once

#include <stdint.h>

#include "engine/warp/WarpInternal.h"

struct JuvenaFaceGeometry {
  JuvenaRect box;                              // face box, even, within the image
  JuvenaPoint key[JUVENA_KEY_POINTS];          // K0..K11, clamped to the image
  bool scanValid[3];                           // no close pair of key points in each scan
  JuvenaPoint feature[JUVENA_FEATURE_POINTS];  // F0..F23
};

// Geometry of the outline (95 (x, y) pairs) in a width x height image. 2 when every key-point
// scan finds a close pair (a degenerate outline), else 0.
int32_t JuvenaFaceGeometryFrom(const int32_t* outline, int32_t width, int32_t height,
                               JuvenaFaceGeometry* out);

// Working rectangle of the slender face (type 1) or the eye enlargement (type 2) from the face box.
JuvenaRect JuvenaRadialRegion(const JuvenaRect& box, int32_t type, int32_t level, int32_t width,
                              int32_t height);
