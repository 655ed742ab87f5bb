// Converter construction: describes both images, works out layouts, steps, conversion kind,
// alignment classes and colour tables, and fills one plan per pass.

#include "codec/convert/ConvertPlan.h"

#include <algorithm>
#include <cstring>

#include "codec/CodecMemory.h"
#include "codec/convert/ConverterTables.h"

namespace {

// The constants of one layout: byte distance between neighbouring luma samples (step0) and chroma
// samples (step12), the chroma subsampling factors, and the byte offsets of Y, U and V inside a
// packed group. FactsOf fills it by position, so reordering the fields silently changes every row
// there.
struct LayoutFacts {
  uint32_t kind;
  int32_t step0, step12;
  uint32_t hf, vf;
  uint32_t offY, offU, offV;
  uint32_t packedYuv, planar, bits;
};

// Looks a layout up and returns false, with f untouched, for a layout it has no facts for. rgbBits
// matters for RGB alone, as the other layouts fix their own bit count.
bool FactsOf(uint32_t layout, uint32_t rgbBits, LayoutFacts* f) {
  switch (layout) {
    case kLayoutRgb: {
      // Bits are rounded up to whole bytes: 16 gives 2 and 24 gives 3, while palette images of 1
      // or 4 bits both get a step of 1.
      int32_t s = static_cast<int32_t>((rgbBits + 7) / 8);
      *f = {1, s, s, 1, 1, 0, 0, 0, 0, 0, rgbBits};
      return true;
    }
    // Read by field, this row says luma every 2 bytes, chroma every 4, with Y at 0, U at 3 and V
    // at 1, so a pixel pair lies as Y0 V Y1 U. The next three groups differ only in these offsets.
    case 512:
    case 528:
      *f = {1, 2, 4, 2, 1, 0, 3, 1, 1, 0, 16};
      return true;
    case 513:
    case 529:
      *f = {1, 2, 4, 2, 1, 0, 1, 3, 1, 0, 16};
      return true;
    case 514:
    case 530:
      *f = {1, 2, 4, 2, 1, 1, 0, 2, 1, 0, 16};
      return true;
    case 515:
    case 531:
      *f = {1, 2, 4, 2, 1, 1, 2, 0, 1, 0, 16};
      return true;
    case 576:
      *f = {1, 3, 3, 1, 1, 0, 1, 2, 1, 0, 24};
      return true;
    case 577:
      *f = {1, 3, 3, 1, 1, 0, 2, 1, 1, 0, 24};
      return true;
    case 578:
      *f = {1, 3, 3, 1, 1, 2, 0, 1, 1, 0, 24};
      return true;
    case 579:
      *f = {1, 3, 3, 1, 1, 2, 1, 0, 1, 0, 24};
      return true;
    case kLayoutGrey:
      *f = {1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 8};
      return true;
    // The zero factors are placeholders that Lay replaces with those Describe decoded; left at
    // zero they would be used as divisors.
    case 768:
    case 1024:
      *f = {3, 1, 1, 0, 0, 0, 0, 0, 0, 1, 8};
      return true;  // factors from the code
    case 769:
    case 1025:
      *f = {3, 1, 1, 2, 2, 0, 0, 0, 0, 1, 8};
      return true;
    case 770:
    case 1026:
      *f = {3, 1, 1, 1, 2, 0, 0, 0, 0, 1, 8};
      return true;
    case 771:
    case 1027:
      *f = {3, 1, 1, 2, 1, 0, 0, 0, 0, 1, 8};
      return true;
    case 772:
    case 1028:
      *f = {3, 1, 1, 1, 1, 0, 0, 0, 0, 1, 8};
      return true;
    // Chroma steps by 2 because U and V alternate within one plane, whereas the planar layouts
    // above step by 1.
    case kLayoutNv420VFirst:
    case kLayoutNv420UFirst:
      *f = {3, 1, 2, 2, 2, 0, 0, 0, 0, 1, 8};
      return true;
    case kLayoutNv422A:
    case kLayoutNv422B:
      *f = {3, 1, 2, 2, 1, 0, 0, 0, 0, 1, 8};
      return true;
    default:
      return false;
  }
}

uint32_t ColourSpaceOfBits(uint32_t code) {
  switch (code & 0x3000u) {
    case 0x1000u:
      return 0x10002;
    case 0x2000u:
      return 0x20001;
    case 0x3000u:
      return 0x20002;
    default:
      return 0x10001;
  }
}

// Depth 8 at shift 16 gives 0xFF0000. Describe passes depths of 1 to 16 whose sum fits the pixel,
// which keeps both shifts below 32.
uint32_t Mask(uint32_t depth, uint32_t shift) {
  return ((1u << depth) - 1u) << shift;
}

// Fills the description of one image from its pixel-format code; false for a code not taken.
bool Describe(const CodecConvertImageDesc& d, CodecFormatDesc* fd, uint32_t* freeHf, uint32_t* freeVf) {
  std::memset(fd, 0, sizeof(*fd));
  fd->width = d.width;
  fd->height = d.height;
  const uint32_t code = d.format;
  *freeHf = *freeVf = 1;
  // The top four bits name the format family: 1 and 3 are RGB, 4 palette, 5 packed or planar YUV,
  // 6 grey, 7 YUV with interleaved chroma.
  switch (code >> 28) {
    case 0x1:
    case 0x3: {
      uint32_t bits;
      switch ((code >> 24) & 0xF) {
        case 5:
          bits = 16;
          break;
        case 6:
          bits = 24;
          break;
        case 7:
          bits = 32;
          break;
        default:
          return false;
      }
      // Each channel's nibble holds its depth less one, so 0x777 means 8, 8, 8 and 0x454 means 5,
      // 6, 5.
      const uint32_t r = ((code >> 8) & 0xF) + 1, g = ((code >> 4) & 0xF) + 1, b = (code & 0xF) + 1;
      if (r + g + b > bits) return false;
      // Family 3 keeps its unused bits below the colour: 32 bits with three 8-bit channels start
      // at bit 8. In family 1 the colour starts at bit 0 and the unused bits end up on top.
      const uint32_t s = (code >> 28) == 0x3 ? bits - (r + g + b) : 0;
      // With bit 12 set red takes the lowest colour bits, otherwise blue does: 0x16000777 gives
      // blue 0xFF, green 0xFF00 and red 0xFF0000.
      if (code & 0x1000u) {
        fd->maskR = Mask(r, s);
        fd->maskG = Mask(g, s + r);
        fd->maskB = Mask(b, s + r + g);
      } else {
        fd->maskB = Mask(b, s);
        fd->maskG = Mask(g, s + b);
        fd->maskR = Mask(r, s + b + g);
      }
      fd->layout = kLayoutRgb;
      fd->colourSpaceOrBits = bits;
      return true;
    }
    case 0x4: {
      uint32_t bits;
      if (code == 0x41000000u)
        bits = 1;
      else if (code == 0x43000000u)
        bits = 4;
      else if (code == 0x44000000u)
        bits = 8;
      else
        return false;
      fd->layout = kLayoutRgb;
      fd->colourSpaceOrBits = bits;
      // Only the pointer is stored and FreePlan does not release it, so the palette stays the
      // caller's and has to outlive the plan.
      fd->palette = d.palette;
      fd->isPalette = 1;
      return true;
    }
    case 0x5: {
      fd->colourSpaceOrBits = ColourSpaceOfBits(code);
      // The two colour space bits are dropped so that one table row serves all four spaces:
      // 0x50001a11 is looked up as 0x50000a11 and becomes layout 769.
      const uint32_t c = code & ~0x3000u;
      static constexpr uint32_t kMap[][2] = {
          {0x50000000, 576},  {0x50000010, 513}, {0x50000110, 529},  {0x50000200, 577},  {0x50000210, 512},
          {0x50000310, 528},  {0x50000400, 578}, {0x50000410, 514},  {0x50000510, 530},  {0x50000600, 579},
          {0x50000610, 515},  {0x50000710, 531}, {0x50000800, 1028}, {0x50000801, 1026}, {0x50000810, 1027},
          {0x50000811, 1025}, {0x50000a00, 772}, {0x50000a01, 770},  {0x50000a10, 771},  {0x50000a11, 769},
      };
      for (const auto& m : kMap) {
        if (m[0] == c) {
          fd->layout = m[1];
          return true;
        }
      }
      // Planar codes without a table row carry their own factors, each stored less one: 0x50000831
      // gives 4 across and 2 down. The table has to be searched first, or the common samplings
      // would end up here and lose their fixed layouts.
      if ((c & 0x800u) && !(c & 0x100u) && !(c & 0x400u)) {
        fd->layout = (c & 0x200u) ? kLayoutPlanarSwappedFree : kLayoutPlanarFree;
        *freeHf = ((c >> 4) & 0xF) + 1;
        *freeVf = (c & 0xF) + 1;
        return true;
      }
      return false;
    }
    case 0x6:
      if (((code >> 24) & 0xF) != 4) return false;
      fd->layout = kLayoutGrey;
      fd->colourSpaceOrBits = ColourSpaceOfBits(code);
      return true;
    case 0x7: {
      const uint32_t c = code & ~0x3000u;
      // The code itself serves as the layout number here. A value inside the range that is none of
      // the known layouts passes this test and is refused later by FactsOf.
      if (c < kLayoutNv420VFirst || c > kLayoutNv422B) return false;
      fd->layout = c;
      fd->colourSpaceOrBits = ColourSpaceOfBits(code);
      return true;
    }
    default:
      return false;
  }
}

// Layout record, sampling factors and (for RGB) channel depths and shifts of one image.
bool Lay(CodecFormatDesc* fd, uint32_t freeHf, uint32_t freeVf, CodecPlaneLayout* lay, uint32_t hf[3],
         uint32_t vf[3], uint32_t depth[3], uint32_t shift[3]) {
  LayoutFacts f;
  if (!FactsOf(fd->layout, fd->colourSpaceOrBits, &f)) return false;
  std::memset(lay, 0, sizeof(*lay));
  lay->layout = fd->layout;
  lay->step[0] = f.step0;
  lay->step[1] = lay->step[2] = f.step12;
  lay->planeKind = f.kind;
  lay->offY = f.offY;
  lay->offU = f.offU;
  lay->offV = f.offV;
  lay->packedYuv = f.packedYuv;
  lay->planar = f.planar;
  lay->bits = f.bits;
  uint32_t h = f.hf, v = f.vf;
  if (fd->layout == kLayoutPlanarFree || fd->layout == kLayoutPlanarSwappedFree) {
    h = freeHf;
    v = freeVf;
  }
  // Plane 0 is at full resolution in every layout; only the two chroma planes are subsampled.
  hf[0] = vf[0] = 1;
  hf[1] = hf[2] = h;
  vf[1] = vf[2] = v;
  // The copy in the description keeps the factors as the image has them, while the plan's own
  // target factors are swapped later for a transposed pass.
  for (int k = 0; k < 3; ++k) {
    fd->hf[k] = hf[k];
    fd->vf[k] = vf[k];
  }
  // For YUV and palette images depth and shift keep the zeros the plan was cleared to. A red mask
  // of 0xF800 gives depth 5 and shift 11.
  if (fd->layout == kLayoutRgb && !fd->isPalette) {
    const uint32_t masks[3] = {fd->maskR, fd->maskG, fd->maskB};
    for (int k = 0; k < 3; ++k) {
      depth[k] = CodecBitCount(masks[k]);
      shift[k] = CodecLowestBit(masks[k]);
    }
  }
  return true;
}

void FreePlan(CodecConvertPlan* plan) {
  if (!plan) return;
  // The table goes first because its only pointer is in the plan.
  CodecMemFree(nullptr, plan->table);
  CodecMemFree(nullptr, plan);
}

int32_t Clamp128(int32_t v) {
  return v < -128 ? -128 : (v > 128 ? 128 : v);
}

}  // namespace

