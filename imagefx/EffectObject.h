#pragma once
// The engine's inside: the effect object that each stage of an ImageEffect runs, the stage entry of
// the band processing, the row-pointer sets kernels read and write through, and the format classes.
// Set-ups (EffectSetups.h), the band runners (EffectBands.cpp), the row stage (EffectRowStage.h) and
// the kernels behind the dispatcher (kernels/KernelDispatch.h) all work on these records.

#include <cstdint>

#include "imagefx/ImageEffect.h"

// Format classes (formatClass of every object).
constexpr uint32_t EffectClassPackedRgb = 1;
constexpr uint32_t EffectClassPlanarYuv = 2;  // 2, 4, 8, 16 by the variant bits 12-13
constexpr uint32_t EffectClassGray8 = 32;
constexpr uint32_t EffectClassSemiPlanarCrCb = 48;
constexpr uint32_t EffectClassSemiPlanarCbCr = 49;
constexpr uint32_t EffectClassPackedYuv = 66;

// Engine codes of the semi-planar formats (create replaces the codec's codes by these).
constexpr uint32_t EffectFormatSemiPlanarCrCb = 0x70020011;
constexpr uint32_t EffectFormatSemiPlanarCbCr = 0x70030011;

constexpr bool EffectIsSemiPlanar(uint32_t formatClass) {
  return formatClass == EffectClassSemiPlanarCrCb || formatClass == EffectClassSemiPlanarCbCr;
}
// The YUV classes of the set-up dispatcher: 2, 4, 8, 16, 48, 49.
constexpr bool EffectIsYuvClass(uint32_t formatClass) {
  return formatClass == 2 || formatClass == 4 || formatClass == 8 || formatClass == 16 ||
         EffectIsSemiPlanar(formatClass);
}
// The four packed formats most kernels serve.
constexpr bool EffectIsPackedFour(uint32_t format) {
  return format == 0x16000777 || format == 0x16001777 || format == 0x37000777 || format == 0x37001777;
}

// Table block kinds.
constexpr int32_t EffectTablePrivate = 2;    // a block for the effect's own kernel
constexpr int32_t EffectTableLookup1 = 5;    // one 256-byte table for all channels
constexpr int32_t EffectTableLookup3 = 9;    // red, green, blue tables of 256 bytes
constexpr int32_t EffectTableLookupBit = 1;  // set in both lookup kinds
constexpr int32_t EffectTableThreeBit = 8;   // set in the three-table kind

struct EffectTableBlock {
  uint32_t size;
  int32_t kind;
  uint8_t* data;  // owned; null until a set-up stores it
};

// Row-pointer arrays of one image, one per plane, indexed by absolute plane row (source arrays also
// by the margin rows above and below the image).
struct ImageEffectRows {
  uint8_t** plane[3];
};

// Pitches and pointers of one image in the current apply call.
struct EffectPlaneBinding {
  int32_t pitch[3];
  uint8_t* plane[3];
};

// Plane flags of a stage: fill (1, 2, 4) or copy (8, 16, 32) target planes 0, 1, 2 after the kernel.
constexpr uint32_t EffectFillPlane0 = 1, EffectFillPlane1 = 2, EffectFillPlane2 = 4;
constexpr uint32_t EffectCopyPlane0 = 8, EffectCopyPlane1 = 16, EffectCopyPlane2 = 32;

// One stage of the band processing (one per descriptor in the first object's stage table).
struct ImageEffectStage {
  // Ring of windowRows line buffers per plane; all stages' rings lie in one block that starts at the
  // first stage's lineBuffer[0].
  uint8_t* lineBuffer[3];
  int32_t linePitch[3];
  // Margins of the set-up dispatcher: window rows A, rows above B and below C, columns left D and
  // right E.
  int32_t windowRows, rowsAbove, rowsBelow, colsLeft, colsRight;
  // Ring counters per plane: the next line buffer to use and the times the slot went back to 0 (32
  // bits, so that a pass over a tall image in a chain of one-row windows cannot wrap them).
  int32_t ringSlot[3];
  int32_t ringWraps[3];
  uint8_t** inRows[3];  // rowsAbove entries before index 0 are valid
  uint8_t** outRows[3];
  uint8_t** auxARows[3];
  uint8_t** auxBRows;
  uint32_t planeFlags;
  uint32_t fill[3];
  bool buffersReady;
  int32_t bufferWidth;
};

