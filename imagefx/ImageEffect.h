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

// A band together with the places of the two auxiliary images: `band` is read and overwritten as
// ImageEffectApply's rectangle; auxAX, auxAY and auxBX, auxBY are the image positions of the top-left
// pixels of auxiliary image A (a second image of the source's format) and B (a mask of one byte per
// pixel). Inside the engine every band travels in this form; ImageEffectApply gives offsets of 0.
struct ImageEffectAuxRect {
  ImageEffectRect band;
  int32_t auxAX;
  int32_t auxAY;
  int32_t auxBX;
  int32_t auxBY;
};

struct ImageEffect;

// Builds the effect chain for a target (written) and a source (read) of equal size and format.
// `out` receives the handle on success and is left untouched on failure. 2 for missing records,
// differing sizes or formats, an empty list, a pixel format the engine cannot read or a parameter
// block of the wrong size; 3 for an unknown id, an id without an implementation for the format or a
// chain of several stages on a format other than packed RGB; 4 out of memory.
int32_t ImageEffectCreate(const ImageEffectGeometry* target, const ImageEffectGeometry* source,
                          const ImageEffectDescList* list, ImageEffect** out);

// ImageEffectCreate with the sizes of the auxiliary images an effect reads (either may be null):
// auxiliary image A, of the source's format, for the blend toward a second image (0x1100); B, a mask
// of one byte per pixel whose format code is not read, for either blend (0x1100, 0x1200; a mask byte
// of 255 keeps the source pixel). A colour blend does not read an image A given to it. 2 also for an
// image A of another format, a negative side, or an auxiliary image given to an effect that reads
// none; 3 for auxiliary images with a list that makes more than one stage.
int32_t ImageEffectBuild(const ImageEffectGeometry* target, const ImageEffectGeometry* source,
                         const ImageEffectGeometry* auxA, const ImageEffectGeometry* auxB,
                         const ImageEffectDescList* list, ImageEffect** out);

// Runs the chain over the whole image (rect null) or over one band. With a rectangle, the call reads
// the band's source rows and writes the rows it can produce so far into the target, starting at the
// target pointer, and overwrites `rect` with the rectangle produced (effects with a neighbourhood lag
// their input by their bottom margin; consecutive bands of equal left and right form one pass, and the
// band that reaches the image bottom drains the rest). 2 for a null handle or plane record, an empty
// or inverted rectangle, or an effect that reads an auxiliary image (the blend toward a second image
// always does: ImageEffectApplyAux gives it one); 4 when the line buffers cannot be had; else the last
// kernel's status.
int32_t ImageEffectApply(ImageEffect* effect, const ImageEffectPlanes* target,
                         const ImageEffectPlanes* source, ImageEffectRect* rect);

// ImageEffectApply with the auxiliary images the effect was built for. Their plane records address
// each image's own top-left pixel on every call, whichever band is given (they are not moved with the
// band); `rect` (null: the whole image at offsets 0) places them in the image. The window is cut to
// the part of the band that every auxiliary image the effect reads covers; `rect->band` receives the
// rows and columns produced, which land in the target at their place relative to the band's corner.
// 2 as for ImageEffectApply, and when an auxiliary image the effect reads is not given or, on formats
// with subsampled or paired chroma, image A lies at an odd offset.
int32_t ImageEffectApplyAux(ImageEffect* effect, const ImageEffectPlanes* target,
                            const ImageEffectPlanes* source, const ImageEffectPlanes* auxA,
                            const ImageEffectPlanes* auxB, ImageEffectAuxRect* rect);

// Frees everything; a null handle is ignored. Always returns null.
ImageEffect* ImageEffectDestroy(ImageEffect* effect);
