// The per-face makeup context: its inputs, face geometry, caches, effect settings and model slots;
// creation, release, the input setters, the default model file and the eye-aligned frame maps.
//
// The engine facade makes one KFM_Engine per face and drives it on its caller's thread. The context
// owns its cached masks, curves and iris data (from its memory manager); the photo's planes, the
// default model bytes and caller models are referenced, never copied.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MaskPrim.h"

enum : int32_t {
  KFM_OUTLINE_FULL = 95,
  KFM_OUTLINE_KEY = 16,
  KFM_MAX_LAYERS = 4,  // colour and level lists of eye shadow and blush
  KFM_MODEL_TYPES = 16,
};

// Lip forms.
enum KFM_LipForm : int32_t { KFM_LIP_NONE = 0, KFM_LIP_4_2 = 2, KFM_LIP_7_7 = 3 };

// Model file record types.
enum KFM_ModelType : int32_t {
  KFM_MODEL_BLUSH = 0,
  KFM_MODEL_LENS = 1,
  KFM_MODEL_IRIS = 2,
  KFM_MODEL_UPPER_LASH = 3,
  KFM_MODEL_LOWER_LASH = 4,
  KFM_MODEL_UPPER_LINE = 5,
  KFM_MODEL_LOWER_LINE = 6,
  KFM_MODEL_SHADOW = 7,
  KFM_MODEL_GLITTER = 8,
  KFM_MODEL_SPARKLE = 9,
  KFM_MODEL_LIP_TEMPLATE = 10,
  KFM_MODEL_TATTOO = 11,
  KFM_MODEL_CATCH_LIGHT = 12,
  KFM_MODEL_EYEBROW = 13,
  KFM_MODEL_EYE_MASK = 14,
  KFM_MODEL_GLOSS = 15,
};

// Image codes inside the model file and caller models.
enum : int32_t { KFM_MODEL_GREY1 = 17, KFM_MODEL_GREY4 = 20, KFM_MODEL_BGR24 = 51 };

// A model as the context holds it; the head of KVX_EffectModel has the same form.
struct KFM_ModelSlot {
  KFM_Image image;    // internal format code after translation; 0 = empty
  KVX_Point* points;  // anchor points in model pixels, or null (never written through)
  int32_t pointCount;
};
static_assert(offsetof(KFM_ModelSlot, points) == offsetof(KVX_EffectModel, points) &&
              offsetof(KFM_ModelSlot, pointCount) == offsetof(KVX_EffectModel, pointCount) &&
              offsetof(KFM_ModelSlot, image.plane) == offsetof(KVX_EffectModel, plane) &&
              offsetof(KFM_ModelSlot, image.pitch) == offsetof(KVX_EffectModel, pitch));

// One iris circle in image pixels.
struct KFM_IrisCircle {
  int32_t x, y, radius;
};

// The eye-aligned frame, all 16.16 fixed point.
struct KFM_AlignTransform {
  int32_t sine, cosine;
  int32_t toAligned;  // image-to-aligned scale s, 1..65536
  int32_t toImage;    // aligned-to-image scale t = 2^32 / s
};

struct KFM_EyeRegion {
  int32_t left, top, right, bottom;  // aligned frame
  uint32_t* samples;                 // w x h colour samples 0x00RRGGBB
  uint8_t* eyeMask;                  // the eye mask resampled into the region, or null
};

struct KFM_IrisMask {
  int32_t fitFlag;
  uint8_t* mask;
  int32_t left, top, right, bottom;  // aligned frame
};

// A {pointer, count} list of i32 values (the model file's value list).
struct KFM_ValueList {
  const int32_t* values;
  int32_t count;
};

