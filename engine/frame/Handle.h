// The engine handle and the frame's internal helpers (log, clock) shared by the exported calls.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/outline/KeySheet.h"

struct KFS_SkinContext;
struct KFM_Engine;

enum {
  KVX_TEMPLATE_NAME_BYTES = 64,
  KVX_TEMPLATE_MODEL_SLOTS = 14,
  KVX_LOG_BUFFER_BYTES = 1024,
};

// The key sheet of one face as the outline fitting takes it: the face box in the sheet, the rotation
// and crop records that tie the sheet to its source, and the sheet image (pixels owned by the handle
// between KVX_KeySheetToServer and KVX_OutlineByKeySheet).
struct KVX_KeySheet {
  Lineth_FaceBox faceBox;
  Lineth_RotationRecord rotation;
  Lineth_CropRecord crop;
  Lineth_SheetImage image;
};

enum : int32_t {
  KVX_DEROTATION_SIDE = 800,  // the de-rotation image of rolls off the quarter turns
  KVX_DEROTATION_PITCH = 2 * KVX_DEROTATION_SIDE,
  KVX_DEROTATION_BYTES = KVX_DEROTATION_PITCH * KVX_DEROTATION_SIDE,
};

// One record per handle, zero-filled at creation; every allocation comes from mgr.
struct KVX_Handle {
  MemMgr* mgr;

  // Faces of the current image (the image record is the caller's; the pixels are not copied).
  int32_t faceCount;
  KVX_Rect faceRect[KVX_MAX_FACES];
  int32_t faceRoll[KVX_MAX_FACES];      // degrees
  int32_t faceRollCode[KVX_MAX_FACES];  // 1-12, 0 = unsupported roll
  // The last detection's faces as the detector gave them, with its final score of each (the fit
  // check reads a face's score only while its box is still the detected one).
  int32_t detectedCount;
  KVX_Rect detectedRect[KVX_MAX_FACES];
  int32_t detectedScore[KVX_MAX_FACES];
  // 1 where the detector's pooling of windows that nearly pass made the face (QuorvelFace::pooled).
  int32_t detectedPooled[KVX_MAX_FACES];
  // The outline stages' mean window scores (stages 1 to 4) of each face's last fit since the last
  // detection, and whether there was one.
  double fitStageScore[KVX_MAX_FACES][4];
  // The same per outline point (0 where the stage searched no such point).
  float fitPointScore[KVX_MAX_FACES][4][KVX_OUTLINE_POINTS];
  uint8_t fitScored[KVX_MAX_FACES];
  KVX_Image image;

  KVX_ModelData model;

  // Key-sheet state of the outline calls (written by KVX_KeySheetToServer, consumed and freed by
  // KVX_OutlineByKeySheet): the map from the sheet's source back to the input image
  // (x = a x' + b y' + c, y = d x' + e y' + f), the 800 x 800 de-rotation image and its pixels, the
  // key sheet, and the face it was made for.
  float sheetInverse[6];
  KVX_Image derotation;
  uint8_t* derotationPixels;
  KVX_KeySheet keySheet;
  int32_t sheetFace;

  // Outline blocks and the per-face outline-missing flags.
  KVX_OutlinePoints outline[KVX_MAX_FACES];
  uint8_t outlineMissing[KVX_MAX_FACES];

  // The merged skin mask handed out by the mask getter, and its pixels.
  KVX_Mask skinMask;
  uint8_t* skinMaskBuffer;

  // Flags of the last face installation and the skin-library set-up flags derived from them.
  uint32_t resetFlags;
  uint32_t skinFlags;

  KVX_ParamTable params;

  // Key points and irises owned by the engine: 32 sets (each owning one points buffer) and 32 irises.
  KVX_FaceInfo faceInfo;
  KVX_KeyPointSet* keyPoints;
  KVX_IrisInfo* iris;
  // Per face slot: 1 when the last iris search found the irises (or the caller gave them).
  uint8_t irisFound[KVX_MAX_FACES];

  char templateName[KVX_TEMPLATE_NAME_BYTES];
  KVX_Version configVersion;  // KVX_GetConfigVersion's record: its version text is templateName
  KVX_EffectModel templateModel[KVX_TEMPLATE_MODEL_SLOTS];

  // Sub-library contexts per face slot; null until first needed.
  KFS_SkinContext* skin[KVX_MAX_FACES];
  KFM_Engine* makeup[KVX_MAX_FACES];
};

// Formats like printf and hands the line to the print callback; nothing without a callback.
void KVX_PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a print callback is set (a message costly to format can be left unformatted without one).
bool KVX_LogOn();
// The timer callback's value in milliseconds, or 0 without a timer.
int32_t KVX_TimeNow();
// "\n=============<name>============\n"
void KVX_LogBanner(const char* name);
// "Error: <name>=<code>!!!\n" for a failed sub-library call.
void KVX_LogError(const char* name, int32_t code);

// Fills the handle's own configuration version record.
void KVX_InitConfigVersion(KVX_Handle* handle);

// Degrees of a detector roll code 1-12; -1 for any other code.
int32_t KVX_RollCodeToDegrees(int32_t code);

// Rows and row bytes of each plane of an image in one of the engine's formats.
struct KVX_PlaneShape {
  int32_t planes;
  int64_t rowBytes[3];
  int32_t rows[3];
};
// The shape of the image's format; false for a format the engine does not know.
bool KVX_ImageShape(const KVX_Image& image, KVX_PlaneShape* shape);
// Checks an image record handed in by a caller: 0 when its width and height are positive and every
// plane its format reads is present with a pitch of at least one row (and all rows within 2 GB);
// KVX_ERR_BAD_ARGUMENT for a null or empty image, a missing plane or a short or negative pitch;
// KVX_ERR_PIXEL_FORMAT for a format the engine does not know.
int32_t KVX_CheckImage(const KVX_Image* image);

// Frees the key sheet's and the de-rotation image's pixels.
void KVX_FreeKeySheet(KVX_Handle* handle);

// Frees one template model slot's planes, blob and points and clears the slot.
void KVX_FreeEffectModel(MemMgr* mgr, KVX_EffectModel* model);
