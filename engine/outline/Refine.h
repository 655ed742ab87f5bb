// Trained refinement after the lip stage: a linear regressor from the fitted outline, carried into a
// normalised frame, and a few gray samples of the key sheet around its points, to corrections of all
// 95 points. It follows the lip stage's map back, so it works on the outline in the sheet's source;
// the key sheet is only read.
//
// The regressors are optional sections after the fixed sections of the outline model file (written
// by tools/outline/outlinemodel from data/outline/refine.bin), one a round: each round starts from the
// outline the round before left. A section's layout, little-endian:
//
//   "LRF1"                      magic
//   uint32 inputs               190 shape inputs followed by the image inputs (LINETH_REFINE_INPUTS)
//   uint32 outputs              190: x and y corrections of the 95 points
//   float  reference[190]       the frame's shape (x0 y0 x1 y1 ...), centred, unit mean radius
//   float  shift[inputs]        subtracted from each input
//   float  weight[outputs][inputs]
//   float  bias[outputs]
//
// A model file without sections leaves the outline as the lip stage made it; the rounds end at the
// first section that does not parse.
//
// The lid round may follow the rounds: one section of the same layout under the magic "LLD1", trained
// on faces whose eyes close (blinks), that moves only the eye points (39-62) so the lids follow a
// closing eye. It runs after the last round, on the outline the rounds left.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/outline/KeySheet.h"
#include "engine/outline/PointFeatures.h"

enum : int32_t {
  LINETH_REFINE_SHAPE_INPUTS = 190,
  LINETH_REFINE_SAMPLES = 3,  // per point: its gray level, the gray steps across x and y of the frame
  // Gray profiles across the corner lines of both eyes and the mouth, through their middles.
  LINETH_REFINE_PROFILE = 9,
  LINETH_REFINE_INPUTS = LINETH_REFINE_SHAPE_INPUTS + LINETH_REFINE_SAMPLES * 95 + 3 * LINETH_REFINE_PROFILE,
  LINETH_REFINE_OUTPUTS = 190,
};

struct Lineth_Refiner {
  const float* reference;  // [190]
  const float* shift;      // [LINETH_REFINE_INPUTS]
  const float* weight;     // [190][LINETH_REFINE_INPUTS]
  const float* bias;       // [190]
};

// Bytes of the section as Lineth_FindRefiner expects it.
size_t Lineth_RefinerBytes();

// Round `round` (0, 1, ...) after the fixed sections of a model file of `size` bytes; false (and
// *out untouched) when there is none or its header is not the one above. The floats are read in place: the bytes must
// stay and be 4-byte aligned at the section (the model file's own alignment is).
bool Lineth_FindRefiner(const uint8_t* modelBytes, size_t size, int32_t round, Lineth_Refiner* out);

// The frame's shape the trainer uses: the built-in mean shape, centred, scaled to a mean radius of 1.
void Lineth_RefineReference(float out[190]);

// Whether Lineth_FitOutline runs the refinement (on unless switched off; one setting for the
// process, read at every fit).
void Lineth_SetRefinement(bool on);
bool Lineth_RefinementOn();

enum : int32_t {
  LINETH_LID_FIRST = 39,  // the eye points the lid round moves: 39-62
  LINETH_LID_POINTS = 24,
};

// The lid round after the rounds of a model file; false (and *out untouched) when there is none.
bool Lineth_FindLidRefiner(const uint8_t* modelBytes, size_t size, Lineth_Refiner* out);

// Whether the lid round runs (off unless switched on: on the test split it closed no shut eye of the
// people it had not seen and it closed a few open ones, docs/outline/README.md; one setting for the
// process, read at every fit; it runs only where the rounds do, see Lineth_SetRefinement).
void Lineth_SetLidRefinement(bool on);
bool Lineth_LidRefinementOn();

// The regressor's inputs for an outline in the sheet's source: its shape in the normalised frame less
// the reference, then per point the gray samples of the sheet, then the profiles across both eyes
// (steps of an eighth of the corner distance) and the mouth (a tenth), all gray levels less the mean
// of the points' and divided by their spread. Points that map off the sheet read its nearest edge. Returns false when the outline is
// degenerate (all points on one spot).
bool Lineth_RefineInputs(const float reference[190], const Lineth_GrayImage* gray,
                         const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                         const int32_t points[95][2], float inputs[LINETH_REFINE_INPUTS]);

// Corrects the outline (sheet's source, in place); false leaves it as it was.
bool Lineth_RefineOutlineExact(const Lineth_Refiner* refiner, const Lineth_GrayImage* gray,
                               const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                               float points[95][2]);
// The same, its points rounded to whole pixels (as the stages leave them).
bool Lineth_RefineOutline(const Lineth_Refiner* refiner, const Lineth_GrayImage* gray,
                          const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                          int32_t points[95][2]);

// The rounds of a model file one after the other on the outline (sheet's source, in place, whole
// pixels), each from what the round before left, then the lid round where it is switched on; a round
// that fails ends them, the outline as the rounds before it left it.
void Lineth_RefineRounds(const uint8_t* modelBytes, size_t modelSize, const Lineth_GrayImage* gray,
                         const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                         int32_t points[95][2]);

// Points rounded to the nearest whole pixel.
void Lineth_RoundOutline(const float points[95][2], int32_t out[95][2]);

// Whether the rounds carry their points from one to the next unrounded, rounding only after the
// last round (and the lid round): true unless set. False rounds them to whole pixels after every
// round, as the rounds shipped before did (a half pixel is 0.02 of a 25-pixel eye distance, so the
// small faces gain most from it). One setting for the process, read at every fit.
void Lineth_SetRefineExact(bool on);
bool Lineth_RefineExact();