struct KFM_Engine {
  // 1. Memory manager of every allocation of the context.
  MemMgr* mem;
  // 2. The photo's record (owned), its planes the caller's.
  KFM_Image* input;
  // 3.-5. Brows, eye corners, cheek triples (set by KFM_SetInputLineth).
  KVX_Point browA[3], browB[3];
  int32_t browsValid;
  KVX_Point eyeA[4], eyeB[4];
  int32_t eyesValid;
  KVX_Point cheekA[3], cheekB[3];
  int32_t cheekValid;
  // 6. Lip outline: the six 4+2 anchors, then the seven outer and seven inner 7+7 points.
  KVX_Point lipAnchors[6];
  KVX_Point lipPoints[14];
  // 7. Face contour.
  int32_t contourValid;
  KVX_Point contour[7];
  // 8. Lip form (KFM_LipForm).
  int32_t lipForm;
  // 9. Eye boxes.
  KVX_Rect eyeBoxA, eyeBoxB;
  // 10. Iris data: circles (pair), whether the caller gave them, the aligned frame, regions, masks.
  KFM_IrisCircle* irisCircles;
  int32_t irisFromCaller;
  KFM_AlignTransform align;
  KFM_EyeRegion* eyeRegions;
  KFM_IrisMask* irisMasks;
  // 11. Eye masks and their built markers.
  KVX_Mask eyeMaskA, eyeMaskB;
  int32_t eyeMaskBuiltA, eyeMaskBuiltB;
  // 12. Eye curves and their values.
  KFM_PointList eyeCurveA, eyeCurveB;
  int32_t eyeCurveValueA, eyeCurveValueB;
  // 13. Eye-mask template (model type 14).
  KFM_ModelSlot eyeMaskTemplate;
  // 14. Adaptive lip mask switch (0 or 128).
  int32_t adaptiveLipMask;
  // 15. Lip caches: the lip mask, two further mask slots, two curve slots, outer and inner contours.
  KVX_Mask lipMask;
  KVX_Mask lipMaskExtra[2];
  KFM_PointList lipCurveSlot[2];
  KFM_PointList lipOuter, lipInner;
  // 16. Contour curve.
  KFM_PointList contourCurve;
  // 17. Effect settings and model slots.
  int32_t shadowLevel[KFM_MAX_LAYERS];
  int32_t sparkleLevel[KFM_MAX_LAYERS];
  int32_t glitterLevel;
  int32_t shadowColor[KFM_MAX_LAYERS];
  int32_t shadowCount;
  KFM_ModelSlot shadowModel, sparkleModel, glitterModel;
  int32_t lineLevel, lineColor;
  KFM_ModelSlot upperLineModel;
  int32_t lowerLineOn;
  KFM_ModelSlot lowerLineModel;
  int32_t lashLevel, lashColor;
  KFM_ModelSlot upperLashModel;
  int32_t lowerLashOn;
  KFM_ModelSlot lowerLashModel;
  int32_t blushLevel[KFM_MAX_LAYERS];
  int32_t blushColor[KFM_MAX_LAYERS];
  int32_t blushCount;
  KFM_ModelSlot blushModel;
  int32_t irisLevel, irisColor;
  KFM_ModelSlot irisModel;
  int32_t lensLevel;
  KFM_ModelSlot lensModel;
  int32_t lensPlain;
  int32_t lightLevel;
  KFM_ModelSlot lightModel;
  KVX_Point* lightPositions;
  int32_t lipLevel, glossLevel, smoothLevel, lipColor;
  KFM_ModelSlot lipTemplate, glossModel;
  int32_t tattooLevel;
  KFM_ModelSlot tattooModel;
  int32_t browLevel, browThickness;
  KFM_PointList browCurveA, browCurveB;
  KFM_ModelSlot browModel;
  int32_t browColor;
  // 18. The 95-point outline as given, which of its points the photo shows (KFM_OutlineSeen) and
  // whether that is worked out (0 not yet, 1 done); lipsFromOutline: the lip points are the
  // outline's (not replaced by KFM_SetLipKeyPts).
  KVX_Point outline[KFM_OUTLINE_FULL];
  int32_t outlineFull;
  uint8_t seen[KFM_OUTLINE_FULL];
  int32_t seenState;
  int32_t lipsFromOutline;
  int32_t hiddenCheck;  // 1 unless switched off
  // 19. Eyes (A, B) in which the iris search found none, the lid covering it: the line and the lashes
  // leave them alone and the shadow keeps off their opening (set by KFM_SetIrisMissing; 0 until then).
  int32_t irisMissing[2];
};

// Defaults.
enum : int32_t {
  KFM_DEFAULT_LEVEL = 50,
  KFM_DEFAULT_SHADOW_COLOR = 0x45423e,
  KFM_DEFAULT_BLUSH_COLOR = 0x6d80e1,
  KFM_DEFAULT_LIP_COLOR = 0x7d6eed,
};

// Creation and release.
int32_t KFM_InitialEngine(MemMgr* mgr, KFM_Engine** out);
void KFM_ReleaseEngine(KFM_Engine* e);
const KVX_Version* KFM_GetVersion();

// Inputs. The photo's sides must lie in 1..KFM_MAX_IMAGE_SIDE (-101 otherwise); outline and key
// points within +-KFM_MAX_COORD (-1202 for the outline, -4 for the key points otherwise).
int32_t KFM_SetInputImage(KFM_Engine* e, const KFM_Image* img);
int32_t KFM_SetInputLineth(KFM_Engine* e, const KVX_Point* points, int32_t count);
// Which of the outline's points the photo shows (engine/makeup/HiddenPoints.h), worked out once from
// the input image for the outline as set; every point counts as seen without a 95-point outline,
// without an input image or with the check switched off. Never null.
const uint8_t* KFM_OutlineSeen(KFM_Engine* e);
// Switches the check for covered lips and brows on (1, the default) or off (0).
int32_t KFM_SetHiddenCheck(KFM_Engine* e, int32_t on);
// Marks the eyes in which the iris search found no iris (1) or found one (0). -2 for a null context.
int32_t KFM_SetIrisMissing(KFM_Engine* e, int32_t missingA, int32_t missingB);
int32_t KFM_SetLipKeyPts(KFM_Engine* e, const KVX_KeyPointGroup* mouth, const KVX_KeyPointGroup* inner,
                         int32_t form);

