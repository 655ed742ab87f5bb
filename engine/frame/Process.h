// The processing pipeline behind KVX_Process: the copy of the source into the destination and the 25
// steps per face.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"

enum : int32_t {
  KVX_PIPELINE_STEPS = 25,
  KVX_PROGRESS_START = 4,
  KVX_PROGRESS_STEP = 4,
  KVX_PROGRESS_END = 100,
  KVX_WHOLE_IMAGE_SKIN = 0x1000,  // reset flag: one skin context serves all faces
  KVX_SOFTEN_MODE_FLAGS = 0x300,  // reset flags that switch the soften mode to 0
  KVX_SOFTEN_MODE_DEFAULT = 0x103,
  KVX_SLENDER_SCALE_NUM = 18,  // the slender-face level goes to the warp as level * 18 / 30
  KVX_SLENDER_SCALE_DEN = 30,
};

// Copies the pixels of source into destination (same format and size), each image read and written
// with its own pitches; 4:2:0 chroma planes have (height + 1) / 2 rows. 0; -101 for a format the engine
// does not know; -2 for a missing plane or a pitch shorter than a row.
int32_t KVX_CopyImagePlanes(const KVX_Image* source, KVX_Image* destination);

// Position of text in the first length bytes of a (not necessarily terminated) name, or -1.
int32_t KVX_FindText(const char* name, int32_t length, const char* text);
