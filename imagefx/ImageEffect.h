#pragma once
// The image effect engine's public calls: an effect list is turned into an ImageEffect (a short chain
// of effect objects with their tables and margins) for one image size and pixel format, applied to
// the whole image or to consecutive horizontal bands of it, and destroyed. A plain library of
// functions and records: int status codes, no global state, every block from the codec framework's
// memory calls with no pool.

#include <cstdint>

// Status codes of every engine call (the codec framework's numbers).
constexpr int32_t ImageEffectOk = 0;
constexpr int32_t ImageEffectBadArgument = 2;
constexpr int32_t ImageEffectUnsupported = 3;
constexpr int32_t ImageEffectNoMemory = 4;

// The first three fields of a CodecImage: what create is told of the target and the source.
struct ImageEffectGeometry {
  uint32_t format;  // CodecPixelFormat code
  int32_t width;
  int32_t height;
};

// One effect of a list: id (0x1100..0x7B00 in steps of 0x100), the caller's parameter block and its
// size in bytes. Create copies what it needs; the block may go away afterwards.
struct ImageEffectDesc {
  uint32_t id;
  const void* params;
  int32_t paramBytes;
};

struct ImageEffectDescList {
  const ImageEffectDesc* items;
  uint32_t count;
  uint32_t reserved;  // callers pass 0; not interpreted
};

// Plane pointers and row pitches of one image for apply. Each pointer addresses the pixel at the
// top-left corner of the rectangle given to the same call (the image origin without a rectangle).
struct ImageEffectPlanes {
  uint8_t* plane[3];
  int32_t pitch[3];
};

// Left, top, right, bottom in image coordinates; right and bottom exclusive.
struct ImageEffectRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct ImageEffect;

// Builds the effect chain for a target (written) and a source (read) of equal size and format.
// `out` receives the handle on success and is left untouched on failure. 2 for missing records,
// differing sizes or formats, an empty list, a pixel format the engine cannot read or a parameter
// block of the wrong size; 3 for an unknown id, an id without an implementation for the format or a
// chain of several stages on a format other than packed RGB; 4 out of memory.
int32_t ImageEffectCreate(const ImageEffectGeometry* target, const ImageEffectGeometry* source,
                          const ImageEffectDescList* list, ImageEffect** out);

// Runs the chain over the whole image (rect null) or over one band. With a rectangle, the call reads
// the band's source rows and writes the rows it can produce so far into the target, starting at the
// target pointer, and overwrites `rect` with the rectangle produced (effects with a neighbourhood lag
// their input by their bottom margin; consecutive bands of equal left and right form one pass, and the
// band that reaches the image bottom drains the rest). 2 for a null handle or plane record or an empty
// or inverted rectangle; 4 when the line buffers cannot be had; else the last kernel's status.
int32_t ImageEffectApply(ImageEffect* effect, const ImageEffectPlanes* target,
                         const ImageEffectPlanes* source, ImageEffectRect* rect);

// Frees everything; a null handle is ignored. Always returns null.
ImageEffect* ImageEffectDestroy(ImageEffect* effect);
