// The face engine's exported interface: records, result codes and the KVX_ functions.
//
// Everything crosses the boundary as plain records passed by pointer; the engine itself is the opaque
// KVX_Handle made by KVX_Create. Results are int: 0 for success, a negative KVX_ErrorCode for failure.
// All engine memory comes from the MemMgr given to KVX_Create (null = the C heap).
#pragma once

#include <stdint.h>

#include "engine/MemMgr.h"

#ifdef __cplusplus
#define KVX_EXTERN_C extern "C"
#else
#define KVX_EXTERN_C
#endif

// Marks a function exported from the engine library; everything else stays hidden.
#define KVX_API KVX_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------------------
// Result codes

typedef enum KVX_ErrorCode {
  KVX_OK = 0,
  KVX_ERR_BAD_ARGUMENT = -2,      // null handle or record, face out of range, empty size or mask
  KVX_ERR_NULL_HANDLE = -4,       // KVX_LoadParamFromConfig
  KVX_ERR_PIXEL_FORMAT = -101,    // unsupported pixel format
  KVX_ERR_IMAGE_MISMATCH = -102,  // source and destination differ in width, height or format
  KVX_ERR_OUT_OF_MEMORY = -201,   // the manager is exhausted
  KVX_ERR_FACE_RANGE = -903,      // roll code outside 1-12, or a face range beyond the face count
  KVX_ERR_EMPTY_SKIN_MASK = -1003,
  KVX_ERR_NO_SHORT_OUTLINE = -1202,  // a 16- or 4-point outline was needed and not supplied
  KVX_ERR_NO_KEY_POINTS = -1203,
  KVX_ERR_TEMPLATE = -1508,    // a style template record is malformed
  KVX_ERR_SKIN_MODE = -1509,   // whole-image skin mode combined with a per-face request
  KVX_ERR_NO_OUTLINE = -1602,  // a 95-point outline was needed and not supplied
  KVX_ERR_NOT_A_FACE = -1603,  // a fitted outline that is not a face's (KVX_CheckOutlineFit)
} KVX_ErrorCode;

// ---------------------------------------------------------------------------------------------------
// Images

typedef enum KVX_PixelFormat {
  KVX_FMT_YUYV = 0x501,       // packed 4:2:2, Y0 U Y1 V per pixel pair (the working format)
  KVX_FMT_YVYU_SWAP = 0x506,  // packed 4:2:2, Y1 V Y0 U per pixel pair
  KVX_FMT_I420 = 0x601,       // planar Y, U, V; chroma half width, half height
  KVX_FMT_I422 = 0x603,       // planar Y, U, V; chroma half width, full height
  KVX_FMT_I444 = 0x604,       // planar Y, U, V; chroma full size
  KVX_FMT_NV12 = 0x801,       // Y + interleaved U V of half height
  KVX_FMT_NV21 = 0x802,       // Y + interleaved V U of half height
  KVX_FMT_NV16 = 0x803,       // Y + interleaved U V of full height
} KVX_PixelFormat;

typedef struct KVX_Image {
  uint32_t format;  // a KVX_PixelFormat
  int32_t width;
  int32_t height;
  uint8_t* plane[4];  // unused planes are null
  int32_t pitch[4];   // row pitches in bytes, matching the planes
} KVX_Image;

// ---------------------------------------------------------------------------------------------------
// Faces, outlines, key points

enum { KVX_MAX_FACES = 32, KVX_OUTLINE_POINTS = 95 };

typedef struct KVX_Point {
  int32_t x;
  int32_t y;
} KVX_Point;

// left, top, right, bottom; right and bottom exclusive everywhere in the engine's records (face
// detection turns the detector's inclusive rectangles into this form).
typedef struct KVX_Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} KVX_Rect;

typedef struct KVX_FaceRects {
  KVX_Rect rect[KVX_MAX_FACES];
  int32_t count;                // 0-32
  int32_t roll[KVX_MAX_FACES];  // degrees
} KVX_FaceRects;

