// The effects a style names, shared by the style writer and the retouch program: the name a user
// writes (in a style description or on the command line), the template record type that carries it
// and where its values land in the engine's parameter table.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace style {

// Record types of a style template that are not effects.
enum : uint32_t {
  kRecordFirstEffect = 1,
  kRecordTeethWhite = 4,  // also the word that opens a record's name tag
  kRecordEyeBrowThickness = 11,
  kRecordLipGloss = 22,
  kRecordLastEffect = 28,
  kRecordStyleName = 29,
  kNameTag = 4,
};

// Model kinds of a parameter record's model part.
enum : uint32_t {
  kModelNone = 0,
  kModelPlanes = 1,  // raw image planes
  kModelFiles = 2,   // embedded image files, decoded by the caller's decoder
  kModelBlob = 3,    // raw bytes
};

// Plane codes of raw planes and decoded models.
enum : int32_t {
  kPlaneCodeGrey1 = 17,  // one 8-bit plane; 18-20 two to four
  kPlaneCodeRgb = 51,    // one plane of 3 bytes per pixel
};

// Status words of a parameter record.
enum : uint32_t {
  kStatusWordKeep = 0,
  kStatusWordOn = 1,
  kStatusWordOff = 2,
};

// Limits of the record format as the engine keeps it.
enum : int32_t {
  kMaxColours = 4,
  kMaxModelFiles = 4,
  kMinModelName = 3,   // bytes: a shorter tag could not be told from a teeth record
  kMaxModelName = 31,  // bytes, so that the 32-byte field keeps its terminator
  kMaxStyleName = 63,  // bytes, so that the handle's 64-byte buffer keeps its terminator
  kLevelDefault = -1,  // a level or colour the engine merges as "keep the engine's value"
  kMaxLevel = 100,
};

struct Effect {
  const char* name;  // as written in descriptions and after "--" on the command line
  uint32_t type;     // template record type
  const char* what;  // one line for the help texts
  bool level;        // the record's level is used
  int32_t colours;   // how many colours the item takes: 0, 1 or kMaxColours
  bool model;        // the record carries a model part (the item has a model slot)
  bool decoder;      // its embedded image files go through the caller's decoder
  bool statusKept;   // false for the two records whose status only gates their level (11, 22)
};

// Every effect of the template format, in record-type order.
const std::vector<Effect>& Effects();
// The effect of that name, or null.
const Effect* FindEffect(const std::string& name);
// The effect of that record type, or null.
const Effect* EffectOfType(uint32_t type);

// Where an effect's values live in a parameter table. Null fields do not exist for the effect.
struct TableFields {
  uint8_t* status = nullptr;  // the item's 32 status bytes (null for 11 and 22)
  int32_t* level = nullptr;   // level, darken, thickness, gloss or the first intensity
  int32_t* colours = nullptr;
  int32_t* colourCount = nullptr;  // shadow and blush only
  int32_t* levelCount = nullptr;   // shadow and blush only
  KVX_EffectModel** model = nullptr;
};
TableFields FieldsOf(KVX_ParamTable* table, uint32_t type);

// "#RRGGBB" -> the engine's colour word 0x00BBGGRR; false for anything else.
bool ParseColour(const std::string& text, int32_t* word);
// The colour word back as "#RRGGBB".
std::string ColourText(int32_t word);

}  // namespace style