constexpr int32_t kEffectParamBytes = 264;

// One effect object: what a stage's set-up prepared and what its kernels read.
struct ImageEffectObject {
  // Pixel format as the engine reads it (DecodeEffectFormat).
  uint32_t format;
  uint32_t formatClass;
  int32_t sampleBytes[3];
  int32_t xFactor[3], yFactor[3];
  uint32_t planeCount;
  uint32_t bitsPerPixel;
  uint32_t channelBits[3], channelShift[3], channelMask[3];  // packed RGB: red, green, blue
  // The effect: id of the last effect set up here, its colour and blend switch.
  uint32_t effectId;
  uint32_t blendColor[3];
  bool fitToAux;
  // Image sizes from create.
  int32_t targetHeight, targetWidth, sourceHeight, sourceWidth;
  int32_t auxAHeight, auxAWidth, auxBHeight, auxBWidth;
  // Planes of the current apply call (set in the first object by the band runner).
  EffectPlaneBinding source, target, auxA;
  int32_t auxBPitch;
  uint8_t* auxBPlane;
  bool auxBPresent, auxAPresent;
  const float (*rgbToYuv)[4];
  // The set-up's block and the parameter copy (int32 words; set-ups may write adjusted values back).
  EffectTableBlock table;
  int32_t params[kEffectParamBytes / 4];
  // EffectWhiteBalance's WhiteBalanceMatrix (blue, green, red rows in 1/1024, then the three caps).
  int32_t colorMatrix[12];
  // Band state (Part of the band processing): window in every object, the rest in the first.
  ImageEffectRect window, previousWindow, progress;
  ImageEffectStage* stages;  // first object only, owned
  uint32_t stageIndex;
  uint32_t stageCount, rowBudget;  // first object only
  uint8_t** rowPointerPool;        // first object only, owned
  void* secondBlock;               // owned
  uint32_t secondBlockBytes;
  // Set-up scratch read by the per-pixel path.
  uint32_t clampHigh[3], clampLow[3];
  bool startedAtTop;
  int32_t firstOutputRow;
};

// The fixed RGB -> YCbCr matrix of every object (rows Y, Cb, Cr; columns red, green, blue, offset).
extern const float kEffectRgbToYuv[3][4];

// Reads a pixel-format code into the object's format fields; 2 for a code the engine does not read.
int32_t DecodeEffectFormat(uint32_t code, ImageEffectObject* object);

// The per-descriptor set-up of create (EffectTable.cpp): parameter check, id row, margins.
int32_t ImageEffectSetup(ImageEffectObject* object, const ImageEffectDescList* list, uint32_t* rowBudget,
                         ImageEffectStage* stage);
bool EffectAbsorbsNext(uint32_t id);
bool EffectIsAbsorbable(uint32_t id);

// Band runners (EffectBands.cpp). `auxA` and `auxB` are the auxiliary images' planes as the caller
// gave them (null when not given; B uses plane 0 only); `rect` is null or the caller's band with the
// auxiliary images' offsets (the band is overwritten with the rows produced).
struct ImageEffect {
  uint32_t slotCount;
  ImageEffectObject** slots;
};
int32_t RunSingleStage(ImageEffect* effect, const EffectPlaneBinding& target,
                       const EffectPlaneBinding& source, const EffectPlaneBinding* auxA,
                       const EffectPlaneBinding* auxB, ImageEffectAuxRect* rect);
int32_t RunStageChain(ImageEffect* effect, const EffectPlaneBinding& target, const EffectPlaneBinding& source,
                      const EffectPlaneBinding* auxA, const EffectPlaneBinding* auxB,
                      ImageEffectAuxRect* rect);
// The row-pointer pool, cut at the end of create for a source of `height` rows.
int32_t AllocRowPointerPool(ImageEffect* effect, int32_t height);