// The engine's outline block of one face slot: room for 95 points followed by the count (95, 16, 4 or 0).
typedef struct KVX_OutlinePoints {
  KVX_Point point[KVX_OUTLINE_POINTS];
  int32_t count;
} KVX_OutlinePoints;

typedef struct KVX_OutlineRef {
  KVX_Point* points;
  int32_t count;
} KVX_OutlineRef;

typedef struct KVX_KeyPointGroup {
  KVX_Point* points;
  int32_t count;
} KVX_KeyPointGroup;

typedef enum KVX_KeyPointGroupIndex {
  KVX_KP_FACE_EDGE = 0,
  KVX_KP_FIRST_BROW = 1,
  KVX_KP_SECOND_BROW = 2,
  KVX_KP_FIRST_EYE = 3,
  KVX_KP_SECOND_EYE = 4,
  KVX_KP_NOSE = 5,
  KVX_KP_MOUTH = 6,
  KVX_KP_INNER_LIP = 7,
  KVX_KP_GROUPS = 8,
} KVX_KeyPointGroupIndex;

typedef struct KVX_KeyPointSet {
  KVX_KeyPointGroup group[KVX_KP_GROUPS];
} KVX_KeyPointSet;

typedef struct KVX_IrisInfo {
  int32_t firstX;
  int32_t firstY;
  int32_t secondX;
  int32_t secondY;
  int32_t firstRadius;
  int32_t secondRadius;
} KVX_IrisInfo;

typedef struct KVX_FaceInfo {
  KVX_KeyPointSet* keyPoints;  // indexed by face slot
  KVX_IrisInfo* iris;          // indexed by face slot; null = the engine detects the irises
  int32_t firstFace;
  int32_t faceCount;
} KVX_FaceInfo;

// ---------------------------------------------------------------------------------------------------
// Effects and parameters

typedef enum KVX_EffectItem {
  eDeblemish = 1,
  eEyeBright = 2,
  eDepouch = 3,
  eTeethWhite = 4,
  eRemoveShine = 5,
  eSkinSoften = 6,
  eSkinBright = 7,
  eFoundation = 8,
  eSkinMend = 9,
  eSkinColor = 10,
  eEyeBrow = 11,
  eEyeColor = 12,
  eContactLen = 13,
  eCatchLight = 14,
  eEyeLiner = 15,
  eEyeShadow = 16,
  eEyeLash = 17,
  eBlush = 18,
  eLipstick = 19,
  eLipTattoos = 20,
  eNoseHighlight = 21,
  eEyeEnlargment = 22,
  eSmileDefine = 23,
  eCheekLift = 24,
  eSlenderFace = 25,
} KVX_EffectItem;

typedef enum KVX_EffectStatus {
  KVX_STATUS_UNDEFINED = 0,  // keep the engine's current state
  KVX_STATUS_ENABLED = 1,
  KVX_STATUS_DISABLED = 2,
  KVX_STATUS_INVALID = 3,      // invalid for this face, cannot be enabled
  KVX_STATUS_UNSUPPORTED = 4,  // unsupported for this face, cannot be enabled
} KVX_EffectStatus;

// A template model kept in the engine handle.
typedef struct KVX_EffectModel {
  int32_t planeCode;  // 17-20: 1-4 grey planes; 51: one plane of 3 bytes per pixel; 0: no image
  int32_t width;
  int32_t height;
  uint8_t* plane[4];
  int32_t pitch[4];
  KVX_Point* points;
  int32_t pointCount;
  uint8_t* blob;
  int32_t blobLength;
  char name[32];  // terminated when shorter than 32
} KVX_EffectModel;

