// The engine's parameter table: the defaults a face installation starts from, the copy between
// tables, the per-face support marks, and the merge of a caller's table into the engine's.
//
// The merge enforces the per-face rules: an item marked invalid (3) or unsupported (4) for a face
// cannot be enabled, and shared values change only when the item is enabled on both sides.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"

enum : int32_t {
  KVX_STATUS_ARRAYS = 27,  // the 25 items and the companions eEyeLowerLiner and eEyeLowerLash
  KVX_MAX_LAYERS = 4,
  KVX_MAX_LEVEL =
      100,  // every level, area, thickness and darkening runs 0-100      // entries of the eye-shadow and blush level and colour lists
};

// Default values installed by KVX_InitDefaultParams. Every colour of the table is a colour word
// 0x00BBGGRR (red in the low byte), the form the skin and makeup setters take; the pipeline hands
// the colours over unchanged. The foundation is the warm skin tone red 234, green 197, blue 153 and
// the brow a mid brown red 74, green 52, blue 25: in the table's order 0x99C5EA and 0x19344A (read
// red-high they would paint the skin pale blue and the brows navy).
enum : int32_t {
  KVX_DEFAULT_LEVEL = 50,
  KVX_DEFAULT_SKIN_BRIGHT_LEVEL = 30,
  KVX_DEFAULT_SLENDER_LEVEL = 30,
  KVX_DEFAULT_SHINE_AREA = 45,
  KVX_DEFAULT_BROW_THICKNESS = 60,
  KVX_DEFAULT_BROW_DARKEN = 20,
  KVX_DEFAULT_FOUNDATION_COLOR = 0x99C5EA,
  KVX_DEFAULT_BROW_COLOR = 0x19344A,
  KVX_DEFAULT_EYE_COLOR = 0x808080,
  KVX_DEFAULT_EYE_LINER_COLOR = 0x1E2229,
  KVX_DEFAULT_EYE_SHADOW_COLOR = 0x45423E,
  KVX_DEFAULT_EYE_LASH_COLOR = 0x30394A,
  KVX_DEFAULT_BLUSH_COLOR = 0x5D3BFE,
  KVX_DEFAULT_LIPSTICK_COLOR = 0x6278DF,
};

// A status array of the table: 32 bytes, one per face slot.
using KVX_StatusField = uint8_t (KVX_ParamTable::*)[KVX_MAX_FACES];

// One status array of the table: the item number and log name the merge prints, and where it lies.
struct KVX_StatusArrayInfo {
  int32_t item;      // KVX_EffectItem; the companions repeat 15 and 17
  const char* name;  // eDeblemish ... eSlenderFace, eEyeLowerLiner, eEyeLowerLash
  KVX_StatusField status;
};

// The 27 status arrays in table order.
extern const KVX_StatusArrayInfo kStatusArrays[KVX_STATUS_ARRAYS];

// Every status 4 (unsupported) except eEyeLowerLiner, eEyeLowerLash and eLipTattoos (0), every
// value its default, no models.
void KVX_InitDefaultParams(KVX_ParamTable* table);

// Copies every field, the eSkinColor status, level and model included.
void KVX_CopyParamTable(KVX_ParamTable* to, const KVX_ParamTable* from);

// Status 2 (disabled) for the face in every status array except eSkinColor's. Faces outside 0-31
// are ignored.
void KVX_SetFaceDisabled(KVX_ParamTable* table, int32_t face);

// The support marks of a face by its outline: a 4-point outline makes the items that need eyes,
// brows, lips or nose in detail unsupported (4), a 16-point outline those that need the full
// contour, brows or lip shape, a 95-point outline nothing, any other count every item but the skin
// items that need only the face rectangle (eRemoveShine, eSkinSoften, eSkinBright, eFoundation,
// eSkinMend, eSkinColor). A face whose outline is missing then gets 3 (invalid) for those same
// outline-bound items. Faces outside 0-31 are ignored.
void KVX_ApplyFaceSupport(KVX_ParamTable* table, int32_t face, int32_t outlineCount, bool outlineMissing);

// Merges `incoming` into `engine` for the faces first .. first + count - 1 and logs every decision
// and then the final values. Only the faces of the range inside 0-31 are merged (and logged). Eye-shadow and blush lists take at
// most four entries; a colour count outside 1-4 is refused (the engine's count stays). 0; -2 for a
// null table.
int32_t KVX_ParamUpdate(KVX_ParamTable* engine, const KVX_ParamTable* incoming, int32_t first, int32_t count);