uint32_t CodecBitCount(uint32_t v) {
  uint32_t n = 0;
  // Each round clears the lowest set bit, so the loop runs once per set bit: 0xF8 takes five
  // rounds.
  for (; v; v &= v - 1) ++n;
  return n;
}

uint32_t CodecLowestBit(uint32_t v) {
  // Without this test the loop below would never end on zero, having no set bit to find.
  if (!v) return 0;
  uint32_t i = 0;
  while (!(v & 1u)) {
    v >>= 1;
    ++i;
  }
  return i;
}

// Builds one pass in a fixed order: descriptions, steps, layouts, clip, kind, alignment class,
// table, then the orientation changes. On success the caller owns the pass and frees it with
// CodecConvertPassDestroy; on failure everything is released and the output stays null.
CodecStatus CodecConvertPassCreate(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                   const CodecConvertOptions* options, CodecConvertPass** out) {
  if (!out) return CodecBadArgument;
  *out = nullptr;
  if (!target || !source || !options) return CodecBadArgument;
  // The target sizes are divisors in the step calculation, so zero must be stopped here.
  if (target->width <= 0 || target->height <= 0 || source->width <= 0 || source->height <= 0)
    return CodecBadArgument;

  auto* pass = static_cast<CodecConvertPass*>(CodecMemAlloc(nullptr, sizeof(CodecConvertPass)));
  auto* plan = static_cast<CodecConvertPlan*>(CodecMemAlloc(nullptr, sizeof(CodecConvertPlan)));
  if (!pass || !plan) {
    CodecMemFree(nullptr, pass);
    CodecMemFree(nullptr, plan);
    return CodecNoMemory;
  }
  std::memset(pass, 0, sizeof(*pass));
  // Clearing matters beyond defaults: the fail path below frees plan->table, which has to be null
  // until a table is allocated.
  std::memset(plan, 0, sizeof(*plan));
  auto fail = [&](CodecStatus s) {
    FreePlan(plan);
    CodecMemFree(nullptr, pass);
    return s;
  };

  plan->options = *options;
  // Saturates instead of wrapping: 300 becomes 255, where a plain cast would give 44.
  plan->alpha = static_cast<uint8_t>(options->alpha > 255u ? 255u : options->alpha);
  plan->dither = options->dither ? 1u : 0u;

  uint32_t dstFreeH, dstFreeV, srcFreeH, srcFreeV;
  if (!Describe(*target, &plan->dstDesc, &dstFreeH, &dstFreeV)) return fail(CodecUnsupported);
  if (!Describe(*source, &plan->srcDesc, &srcFreeH, &srcFreeV)) return fail(CodecUnsupported);
  // A palette source without its palette cannot be read.
  if (plan->srcDesc.isPalette && !plan->srcDesc.palette) return fail(CodecBadArgument);

  // Bit 0 transposes, bit 1 mirrors X and bit 2 mirrors Y, so 5 means transpose plus mirror Y.
  const uint32_t orient = options->orientation;
  plan->transpose = orient & 1u;
  plan->mirrorX = (orient >> 1) & 1u;
  plan->mirrorY = (orient >> 2) & 1u;
  // Under a transpose the source's width runs along the target's height, so the target's sides
  // change places before the steps are taken.
  const int32_t w = plan->transpose ? target->height : target->width;
  const int32_t h = plan->transpose ? target->width : target->height;
  // Steps are source pixels per target pixel in 16.16 fixed point: 1920 to 1280 gives 1.5, or
  // 98304.
  const double sx = static_cast<double>(source->width) / w * 65536.0;
  const double sy = static_cast<double>(source->height) / h * 65536.0;
  // Steps live in 32 bits; a step of zero cannot walk the source.
  if (sx >= 4294967296.0 || sy >= 4294967296.0) return fail(CodecBadArgument);
  plan->stepX = static_cast<uint32_t>(sx);
  plan->stepY = static_cast<uint32_t>(sy);
  // The cast truncates, so a source 1 pixel wide stretched to 70000 comes out as zero and is
  // refused.
  if (plan->stepX == 0 || plan->stepY == 0) return fail(CodecBadArgument);

  plan->alignment = static_cast<uint32_t>(options->passMode);
  plan->options.brightness = Clamp128(options->brightness);
  plan->options.contrast = Clamp128(options->contrast);
  plan->options.saturation = Clamp128(options->saturation);
  plan->unitStep = (plan->stepX == 0x10000 && plan->stepY == 0x10000) ? 1u : 0u;
  // Interpolation is dropped at unit step, where source and target pixels pair up one to one.
  plan->interpolate[0] = (options->interpolation == 2 && !plan->unitStep) ? 1u : 0u;
  // The channels of an RGB pixel are sampled together, so they share the flag; for other sources
  // only plane 0 is interpolated.
  if (plan->srcDesc.layout == kLayoutRgb) plan->interpolate[1] = plan->interpolate[2] = plan->interpolate[0];

  if (!Lay(&plan->dstDesc, dstFreeH, dstFreeV, &plan->dstLayout, plan->dstHf, plan->dstVf, plan->dstDepth,
           plan->dstShift) ||
      !Lay(&plan->srcDesc, srcFreeH, srcFreeV, &plan->srcLayout, plan->srcHf, plan->srcVf, plan->srcDepth,
           plan->srcShift))
    return fail(CodecUnsupported);

  plan->dstOriginX = options->targetOriginX;
  plan->dstOriginY = options->targetOriginY;
  plan->srcOriginX = options->sourceOriginX;
  plan->srcOriginY = options->sourceOriginY;
  const CodecRect& c = options->sourceClip;
  // An all-zero clip stands for the whole source. Any other is cut down to the source image below,
  // and one that misses it entirely fails.
  if (c.left || c.top || c.right || c.bottom) {
    plan->clip = c;
  } else {
    plan->clip = {plan->srcOriginX, plan->srcOriginY, plan->srcOriginX + source->width,
                  plan->srcOriginY + source->height};
  }
  // Never read outside the source image.
  plan->clip.left = std::max(plan->clip.left, plan->srcOriginX);
  plan->clip.top = std::max(plan->clip.top, plan->srcOriginY);
  plan->clip.right = std::min(plan->clip.right, plan->srcOriginX + source->width);
  plan->clip.bottom = std::min(plan->clip.bottom, plan->srcOriginY + source->height);
  if (plan->clip.left >= plan->clip.right || plan->clip.top >= plan->clip.bottom)
    return fail(CodecBadArgument);
  // The target area stays in the image's own axes, even when the plan's origins are swapped for a
  // transpose further down.
  plan->dstAreaLeft = options->targetOriginX;
  plan->dstAreaTop = options->targetOriginY;
  plan->dstAreaRight = options->targetOriginX + target->width;
  plan->dstAreaBottom = options->targetOriginY + target->height;

  // Copied before mirroring negates the steps and transposing swaps the factors, so the pass
  // describes the target as it lies in memory. Moving this below those changes would alter what it
  // reports.
  for (int k = 0; k < 3; ++k) {
    pass->dstStep[k] = plan->dstLayout.step[k];
    pass->dstHf[k] = plan->dstHf[k];
    pass->dstVf[k] = plan->dstVf[k];
  }

  // Palette images carry the RGB layout and so count as RGB here, while grey counts as YUV.
  const uint32_t srcL = plan->srcDesc.layout, dstL = plan->dstDesc.layout;
  if (srcL == kLayoutRgb && dstL == kLayoutRgb)
    plan->kind = 2;
  else if (srcL == kLayoutRgb)
    plan->kind = 3;
  else if (dstL == kLayoutRgb)
    plan->kind = 1;
  else
    plan->kind = 0;
  // For RGB the same field holds the bits per pixel, which must not go through the colour space
  // mapping.
  if (dstL != kLayoutRgb)
    plan->dstDesc.colourSpaceOrBits = codec_tables::NormalizeColourSpace(plan->dstDesc.colourSpaceOrBits);
  if (srcL != kLayoutRgb)
    plan->srcDesc.colourSpaceOrBits = codec_tables::NormalizeColourSpace(plan->srcDesc.colourSpaceOrBits);

  if (plan->kind == 0 && (plan->options.brightness || plan->options.contrast || plan->options.saturation ||
                          ((plan->srcDesc.colourSpaceOrBits ^ plan->dstDesc.colourSpaceOrBits) & 3u)))
    plan->yuvAdjust = 1;

  // Alignment class.
  uint32_t& cls = plan->alignment;
  // cls refers to plan->alignment, which starts as the requested pass mode. Planar layouts with
  // free factors and palette sources are forced to class 1 whatever was asked.
  if (srcL == 1024 || srcL == 768 || dstL == 1024 || dstL == 768 || plan->srcDesc.isPalette) cls = 1;
  // Class 3 drops to 2 for scaling with interpolation or with packed YUV on either side, and for
  // interleaved 4:2:0 sources read without interpolation unless the target is planar 4:2:0 or the
  // opposite chroma order. Interpolated scaling between two V-first images is exempt and keeps 3.
  if (cls == 3) {
    const bool interp = plan->interpolate[0] != 0;
    if (!(interp && srcL == kLayoutNv420VFirst && dstL == kLayoutNv420VFirst)) {
      if ((interp || LayoutIsPackedYuv(srcL) || LayoutIsPackedYuv(dstL)) && !plan->unitStep) cls = 2;
      if (!interp && (srcL == kLayoutNv420VFirst || srcL == kLayoutNv420UFirst)) {
        const uint32_t other = srcL == kLayoutNv420VFirst ? kLayoutNv420UFirst : kLayoutNv420VFirst;
        if (!(dstL == kLayoutPlanar420 || dstL == other)) cls = 2;
      }
    }
  }

  // Colour tables.
  if (plan->kind == 1) {
    // A 16-bit table is built for the target's channel depths; every other RGB target shares the
    // 24-bit form.
    const bool sixteen = plan->dstLayout.bits == 16;
    plan->tableSize = sixteen ? codec_tables::kYuvRgb16Bytes : codec_tables::kYuvRgb24Bytes;
  } else if (plan->kind == 3) {
    plan->tableSize = codec_tables::kRgbYuvBytes;
  } else if (plan->kind == 0 && plan->yuvAdjust) {
    plan->tableSize = codec_tables::kRangeBytes;
  }
  // RGB to RGB, and YUV to YUV without adjustment, leave the size at zero and run with a null
  // table.
  if (plan->tableSize) {
    plan->table = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(plan->tableSize)));
    if (!plan->table) return fail(CodecNoMemory);
    if (plan->kind == 1) {
      if (plan->dstLayout.bits == 16) {
        codec_tables::BuildYuvToRgb16(plan->table, plan->srcDesc.colourSpaceOrBits, plan->dstDepth[0],
                                      plan->dstDepth[1], plan->dstDepth[2]);
        // These offsets belong to the table just built and have to change along with it.
        plan->indexU = codec_tables::kYuvRgb16IndexU;
        plan->indexV = codec_tables::kYuvRgb16IndexV;
        plan->indexY = codec_tables::kYuvRgb16IndexY;
      } else {
        codec_tables::BuildYuvToRgb24(plan->table, plan->srcDesc.colourSpaceOrBits);
        plan->indexU = codec_tables::kYuvRgb24IndexU;
        plan->indexV = codec_tables::kYuvRgb24IndexV;
        plan->indexY = codec_tables::kYuvRgb24IndexY;
      }
    } else if (plan->kind == 3) {
      codec_tables::BuildRgbToYuv(plan->table, plan->dstDesc.colourSpaceOrBits);
    } else {
      codec_tables::BuildRange(plan->table, plan->srcDesc.colourSpaceOrBits, plan->dstDesc.colourSpaceOrBits);
    }
  }
  if (plan->yuvAdjust && plan->unitStep && cls == 3) cls = 2;

  // Negative steps make the walk run right to left through each target row.
  if (plan->mirrorX)
    for (int k = 0; k < 3; ++k) plan->dstLayout.step[k] = -plan->dstLayout.step[k];
  if (plan->transpose) {
    // The walk's columns now run down the target, so a 4:2:2 target with factors 2 and 1 is walked
    // with 1 and 2.
    for (int k = 0; k < 3; ++k) {
      const uint32_t t = plan->dstHf[k];
      plan->dstHf[k] = plan->dstVf[k];
      plan->dstVf[k] = t;
    }
    const int32_t t = plan->dstOriginX;
    plan->dstOriginX = plan->dstOriginY;
    plan->dstOriginY = t;
  }

  // Interior columns (and rows, kept for completeness).
  {
    // Positions are kept in 64 bits because a clip edge of 32768 shifted by 16 no longer fits in
    // 32. The origins added here are those after the transpose swap, so this block must follow it.
    // With zero origins, a left edge of 10 at step 0x20000 gives column 5.
    const int64_t sxs = plan->stepX, sys = plan->stepY;
    const int64_t ox = static_cast<int64_t>(plan->srcOriginX) << 16;
    const int64_t oy = static_cast<int64_t>(plan->srcOriginY) << 16;
    plan->firstInteriorX = static_cast<int32_t>(
        ((static_cast<int64_t>(plan->clip.left) << 16) - ox + sxs / 2 + 0x8000) / sxs + plan->dstOriginX);
    plan->interiorEndX =
        static_cast<int32_t>(((static_cast<int64_t>(plan->clip.right) << 16) - ox + sxs / 2 - 0x8000) / sxs +
                             plan->dstOriginX + 1);
    plan->firstInteriorY = static_cast<int32_t>(
        ((static_cast<int64_t>(plan->clip.top) << 16) - oy + sys / 2 + 0x8000) / sys + plan->dstOriginY);
    plan->interiorEndY =
        static_cast<int32_t>(((static_cast<int64_t>(plan->clip.bottom) << 16) - oy + sys / 2 - 0x8000) / sys +
                             plan->dstOriginY + 1);
  }

  pass->plan = plan;
  // Keeps the mode as requested, while plan->alignment may have been lowered.
  pass->passMode = static_cast<uint32_t>(options->passMode);
  // Unlike the plan's, these origins are never swapped.
  pass->dstOriginX = options->targetOriginX;
  pass->dstOriginY = options->targetOriginY;
  pass->dstWidth = target->width;
  pass->dstHeight = target->height;
  pass->srcWidth = source->width;
  pass->srcHeight = source->height;
  pass->orientation = orient & 7u;
  pass->interpolation = options->interpolation;
  *out = pass;
  return CodecOk;
}