// Statuses (one byte per face slot) and the shared values of every item. Colours hold three 8-bit
// components in the byte order of the sub-library setter that receives them.
typedef struct KVX_ParamTable {
  uint8_t deblemishStatus[KVX_MAX_FACES];
  uint8_t eyeBrightStatus[KVX_MAX_FACES];
  int32_t eyeBrightLevel;
  uint8_t depouchStatus[KVX_MAX_FACES];
  uint8_t teethWhiteStatus[KVX_MAX_FACES];
  int32_t teethWhiteLevel;
  uint8_t removeShineStatus[KVX_MAX_FACES];
  int32_t removeShineLevel;
  int32_t removeShineArea;
  uint8_t skinSoftenStatus[KVX_MAX_FACES];
  int32_t skinSoftenLevel;
  uint8_t skinBrightStatus[KVX_MAX_FACES];
  int32_t skinBrightLevel;
  uint8_t foundationStatus[KVX_MAX_FACES];
  int32_t foundationColor;
  int32_t foundationLevel;
  uint8_t skinMendStatus[KVX_MAX_FACES];
  int32_t skinMendLevel;
  uint8_t skinColorStatus[KVX_MAX_FACES];
  int32_t skinColorLevel;
  KVX_EffectModel* skinColorModel;
  uint8_t eyeBrowStatus[KVX_MAX_FACES];
  int32_t eyeBrowThickness;
  int32_t eyeBrowDarken;
  int32_t eyeBrowColor;
  KVX_EffectModel* eyeBrowModel;
  uint8_t eyeColorStatus[KVX_MAX_FACES];
  int32_t eyeColorLevel;
  int32_t eyeColorColor;
  KVX_EffectModel* eyeColorModel;
  uint8_t contactLenStatus[KVX_MAX_FACES];
  int32_t contactLenLevel;
  KVX_EffectModel* contactLenModel;
  uint8_t catchLightStatus[KVX_MAX_FACES];
  int32_t catchLightLevel;
  KVX_EffectModel* catchLightModel;  // light shape
  uint8_t eyeLinerStatus[KVX_MAX_FACES];
  int32_t eyeLinerLevel;
  int32_t eyeLinerColor;
  KVX_EffectModel* eyeLinerUpperModel;
  uint8_t eyeLowerLinerStatus[KVX_MAX_FACES];
  KVX_EffectModel* eyeLinerLowerModel;
  uint8_t eyeShadowStatus[KVX_MAX_FACES];
  int32_t eyeShadowLevel[4];
  int32_t eyeShadowLevelCount;
  int32_t eyeShadowColor[4];
  int32_t eyeShadowColorCount;
  KVX_EffectModel* eyeShadowModel;
  int32_t eyeShadowSparkleLevel[4];
  int32_t reserved0;
  KVX_EffectModel* eyeShadowSparkleModel;
  int32_t eyeShadowGlitterLevel;
  void* reserved1;
  uint8_t eyeLashStatus[KVX_MAX_FACES];
  int32_t eyeLashLevel;
  int32_t eyeLashColor;
  KVX_EffectModel* eyeLashUpperModel;
  uint8_t eyeLowerLashStatus[KVX_MAX_FACES];
  KVX_EffectModel* eyeLashLowerModel;
  uint8_t blushStatus[KVX_MAX_FACES];
  int32_t blushLevel[4];
  int32_t blushLevelCount;
  int32_t blushColor[4];
  int32_t blushColorCount;
  KVX_EffectModel* blushModel;
  uint8_t lipstickStatus[KVX_MAX_FACES];
  int32_t lipstickLevel;
  int32_t lipstickGlossLevel;
  int32_t lipstickColor;
  uint8_t lipTattoosStatus[KVX_MAX_FACES];
  int32_t lipTattoosLevel;
  KVX_EffectModel* lipTattoosModel;
  uint8_t noseHighlightStatus[KVX_MAX_FACES];
  int32_t noseHighlightLevel;
  uint8_t eyeEnlargmentStatus[KVX_MAX_FACES];
  int32_t eyeEnlargmentLevel;
  uint8_t smileDefineStatus[KVX_MAX_FACES];
  int32_t smileDefineLevel;
  uint8_t cheekLiftStatus[KVX_MAX_FACES];
  int32_t cheekLiftLevel;
  uint8_t slenderFaceStatus[KVX_MAX_FACES];
  int32_t slenderFaceLevel;
} KVX_ParamTable;

