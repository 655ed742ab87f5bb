#pragma once
// The row stage: computes one effect object's output over one rectangle, first through the kernel
// dispatcher and, when it has no kernel for the id and format, pixel by pixel through EffectPixelPath
// with the format-independent fetch and store below.

#include <cstdint>

#include "imagefx/EffectObject.h"

// Dispatcher first; on any non-zero answer the per-pixel path, whose status is returned.
int32_t ImageEffectProcessRect(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);

// Every pixel of the rectangle through the effect's per-pixel operation: 0, or 3 (before anything is
// stored) when the id has none.
int32_t EffectPixelPath(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);

// The pixel at (x, y) of a plane set as up to four values (red, green, blue, fourth byte for packed
// RGB; plane samples otherwise). The column is clamped to the image; rows come from the arrays.
// Semi-planar chroma is read at the pair of the pixel (x & ~1).
void EffectFetchPixel(const ImageEffectObject* object, const ImageEffectRows* planes, int32_t y, int32_t x,
                      int32_t values[4], uint32_t planeCount);
// The values (each 0..255) back into the pixel at (x, y).
void EffectStorePixel(const ImageEffectObject* object, const ImageEffectRows* planes, int32_t y, int32_t x,
                      const int32_t values[4]);

// The rotation sampler of every format but the semi-planar classes.
void RotateSamplePixel(const ImageEffectObject* object, const ImageEffectRows* source, int32_t y, int32_t x,
                       int32_t out[4]);
