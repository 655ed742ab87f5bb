// Colour-by-mask blending: one colour laid into a makeup image through an 8-bit weight mask at a level
// (0..256), in one of six modes, with a pair kernel for each of the six layouts the makeup library
// receives and a per-pixel path for the others; and the blush placement of a grey or colour template.
//
// Both operations change the image in place, allocate nothing and keep no state. A pixel whose mask
// byte is 0 keeps its luma, and a chroma sample none of whose pixels is weighted keeps its value.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/makeup/MakeupImage.h"

// Blend modes; any other value is the plain blend, whose bits 1, 2 and 4 modify it.
enum KFM_BlendMode : int32_t {
  KFM_BLEND_PLAIN = 0,
  KFM_BLEND_MULTIPLY = 16,
  KFM_BLEND_SCREEN = 32,
  KFM_BLEND_SOFT = 48,
  KFM_BLEND_ADD = 64,
  KFM_BLEND_DODGE = 80,
};
enum : int32_t {
  KFM_PLAIN_ADAPT_LEVEL = 1,  // level scaled by the distance of the colour's luma from the mean luma
  KFM_PLAIN_BY_LUMA = 2,      // each weight scaled by the pixel's own luma
  KFM_PLAIN_SHIFT_LUMA = 4,   // luma shifted by colour luma - mean luma instead of moved toward it
};
constexpr int32_t KFM_FULL_LEVEL = 256;
constexpr uint32_t KFM_WHITE = 0xFFFFFFu;

// Colour word: red in bits 0-7, green in 8-15, blue in 16-23.
void KFM_BlendColorByMask(KFM_Image* image, const KVX_Mask* mask, uint32_t colour, int32_t level,
                          int32_t mode);
// Template of format 0x10100011 (used as the mask) or 0x00700013 (its colours multiplied in, mode 16
// only), top-left pixel at image (x, y).
void KFM_BlushBlend(KFM_Image* image, const KFM_Image* templ, int32_t x, int32_t y, int32_t level,
                    uint32_t colour, int32_t mode);

// The nine 15-bit coefficients that multiply a YUV pixel channel by channel by an RGB colour.
struct KFM_MultiplyCoef {
  int32_t yy, yu, yv, uy, uu, uv, vy, vu, vv;
};
KFM_MultiplyCoef KFM_MultiplyCoefficients(int32_t r, int32_t g, int32_t b);