// ---------------------------------------------------------------------------------------------------
// Masks, models, versions

// An 8-bit mask over the rectangle (left, top, right, bottom) of the image.
typedef struct KVX_Mask {
  uint8_t* data;  // first row
  int32_t pitch;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} KVX_Mask;

// A brow curve of the makeup library: its points (owned by the face's makeup context) and count.
typedef struct KVX_BrowCurve {
  KVX_Point* points;
  int32_t count;
} KVX_BrowCurve;

// Decodes one image file embedded in a style template into pixels allocated from the manager; 0 = done.
typedef int (*KVX_DecodeCallback)(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width,
                                  int* height, int* bitsPerPixel);

// Given to KVX_Create; the bytes must stay valid for the handle's lifetime.
typedef struct KVX_ModelData {
  const uint8_t* outlineModel;
  int32_t outlineModelSize;
  const uint8_t* makeupModel;
  int32_t makeupModelSize;
  KVX_DecodeCallback decode;  // or null
} KVX_ModelData;

typedef struct KVX_Version {
  int32_t codebase;
  int32_t major;
  int32_t minor;
  int32_t build;
  const char* version;
  const char* date;
  const char* notice;
} KVX_Version;

// Non-zero stops KVX_Process, which returns that value; reserved is 0.
typedef int (*KVX_ProgressCallback)(int percent, int reserved, void* context);
// Receives each finished log line.
typedef void (*KVX_PrintfCallback)(const char* text);
// The current time in milliseconds; only differences are used.
typedef int32_t (*KVX_TimerCallback)(void);

typedef struct KVX_Handle KVX_Handle;
typedef struct KVX_KeySheet KVX_KeySheet;

// ---------------------------------------------------------------------------------------------------
// Functions

// Makes a handle from the manager (null = the C heap). The model bytes are not copied: they must stay
// valid until KVX_Release. 0; -201 with null stored through out.
KVX_API int KVX_Create(MemMgr* manager, const KVX_ModelData* data, KVX_Handle** out);
// Frees the handle and everything it handed out; null allowed. Always 0.
KVX_API int KVX_Release(KVX_Handle* handle);

// Process-wide log and clock hooks (null allowed): no log without a print callback, the clock reads 0
// without a timer. They may be switched from any thread while handles work on others; a line being
// logged goes to the callback that was set when it was finished.
KVX_API void KVX_SetPrintf(KVX_PrintfCallback callback);
KVX_API void KVX_SetTimer(KVX_TimerCallback callback);

// Version records. The returned records are built once, shared by all handles and never written
// afterwards, so any thread may read them.
KVX_API const KVX_Version* KVX_GetIntegrateVersion(void);
// The handle's own record (valid until KVX_Release); version text: the name of the handle's last
// loaded style template (empty until one named itself).
KVX_API const KVX_Version* KVX_GetConfigVersion(KVX_Handle* handle);
KVX_API const KVX_Version* KVX_GetOutlineVersion(void);
KVX_API const KVX_Version* KVX_GetTessaryVersion(void);
KVX_API const KVX_Version* KVX_GetGlamyrVersion(void);
KVX_API const KVX_Version* KVX_GetJuvenaVersion(void);
KVX_API const KVX_Version* KVX_GetFaceMaskVersion(void);

// Detects the faces of the image (the pixels must stay valid while the handle uses them) and installs
// them in the handle; out (or null) receives the handle's faces, also after a failure. 0; -2 for a
// null handle or image; -903 for a roll the engine does not know; otherwise the detector's code.
KVX_API int KVX_FaceDetect(KVX_Handle* handle, const KVX_Image* image, int faceScale, KVX_FaceRects* out);