// Default model file: 0 when the whole buffer parsed, -1502 when a record is malformed (the records
// before it are kept), -2 for a null context.
int32_t KFM_SetModelData(KFM_Engine* e, const uint8_t* bytes, int32_t length);
// Reads one record from its point count on, never past available bytes. Returns the bytes read, or
// -1 when the record does not fit or holds negative or inconsistent sizes.
int64_t KFM_ParseModelRecord(const uint8_t* payload, int64_t available, KFM_ModelSlot* slot,
                             KFM_ValueList* values);
// The slot of a record type, or null for a type outside 0..15.
KFM_ModelSlot* KFM_ModelSlotOf(KFM_Engine* e, int32_t type);
// Copies a caller model's head into a slot, translating its image code.
void KFM_CopyModel(KFM_ModelSlot* slot, const KVX_EffectModel* model);

// Cache helpers.
void KFM_FreeIrisMasks(MemMgr* mgr, KFM_IrisMask* pair);
void KFM_FreeIrisMask(MemMgr* mgr, KFM_IrisMask* mask);
void KFM_FreeEyeRegions(MemMgr* mgr, KFM_EyeRegion* pair);
void KFM_FreeEyeRegion(MemMgr* mgr, KFM_EyeRegion* region);
// Drops the iris work data: regions, masks and (unless keepCallerCircles and they came from the
// caller) the circles.
void KFM_DropIrisData(KFM_Engine* e, bool keepCallerCircles);
// Drops one eye's mask (and its built marker) and curve; eye 0 = A, 1 = B.
void KFM_DropEyeMask(KFM_Engine* e, int32_t eye);
// Drops every lip cache.
void KFM_DropLipCaches(KFM_Engine* e);

// Geometry helpers.
void KFM_PointsBoundingRect(KVX_Rect* out, const KVX_Point* points, int32_t count);
int32_t KFM_PointsEqual(const KVX_Point* stored, const KVX_Point* points, int32_t count);
KVX_Point KFM_ToAligned(int32_t x, int32_t y, const KFM_AlignTransform& f);
KVX_Point KFM_ToImage(int32_t x, int32_t y, const KFM_AlignTransform& f);
KVX_Rect KFM_RectToAligned(const KVX_Rect& r, const KFM_AlignTransform& f);
KVX_Rect KFM_RectToImage(const KVX_Rect& r, const KFM_AlignTransform& f);

// Setters: levels, colours and switches are stored unchanged (-2 for a null context). The list
// setters take 1..4 entries (-1507 otherwise); the model setters copy the model's head (-2 for a
// null model).
int32_t KFM_SetEyeShadowIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetEyeShadowMultiIntensity(KFM_Engine* e, const int32_t* levels, int32_t count);
int32_t KFM_SetEyeShadowMultiColor(KFM_Engine* e, const int32_t* colours, int32_t count);
int32_t KFM_SetEyeSparkleMultiIntensity(KFM_Engine* e, const int32_t* levels, int32_t count);
int32_t KFM_SetEyeGlitterIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetEyeShadowModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetEyeSparkleModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetEyeLineIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetEyeLineColor(KFM_Engine* e, int32_t colour);
int32_t KFM_SetUpperEyeLineModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_EnableLowerEyeLine(KFM_Engine* e, int32_t on);
int32_t KFM_SetLowerEyeLineModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetEyeLashIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetEyeLashColor(KFM_Engine* e, int32_t colour);
int32_t KFM_SetUpperEyeLashModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_EnableLowerEyeLash(KFM_Engine* e, int32_t on);
int32_t KFM_SetLowerEyeLashModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetBlushIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetBlushMultiIntensity(KFM_Engine* e, const int32_t* levels, int32_t count);
int32_t KFM_SetBlushMultiColor(KFM_Engine* e, const int32_t* colours, int32_t count);
int32_t KFM_SetBlushModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetIrisIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetIrisColor(KFM_Engine* e, int32_t colour);
int32_t KFM_SetIrisModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetContactLenIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLenModel(KFM_Engine* e, const KVX_EffectModel* model, int32_t plainColour);
int32_t KFM_SetLightIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLightShape(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetLipStickIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLipGlossIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLipSmoothIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLipStickColor(KFM_Engine* e, int32_t colour);
int32_t KFM_SetLipTattoosIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetLipTattoosModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetEyebrowIntensity(KFM_Engine* e, int32_t level);
int32_t KFM_SetEyebrowThickness(KFM_Engine* e, int32_t thickness);
int32_t KFM_SetEyeBrowModel(KFM_Engine* e, const KVX_EffectModel* model);
int32_t KFM_SetEyeBrowColor(KFM_Engine* e, int32_t colour);
// A change of the switch drops the lip mask, which the switch shapes.
int32_t KFM_EnableAdaptiveLipMask(KFM_Engine* e, int32_t on);
