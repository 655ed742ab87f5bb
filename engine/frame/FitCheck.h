// The check of a fitted outline before its face is retouched: a detector's false face (a collar, fur,
// a texture, a painted face) still gets an outline from the fitting, and the makeup would be painted
// on it. The check measures the fit itself: how far the fitted shape lies from the trained mean shape
// once scale, turn and shift are taken out, how much of the area inside the jaw line is of skin
// colour (the detector's skin-tone test, and a colour model of skin against what is not skin learnt
// from the training photos), and whether the eyes are darker than the face; with the detector's own
// score of the face when the caller has it, and a face found inside or beside a much larger face
// the detector is at least as sure of is taken for a part of it. A photo of flat colour (grey or one tint) has no skin
// colour to read: there the shape and the eyes decide. The thresholds were chosen on the project's
// own photos and the training and tuning photos (docs/detector-eval.md, "False faces dropped before
// the retouch" and the two sections after it).
#pragma once

#include <stdint.h>

#include "engine/KarvexFace.h"

struct KVX_FitMeasures {
  double shapeDistance;   // RMS distance from the aligned mean shape, in units of the shape's own size
  double skinShare;       // share of the sampled pixels inside the jaw line of skin colour (0..1), -1 unread
  double eyeDarkness;     // the eyes' luma below the face's, in units of the face's luma spread
  double lipRedness;      // the lips' red chroma above the face's, in chroma steps
  double skinColour;      // the learnt colour model's mean log ratio of skin to not skin inside the jaw line
  double tintSpread;      // how far the photo's colours spread off one hue, in chroma steps, -1 unread
  int32_t detectorScore;  // the detector's final score of the face, -1 unknown
  bool pass;
  const char* reason;  // why it failed (a short phrase), or "" when it passed
};

// Each threshold lies 25 % beyond the worst true face of the project's photos and the training and
// tuning photos (1,185 outlined true faces: shape up to 0.255, skin down to 0.23, eyes down to -1.69).
// Shapes farther than this from the trained mean shape are not faces.
constexpr double kKVX_MostShapeDistance = 0.32;
// Outlines with less than this share of skin-coloured pixels inside the jaw line are not faces.
constexpr double kKVX_LeastSkinShare = 0.18;
// Outlines whose eyes are brighter than the face by more than this many luma spreads are not faces.
constexpr double kKVX_LeastEyeDarkness = -2.1;
// A face the detector only just accepted (final score at most this), whose inside the learnt colour
// model puts below this log ratio of skin to not skin and whose eyes are darker than the face by less
// than this many luma spreads is not a face. Chosen on the training photos' false faces; no true face
// of the training and tuning photos (upright and turned by 20 degrees) comes within a quarter of the
// way from its median to these lines.
constexpr int32_t kKVX_WeakDetectorScore = 1;
constexpr double kKVX_LeastSkinColourOfWeakFaces = -2.0;
constexpr double kKVX_LeastEyeDarknessOfWeakFaces = 2.1;
// A photo whose colours spread less than this many chroma steps off one hue is of one tint (sepia, a
// toned print): its faces' colour says nothing of skin, and the weak-detection line does not apply.
constexpr double kKVX_LeastPhotoTintSpread = 4.6;
// A detected face whose box is this many times smaller (in side) than another detected face of the
// photo that the detector is at least as sure of, and whose centre lies within this many of the
// larger box's sides from its centre (on each axis), is a part of that face (an eye, an ear, a fold
// of the cheek) and not a face. Chosen on the training and tuning photos (upright and turned by 20
// degrees): no true face comes within a quarter of these lines (side ratio 2.2, distance 0.94; a
// crowd's face three times smaller than its neighbour lies 0.94 of that one's side off).
constexpr double kKVX_LeastSideRatioToAWholeFace = 2.75;
constexpr double kKVX_MostCentreDistanceOfAFacePart = 0.75;

// The face's luma as its fitted outline places it: a kKVX_FitPatchSide squared patch onto which the
// similarity that best maps the built-in mean shape onto the points (least squares) carries the
// face, one RMS radius of the mean shape kKVX_FitPatchRadius pixels, its centre kKVX_FitPatchCentreY
// pixels from the top (the brows about 2 pixels below the top edge, the chin about 3 above the
// bottom one), bilinear, the image's edge pixels repeated beyond it. False (the patch untouched) when
// the image's format is not read or the outline is not whole.
constexpr int32_t kKVX_FitPatchSide = 32;
constexpr double kKVX_FitPatchRadius = 10.0;
constexpr double kKVX_FitPatchCentreY = 12.5;
bool KVX_FitPatch(const KVX_Image& image, const KVX_OutlinePoints& outline, uint8_t* patch);

// The measures of the outline on the image (YUYV or its swapped form; any other format is measured by
// its shape alone). An outline without all its points fails. detectorScore is the detector's final
// score of the face, or -1 when unknown (a face the caller placed): then the weak-detection line
// does not apply.
KVX_FitMeasures KVX_MeasureFit(const KVX_Image& image, const KVX_OutlinePoints& outline,
                               int32_t detectorScore = -1);