// Makes the key sheet of one installed face (an upright crop the outline fitting works on; rolls
// off the quarter turns are turned upright first) and returns the handle's key-sheet record; null for
// a null handle or a face outside 0 ... face count - 1. Each call must be followed by
// KVX_OutlineByKeySheet, which frees the sheet.
KVX_API KVX_KeySheet* KVX_KeySheetToServer(KVX_Handle* handle, int face);
// Fits the 95-point outline on the last key sheet into that face's outline block and maps it to the
// input image; out (or null) receives the block's points and 95. 0, also without outline model data
// (nothing fitted, out untouched); -2 for a null handle; -1602 when the fit failed (the block and out
// are left as they were).
KVX_API int KVX_OutlineByKeySheet(KVX_Handle* handle, KVX_OutlineRef* out);
// Checks a fitted 95-point outline on its image (YUYV or its swapped form; other formats by the shape
// alone) before its face is retouched, so that no makeup lands on a detector's false face (a collar,
// fur, a painted face): 0 for a face's outline; -1603 when its shape lies far from the trained
// shapes, or it holds too little skin or no dark eyes; -2 for a null image or outline. Either way the
// log prints a line naming the face (its number and box, which only name it) with the measures.
KVX_API int KVX_CheckOutlineFit(const KVX_Image* image, const KVX_OutlineRef* outline, int face,
                                const KVX_Rect* box);
// The same check of face `face` of the handle's image and faces, which also reads the detector's own
// confidence in the face: a face the detector only just accepted whose inside has no skin colour and
// whose eyes are faint is dropped too (-1603), and so is a face found inside or beside a much larger
// face the detector is at least as sure of (a part of it: an eye, an ear). A face whose box is no
// longer the detected one is checked as KVX_CheckOutlineFit checks it. -2 for a null handle or
// outline, or a face out of range.
KVX_API int KVX_CheckFaceFit(const KVX_Handle* handle, const KVX_OutlineRef* outline, int face);

// Installs the image (the pixels must stay valid), the faces (null = detected here), their outlines
// (null = kept from the last installation when the faces did not change), the key points and the
// per-face skin and makeup state, and resets the parameter table to its defaults. Flags: outline
// kind in bits 0-3 (0 = 95, 1 = 16, 2 = none, 3 = 4 points), 0x10 and 0x20 the lip key points, 0x80
// the adaptive lip mask, 0x100 and 0x200 the soften mode, 0x1000 whole-image skin mode, 0x10000 and
// 0x100000 the skin library's set-up. params out and info out (or null) receive the engine's table,
// key points and irises. 0; -2 (null handle, empty image); -201; -1602 or -1202 when a face needed
// an outline that was not supplied (the face is marked invalid, the others are installed); or the
// detection's code when the faces had to be detected and that failed (no faces installed).
KVX_API int KVX_ResetFaceInImage(KVX_Handle* handle, const KVX_Image* image, const KVX_FaceRects* faces,
                                 const KVX_OutlineRef* outlines, KVX_ParamTable* paramsOut,
                                 KVX_FaceInfo* infoOut, int flags);
// Replaces the key points (and irises, or detects them) of the faces info names and merges a new
// parameter table for all faces. 0; -2 for a null handle; -903 for a range outside the installed
// faces; -1203 for a missing or malformed key-point set (nothing changed).
KVX_API int KVX_UpdateFaceInfo(KVX_Handle* handle, const KVX_Image* image, const KVX_FaceRects* faces,
                               const KVX_FaceInfo* info, const KVX_ParamTable* incoming,
                               KVX_ParamTable* paramsOut, KVX_FaceInfo* infoOut);

