// A cascade of regression trees placed by the fitted outline: from a mean shape set in a square
// around the outline (its centre, its rms radius times a scale), each level reads the key sheet's
// gray at points fixed relative to the shape so far and adds the leaves its trees reach. It reads the
// gray sheet only; the outline it gives replaces the fitted one. It follows the refinement rounds.
//
// Format (ours), little-endian, a section of the outline model file after the rounds and the lid
// round (tools/outline/outlinemodel --trees):
//
//   "LTC1"                            magic
//   uint32 points                     95
//   uint32 levels, trees, depth       trees a level, each of depth `depth` (2^depth leaves)
//   uint32 features                   feature points a level
//   uint32 directions                 K: the leaves are combinations of K shape directions
//   float  scale                      the square's side over the outline's rms radius
//   float  start[2 * points]          the mean shape in the unit square (x0 y0 x1 y1 ...)
//   float  direction[K][2 * points]
//   per level:
//     uint16 anchor[features]         the shape point each feature point hangs on
//     float  delta[features][2]       its offset from that point, in the mean shape's frame
//     per tree:
//       uint16 split[2^depth - 1][2]  the two feature points whose gray difference a node reads
//       float  threshold[2^depth - 1] the node goes to its first child when the difference is above
//       float  unit                   a leaf's coefficient k is unit * leaf[k]
//       int8   leaf[2^depth][K]
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/outline/KeySheet.h"
#include "engine/outline/PointFeatures.h"

struct Lineth_TreeCascade {
  uint32_t points, levels, trees, depth, features, directions;
  float scale;
  const uint8_t* start;      // the mean shape
  const uint8_t* direction;  // the leaves' directions
  const uint8_t* first;      // the first level
  size_t levelBytes;         // bytes a level
  size_t treeBytes;          // bytes a tree
};

// Bytes of a cascade of that shape.
size_t Lineth_TreeCascadeBytes(uint32_t points, uint32_t levels, uint32_t trees, uint32_t depth,
                               uint32_t features, uint32_t directions);
// The cascade at the start of `bytes`; false when the header, an index or the size does not fit.
bool Lineth_ParseTreeCascade(const uint8_t* bytes, size_t size, Lineth_TreeCascade* out);
// The cascade section of an outline model file of `size` bytes (after its rounds and lid round).
bool Lineth_FindTreeCascade(const uint8_t* modelBytes, size_t size, Lineth_TreeCascade* out);

// The cascade on the outline (sheet's source, in fractions of a pixel, in place); false leaves it as it
// was (a degenerate outline, a result that is not finite).
bool Lineth_RunTreeCascade(const Lineth_TreeCascade* cascade, const Lineth_GrayImage* gray,
                           const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                           float points[95][2]);

// How the cascade is placed: `exact` runs it in the square as computed, reading the gray between
// pixels (else the square is rounded to whole pixels and each point reads its nearest pixel, as in
// training); `passes` (1 to 4) places each pass by the outline of the pass before. Unless set: exact,
// three passes ((false, 1) gives the single rounded pass). One setting for the process.
void Lineth_SetTreeCascadePlacing(bool exact, int32_t passes);
// The placing in force (as last set, else the default).
void Lineth_TreeCascadePlacing(bool* exact, int32_t* passes);

// Whether the chain runs the model file's cascade after the rounds (on unless set). One setting for
// the process, read at every fit.
void Lineth_SetTreeCascadeOn(bool on);
bool Lineth_TreeCascadeOn();
// A cascade of the caller's in place of the model file's (null: the model file's); the bytes must stay
// while it is set. For measuring cascades not yet built in. False when the bytes are not a cascade.
bool Lineth_SetTreeCascadeOverride(const uint8_t* bytes, size_t size);
// The cascade a fit with this model file runs: the override, else the model file's; null when off or
// none.
const Lineth_TreeCascade* Lineth_ChainTreeCascade(const uint8_t* modelBytes, size_t size,
                                                  Lineth_TreeCascade* own);

// A point of the sheet's source on the turned sheet, and back.
void Lineth_SourceToSheetPoint(float sx, float sy, const Lineth_RotationRecord* rotation,
                               const Lineth_CropRecord* crop, float* x, float* y);
void Lineth_SheetToSourcePoint(float x, float y, const Lineth_RotationRecord* rotation,
                               const Lineth_CropRecord* crop, float* sx, float* sy);