void CodecConvertPassDestroy(CodecConvertPass* pass) {
  if (!pass) return;
  FreePlan(pass->plan);
  CodecMemFree(nullptr, pass);
}

// Builds three passes from the same two descriptions, one for each pass mode from 1 to 3, each
// with its own plan and table. It yields either a converter holding all three or an error and a
// null output.
CodecStatus CodecConverterCreate(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                 const CodecConvertOptions* options, CodecConverter** out) {
  if (!out) return CodecBadArgument;
  *out = nullptr;
  if (!target || !source || !options) return CodecBadArgument;
  auto* conv = static_cast<CodecConverter*>(CodecMemAlloc(nullptr, sizeof(CodecConverter)));
  if (!conv) return CodecNoMemory;
  // Null pass slots let CodecConverterDestroy run on a half-built converter, for instance when the
  // second pass fails.
  std::memset(conv, 0, sizeof(*conv));
  conv->passMode = static_cast<uint32_t>(options->passMode);

  // 32-bit formats with alpha are read and written as 32-bit formats whose fourth byte is alpha
  // by position; the caller's descriptions are left as they are.
  auto withoutAlpha = [](CodecConvertImageDesc d) {
    // Changing the family from 3 to 1 moves the colour down from bit 8 to bit 0: the red mask of
    // 0x37001777 goes from 0xFF00 to 0xFF.
    if (d.format == 0x37001777u)
      d.format = 0x17001777u;
    else if (d.format == 0x37000777u)
      d.format = 0x17000777u;
    return d;
  };
  const CodecConvertImageDesc t = withoutAlpha(*target);
  const CodecConvertImageDesc s = withoutAlpha(*source);
  CodecConvertOptions opt = *options;
  // Dithering survives only for 16-bit RGB targets of family 1, whose codes start with 0x15.
  if ((t.format >> 24) != 0x15u) opt.dither = 0;

  for (int k = 0; k < 3; ++k) {
    // The caller's mode is replaced in the local copy; conv->passMode still records it.
    opt.passMode = k + 1;
    const CodecStatus st = CodecConvertPassCreate(&t, &s, &opt, &conv->pass[k]);
    if (st != CodecOk) {
      CodecConverterDestroy(conv);
      return st;
    }
  }
  *out = conv;
  return CodecOk;
}

void CodecConverterDestroy(CodecConverter* converter) {
  if (!converter) return;
  // Slots that were never filled are null, which CodecConvertPassDestroy ignores.
  for (CodecConvertPass* p : converter->pass) CodecConvertPassDestroy(p);
  CodecMemFree(nullptr, converter);
}