// The skin mask of one face, or of all faces merged (face < 0; whole-image mode allows only that).
// The pixels belong to the skin library (one face) or to the handle (merged) and last until the next
// call that makes them again. 0; -2 (null handle or out, face not installed); -201; -1003 (empty
// mask); -1509 (a face asked for in whole-image mode).
KVX_API int KVX_GetSkinMask(KVX_Handle* handle, int face, KVX_Mask* out);
// Installs a painted skin mask (its rectangle in the image's pixels, or in the skin mask's scale):
// for one face, or cut into the region around each face's centre (face < 0). 0; -2 (null handle or
// mask, face not installed, empty or negative rectangle, pitch below the width); -201; -1509.
KVX_API int KVX_SetSkinMask(KVX_Handle* handle, int face, const KVX_Mask* mask);
// The makeup library's eye masks, lip mask and brow curves of an installed face (their pixels and
// points belong to the face's makeup context). 0, -2 or the makeup library's code.
KVX_API int KVX_GetEyeMask(KVX_Handle* handle, int face, KVX_Mask* first, KVX_Mask* second);
KVX_API int KVX_GetLipMask(KVX_Handle* handle, int face, KVX_Mask* out);
KVX_API int KVX_GetBrowCurve(KVX_Handle* handle, int face, KVX_BrowCurve* first, KVX_BrowCurve* second);
// The outline of face slot 0-31 (count and points, up to 95 (x, y) pairs) and its rectangle
// (left, top, right, bottom); each out may be null. Nothing for a null handle or another slot.
KVX_API void KVX_GetFeaturePoints(KVX_Handle* handle, int face, int32_t* points, int* count, int32_t* rect);
// The model's 32-byte name field (terminated when shorter than 32), null for a null model.
KVX_API const char* KVX_GetModelName(void* reserved, const KVX_EffectModel* model);

// Status arrays (32 bytes, one per face slot); no handle needed. Set: face < 0 sets all 32 bytes, a
// face of 32 or more changes nothing. Get: the face's byte, 0 for a face outside 0-31.
KVX_API void KVX_Set_Status(uint8_t* status, uint8_t value, int face);
KVX_API uint8_t KVX_Get_Status(const uint8_t* status, int face);

// --- Style templates and processing ---

// Reads a style template (records of engine/frame/StyleTemplate.h) into a table of its own: every
// status and value the template does not name is 0, and its models are kept in the handle's template
// slots, which the table's model fields name. length <= 0 returns 0 with out untouched. 0; -4 for a
// null handle; -2 for a null table or template; -1508 for a malformed template (out then holds
// zeros); -201 when the manager ran out of memory.
KVX_API int KVX_LoadParamFromConfig(KVX_Handle* handle, KVX_ParamTable* out, const uint8_t* bytes,
                                    int length);

// KVX_Process: the result of a run in which a sub-library call failed (the run went on with the other
// steps, the log names the call and its code): KVX_ERR_STEP_FAILED - n for the first failed step n,
// 0 the skin mask, 1-25 the steps in pipeline order (1 Deblemish, 2 Depouch, 3 EyeBright, 4 TeethWhite,
// 5 RemoveShine, 6 SkinSoften, 7 SkinBright, 8 Foundation, 9 SkinMend, 10 SkinColor, 11 EyeBrow,
// 12 IrisColor, 13 ContactLen, 14 CatchLight, 15 EyeLine, 16 EyeShadow, 17 EyeLash, 18 Blush,
// 19 Lipstick, 20 LipTattoos, 21 NoseHighlight, 22 EyeEnlargment, 23 SmileDefine, 24 CheekLift,
// 25 SlenderFace).
enum { KVX_ERR_STEP_FAILED = -2000, KVX_ERR_STEP_FAILED_LAST = -2025 };

// Retouches the installed faces of the range (face info's first face and count, or all faces without
// face info) into destination: the source is copied first when the destination has other planes
// (same width, height and format; each image keeps its own pitches), new (or null) is merged into the
// engine's table for the range, the face info's key points (or null) replace the outlines, and the
// steps enabled for each face run, the progress callback (or null) hearing after each of them.
// 0; -2 for a null handle or image, an empty image or a face range outside the installed faces;
// -102 for images that differ in size or format; -101 for an unknown format that had to be copied;
// -1509 for a face range not starting at 0 in whole-image skin mode; the callback's non-zero value;
// or a failed step (KVX_ERR_STEP_FAILED - n).
KVX_API int KVX_Process(KVX_Handle* handle, const KVX_Image* source, const KVX_ParamTable* incoming,
                        const KVX_FaceInfo* info, KVX_Image* destination, KVX_ProgressCallback progress,
                        void* context);

