// The style-template reader: a template blob (the application's .cng files) switches effects on or
// off and sets their levels, colours and models. KVX_LoadParamFromConfig (KarvexFace.h) reads it into
// a fresh parameter table and keeps the models in the handle's 14 template model slots.
//
// Template format, for writers
// ----------------------------
// A sequence of records up to the end of the blob; every word is 4 bytes, little-endian. A record is
// a uint32 type and the payload of that type:
//   1-28  parameter record (below)
//   29    style name: uint32 n (only the low byte counts: 0-255), then n bytes of text, no padding
//         (names of 64 bytes or more are cut to 63)
//   other no payload; the reader goes on with the next word
// Parameter record payload:
//   uint32 status    1 = enabled for every face, 2 = disabled, anything else = undefined
//   int32  level
//   model part       types with a model slot (see KVX_StyleRecordType):
//                      int32 p, then p (x, y) int32 pairs (anchor points of the model)
//                      uint32 kind:
//                        0 no model
//                        1 raw planes: uint32 code; code 0 ends here; else int32 width, int32 height,
//                          then for codes 17-20 (code - 16 planes of 8 bits per pixel) per plane
//                          int32 pitch and pitch x height bytes, for code 51 (one plane of 3 bytes per
//                          pixel) int32 pitch and pitch x height bytes padded with zeros to a multiple
//                          of 4, for other codes nothing more (no model). Write the 8-bit planes with pitch x height a multiple of 4: the
//                          reader steps over the size rounded DOWN to a multiple of 4. Pitches must be
//                          at least width (8-bit) or 3 x width (code 51).
//                        2 image files: int32 f (0-4), then f times {int32 n; n bytes of an image file
//                          padded with zeros to a multiple of 4}. A file may be scrambled: "Vel" then
//                          the original bytes scrambled as StyleScramble.h says. The caller's decoder
//                          turns them into planes: 8-bit files become grey planes in file order (code
//                          17 + planes - 1), one 24-bit file the code-51 plane; all files of a model
//                          have the size of the first. Kind 2 needs a decoder: the slots of types 8 and
//                          23 have none and refuse it.
//                        3 raw blob: int32 n, then n bytes padded with zeros to a multiple of 4
//                        other: no model
//                    types without a slot: two words (write 0, 0)
//   colours          types that take colours: int32 k (0-4), then k int32 colours 0x00BBGGRR;
//                    types without colours: one word (write 0)
//   name tag         optional, types with a model slot only: uint32 4, int32 n (3 or more), n bytes of
//                    text padded with zeros to a multiple of 4; names of 32 bytes or more are cut to 31.
//                    A word 4 after a record without a slot, or a 4 followed by a length below 3, opens
//                    the next record (type 4, eTeethWhite, whose status word is 0, 1 or 2).
// A record that runs past the end of the blob, a negative or impossible size, more than 4 colours or
// files, or a kind-2 model without a decoder makes the whole template fail with -1508.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"

// Record types.
enum KVX_StyleRecordType : int32_t {
  KVX_STYLE_DEBLEMISH = 1,
  KVX_STYLE_DEPOUCH = 2,
  KVX_STYLE_EYE_BRIGHT = 3,
  KVX_STYLE_TEETH_WHITE = 4,
  KVX_STYLE_REMOVE_SHINE = 5,
  KVX_STYLE_SKIN_BRIGHT = 6,
  KVX_STYLE_FOUNDATION = 7,  // colour
  KVX_STYLE_SKIN_COLOR = 8,  // slot 0, no decoder, never linked
  KVX_STYLE_SKIN_SOFTEN = 9,
  KVX_STYLE_EYE_BROW = 10,  // colour, slot 1
  KVX_STYLE_BROW_THICKNESS = 11,
  KVX_STYLE_EYE_COLOR = 12,        // colour, slot 2
  KVX_STYLE_CONTACT_LEN = 13,      // slot 3
  KVX_STYLE_CATCH_LIGHT = 14,      // slot 4
  KVX_STYLE_EYE_LINER = 15,        // colour, slot 5 (upper line)
  KVX_STYLE_EYE_LOWER_LINER = 16,  // slot 6
  KVX_STYLE_EYE_LASH = 17,         // colour, slot 7 (upper lash)
  KVX_STYLE_EYE_LOWER_LASH = 18,   // slot 8
  KVX_STYLE_EYE_SHADOW = 19,       // colours, slot 9
  KVX_STYLE_BLUSH = 20,            // colours, slot 12
  KVX_STYLE_LIPSTICK = 21,         // colour
  KVX_STYLE_LIP_GLOSS = 22,
  KVX_STYLE_LIP_TATTOOS = 23,  // slot 13, no decoder
  KVX_STYLE_NOSE_HIGHLIGHT = 24,
  KVX_STYLE_EYE_ENLARGMENT = 25,
  KVX_STYLE_SMILE_DEFINE = 26,
  KVX_STYLE_CHEEK_LIFT = 27,
  KVX_STYLE_SLENDER_FACE = 28,
  KVX_STYLE_NAME = 29,
  KVX_STYLE_NAME_TAG = 4,  // opens the optional name tag of a record with a model slot
};

// Model kinds of the model part.
enum KVX_StyleModelKind : uint32_t {
  KVX_STYLE_MODEL_NONE = 0,
  KVX_STYLE_MODEL_PLANES = 1,
  KVX_STYLE_MODEL_FILES = 2,
  KVX_STYLE_MODEL_BLOB = 3,
};

// Plane codes of KVX_EffectModel.
enum : int32_t {
  KVX_MODEL_GREY_PLANES_1 = 17,
  KVX_MODEL_GREY_PLANES_4 = 20,
  KVX_MODEL_COLOUR_PLANE = 51,
};

enum : int32_t {
  KVX_STYLE_MAX_COLOURS = 4,
  KVX_STYLE_MAX_FILES = 4,
  KVX_STYLE_MIN_TAG_LENGTH = 3,
  KVX_STYLE_STATUS_ENABLED = 1,
  KVX_STYLE_STATUS_DISABLED = 2,
};

// What one parameter record carries besides its status.
struct KVX_StyleLevel {
  int32_t value;
  bool present;
};
struct KVX_StyleColours {
  int32_t colour[KVX_STYLE_MAX_COLOURS];
  int32_t count;
};

// Parses the payload of one parameter record (the bytes after its type word; available of them may
// be read). status (32 bytes), level, slot and colours may be null: a null slot skips the two words
// of the model part, null colours skip the one word of the colour count. Returns the bytes read, or
// -1508 for a malformed record and -201 when the manager ran out of memory (the slot then keeps its
// earlier model).
int64_t KVX_ParseStyleRecord(MemMgr* mgr, uint8_t* status, KVX_StyleLevel* level, KVX_EffectModel* slot,
                             KVX_StyleColours* colours, const uint8_t* payload, int64_t available,
                             KVX_DecodeCallback decode);

// Decodes one embedded image file (unscrambling a "Vel" file first) into plane `plane` of the model.
// The decoder's buffer must hold rows of Align4(width) bytes (8 bits) or Align4(3 x width) (24 bits).
// Returns the decoder's result, -201 when the copy cannot be made, -1508 when the decoded image does
// not fit the model (other size than the model's first plane, or a depth that cannot join its planes).
int32_t KVX_CreateImgFromFile(MemMgr* mgr, KVX_EffectModel* model, int32_t plane, const uint8_t* file,
                              int32_t length, KVX_DecodeCallback decode);