#ifdef __cplusplus
}  // extern "C"

// Layout on 64-bit Linux; the records cross the library boundary as they stand.
#include <cstddef>
static_assert(sizeof(void*) == 8, "the engine records are laid out for 64-bit pointers");
static_assert(sizeof(KVX_Image) == 64 && offsetof(KVX_Image, plane) == 16 &&
              offsetof(KVX_Image, pitch) == 48);
static_assert(sizeof(KVX_FaceRects) == 644 && offsetof(KVX_FaceRects, count) == 512 &&
              offsetof(KVX_FaceRects, roll) == 516);
static_assert(sizeof(KVX_OutlinePoints) == 764 && offsetof(KVX_OutlinePoints, count) == 760);
static_assert(sizeof(KVX_OutlineRef) == 16 && offsetof(KVX_OutlineRef, count) == 8);
static_assert(sizeof(KVX_KeyPointSet) == 128 && offsetof(KVX_KeyPointSet, group[KVX_KP_INNER_LIP]) == 112);
static_assert(sizeof(KVX_IrisInfo) == 24 && offsetof(KVX_IrisInfo, firstRadius) == 16);
static_assert(sizeof(KVX_FaceInfo) == 24 && offsetof(KVX_FaceInfo, firstFace) == 16 &&
              offsetof(KVX_FaceInfo, faceCount) == 20);
static_assert(sizeof(KVX_EffectModel) == 128 && offsetof(KVX_EffectModel, plane) == 16 &&
              offsetof(KVX_EffectModel, pitch) == 48 && offsetof(KVX_EffectModel, points) == 64 &&
              offsetof(KVX_EffectModel, pointCount) == 72 && offsetof(KVX_EffectModel, blob) == 80 &&
              offsetof(KVX_EffectModel, blobLength) == 88 && offsetof(KVX_EffectModel, name) == 92);
static_assert(sizeof(KVX_Mask) == 32 && offsetof(KVX_Mask, pitch) == 8 && offsetof(KVX_Mask, bottom) == 24);
static_assert(sizeof(KVX_ModelData) == 40 && offsetof(KVX_ModelData, makeupModel) == 16 &&
              offsetof(KVX_ModelData, decode) == 32);
static_assert(sizeof(KVX_Version) == 40 && offsetof(KVX_Version, version) == 16 &&
              offsetof(KVX_Version, notice) == 32);
static_assert(offsetof(KVX_ParamTable, eyeBrightLevel) == 64 &&
              offsetof(KVX_ParamTable, removeShineArea) == 172 &&
              offsetof(KVX_ParamTable, skinColorModel) == 360 &&
              offsetof(KVX_ParamTable, eyeBrowModel) == 416 &&
              offsetof(KVX_ParamTable, eyeLinerUpperModel) == 608 &&
              offsetof(KVX_ParamTable, eyeLowerLinerStatus) == 616 &&
              offsetof(KVX_ParamTable, eyeShadowStatus) == 656 &&
              offsetof(KVX_ParamTable, eyeShadowModel) == 728 &&
              offsetof(KVX_ParamTable, eyeShadowGlitterLevel) == 768 &&
              offsetof(KVX_ParamTable, eyeLashStatus) == 784 && offsetof(KVX_ParamTable, blushModel) == 944 &&
              offsetof(KVX_ParamTable, lipTattoosModel) == 1032 &&
              offsetof(KVX_ParamTable, slenderFaceLevel) == 1216 && sizeof(KVX_ParamTable) == 1224);
#endif
