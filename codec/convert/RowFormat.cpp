/*
 * Answers layout questions about row formats and pixel codes: bits, subsampling factors, plane
 * counts and channel masks. The row-format lookup has its own table and hands values it does not
 * know to the pixel-code lookup, so callers can pass either kind. The description routine takes
 * its bit count from that lookup and works out the masks from the matching pixel code. Nothing is
 * stored between calls.
 */
#include "codec/convert/RowFormat.h"

#include <cstring>

namespace {

// Lets callers pass null for results they do not need.
void Put(int32_t* p, int32_t v) {
  if (p) *p = v;
}

}  // namespace

// Gives the bits of a whole packed pixel. Formats without a case yield 0, which the row
// converter's palette setup treats as having no palette.
int32_t CodecRowFormatBits(CodecRowFormat rf) {
  switch (rf) {
    case CodecRowRgb24:
    case CodecRowBgr24:
    case CodecRowBgr666:
    case CodecRowRgb666:
      return 24;
    case CodecRowRgb565:
    case CodecRowBgr565:
    case CodecRowRgb444:
    case CodecRowBgr555:
    case CodecRowRgb555:
    case CodecRowBgr444:
      return 16;
    case CodecRowIndex1:
      return 1;
    case CodecRowIndex2:
      return 2;
    case CodecRowIndex4:
      return 4;
    case CodecRowIndex8:
      return 8;
    case CodecRowGrey1:
      return 1;
    case CodecRowGrey2:
      return 2;
    case CodecRowGrey4:
      return 4;
    case CodecRowGrey8:
      return 8;
    case CodecRowGreyAlpha16:
      return 16;
    case CodecRowAbgr32:
    case CodecRowArgb32:
    case CodecRowRgba32:
    case CodecRowBgra32:
      return 32;
    default:
      break;
  }
  const uint32_t code = static_cast<uint32_t>(rf);
  // These values are full pixel codes rather than small row-format numbers, so they are compared
  // as unsigned.
  if (code == 0x37000777u || code == 0x37001777u || code == 0x37004777u || code == 0x37005777u) return 32;
  return 0;
}

// Returns 1 for packed colour, palette, grey and luma rows, 3 for the listed planar YUV rows and 0
// for the rest. The range tests depend on the order of the enumerators, so a new one placed inside
// a range joins that family.
int32_t CodecRowFormatFamily(CodecRowFormat rf) {
  if ((rf >= CodecRowRgb24 && rf <= CodecRowBgr565) || rf == CodecRowRgb444 || rf == CodecRowLuma8 ||
      (rf >= CodecRowIndex1 && rf <= CodecRowBgra32))
    return 1;
  if (rf == CodecRowYuvH2V2 || (rf >= CodecRowYuvH1V2 && rf <= CodecRowYuvH1V1)) return 3;
  return 0;
}

uint32_t CodecRowFormatLayout(uint32_t rf, int32_t* horizontal, int32_t* vertical, int32_t* bits,
                              int32_t* planes) {
  // Defaults go out first because the pixel-code lookup writes nothing when it fails. A caller
  // with an unknown value then still gets factors of 1, 8 bits and one plane.
  Put(horizontal, 1);
  Put(vertical, 1);
  Put(bits, 8);
  Put(planes, 1);
  int32_t h = 1, v = 1, b = 8, p = 1;
  bool known = true;
  if (rf >= CodecRowRgb24 && rf <= CodecRowRgb666)
    b = 24;
  else if ((rf >= CodecRowRgb565 && rf <= CodecRowUyvy2) || rf == CodecRowRgb444 ||
           (rf >= CodecRowGreyAlpha16 && rf <= CodecRowBgr444) || rf == CodecRowUyvySwapped ||
           rf == CodecRowVyuySwapped)
    b = 16;
  else if (rf == CodecRowLuma8 || rf == CodecRowIndex8 || rf == CodecRowGrey8)
    b = 8;
  else if (rf == CodecRowIndex1 || rf == CodecRowGrey1)
    b = 1;
  else if (rf == CodecRowIndex2 || rf == CodecRowGrey2)
    b = 2;
  else if (rf == CodecRowIndex4 || rf == CodecRowGrey4)
    b = 4;
  else if (rf >= CodecRowAbgr32 && rf <= CodecRowBgra32)
    b = 32;
  else if (rf == CodecRowYuvH2V2 || rf == CodecRowYvuH2V2) {
    // For planar formats the bit count stays at 8, the size of a sample within one plane.
    h = 2;
    v = 2;
    p = 3;
  } else if (rf == CodecRowYuvH1V2) {
    v = 2;
    p = 3;
  } else if (rf == CodecRowYuvH2V1) {
    h = 2;
    p = 3;
  } else if (rf == CodecRowYuvH1V1) {
    p = 3;
  } else if (rf == CodecRowYuvH4V1) {
    h = 4;
    p = 3;
  } else if (rf == CodecRowYuvH1V4) {
    v = 4;
    p = 3;
  } else if (rf == 0x50000813u) {
    h = 2;
    v = 4;
    p = 3;
  } else if (rf == 0x70000002u || rf == 0x70000003u || rf == 0x70001002u || rf == 0x70001003u) {
    h = 2;
    v = 2;
    p = 3;
  } else
    known = false;
  if (!known) {
    // The status is dropped and the input is returned unchanged, so the return value does not tell
    // whether the code was recognised.
    CodecPixelFormatLayout(rf, horizontal, vertical, bits, planes);
    return rf;
  }
  Put(horizontal, h);
  Put(vertical, v);
  Put(bits, b);
  Put(planes, p);
  return CodecCodeOfRowFormat(static_cast<CodecRowFormat>(rf));
}

// Results are gathered in locals and written only at the end, so an unsupported code leaves the
// caller's variables untouched.
CodecStatus CodecPixelFormatLayout(CodecPixelFormat code, int32_t* horizontal, int32_t* vertical,
                                   int32_t* bits, int32_t* planes, int32_t* chromaPlanes) {
  int32_t h = 1, v = 1, b = 8, p = 1, cp = 1;
  switch (CodecPixelClass(code)) {
    case CodecPixelClassRgb:
    case CodecPixelClassRgbAlpha:
      // This nibble of the code selects the pixel size: 0x37000777 has 7 here, the case for 32
      // bits, in line with CodecRowFormatBits.
      switch ((code >> 24) & 0xF) {
        case 4:
          b = 8;
          break;
        case 5:
          b = 16;
          break;
        case 6:
          b = 24;
          break;
        case 7:
          b = 32;
          break;
        default:
          return CodecUnsupported;
      }
      break;
    case CodecPixelClassYuv: {
      // Variant bits are removed first so that variants of one layout share a case.
      const uint32_t c = code & ~CodecPixelYuvVariantBits;
      switch (c) {
        case 0x50000000:
        case 0x50000200:
        case 0x50000400:
        case 0x50000600:
          b = 24;
          break;
        case 0x50000010:
        case 0x50000110:
        case 0x50000210:
        case 0x50000310:
        case 0x50000410:
        case 0x50000510:
        case 0x50000610:
        case 0x50000710:
          b = 16;
          break;
        // In the three-plane cases the last two hex digits are the horizontal and vertical factors
        // less one: 0x50000813 gives 2 and 4.
        case 0x50000800:
        case 0x50000a00:
          p = 3;
          break;
        case 0x50000801:
        case 0x50000a01:
          v = 2;
          p = 3;
          break;
        case 0x50000803:
          v = 4;
          p = 3;
          break;
        case 0x50000810:
        case 0x50000a10:
          h = 2;
          p = 3;
          break;
        case 0x50000811:
        case 0x50000a11:
          h = 2;
          v = 2;
          p = 3;
          break;
        case 0x50000813:
          h = 2;
          v = 4;
          p = 3;
          break;
        case 0x50000820:
          h = 3;
          p = 3;
          break;
        case 0x50000830:
          h = 4;
          p = 3;
          break;
        default:
          return CodecUnsupported;
      }
      break;
    }
    // Grey codes use the defaults: one plane of 8 bits without subsampling.
    case CodecPixelClassGrey:
      break;
    default:
      if (code == 0x70000002u || code == 0x70001002u || code == 0x70000003u || code == 0x70001003u) {
        h = 2;
        v = 2;
        p = 3;
        // This is the one branch that reports a chroma plane count other than 1.
        cp = 2;
        break;
      }
      return CodecUnsupported;
  }
  Put(horizontal, h);
  Put(vertical, v);
  Put(bits, b);
  Put(planes, p);
  Put(chromaPlanes, cp);
  return CodecOk;
}

CodecStatus CodecPixelFormatLayout(CodecPixelFormat code, int32_t* horizontal, int32_t* vertical,
                                   int32_t* bits, int32_t* planes) {
  return CodecPixelFormatLayout(code, horizontal, vertical, bits, planes, nullptr);
}

// Accepts row formats 1 to 43 except 16 and 38. A rejected format leaves the output as it was; an
// accepted one clears it first, so the masks stay zero for formats without RGB channels.
CodecStatus CodecRowFormatDescribe(CodecRowFormat rf, CodecRowFormatDescription* out) {
  if (!out) return CodecBadArgument;
  if (rf < 1 || rf > 43 || rf == 16 || rf == 38) return CodecUnsupported;
  std::memset(out, 0, sizeof(*out));
  out->rowFormat = static_cast<uint32_t>(rf);
  int32_t bits = 8;
  CodecRowFormatLayout(static_cast<uint32_t>(rf), nullptr, nullptr, &bits, nullptr);
  out->bits = static_cast<uint32_t>(bits);
  const uint32_t code = CodecCodeOfRowFormat(rf);
  const uint32_t cls = code >> 28;
  if (cls == 1 || cls == 3) {
    // Each nibble holds a channel depth less one, so low digits 454 mean 5, 6 and 5 bits.
    const uint32_t r = ((code >> 8) & 0xF) + 1, g = ((code >> 4) & 0xF) + 1, b = (code & 0xF) + 1;
    // Nibbles can add up to 48 bits. The limit keeps the shifts below 32, beyond which they would
    // be undefined.
    if (r + g + b <= 32) {
      auto mask = [](uint32_t d, uint32_t s) { return ((1u << d) - 1u) << s; };
      // The bit decides which channel sits lowest. For depths 5, 6, 5 a set bit gives red 0x1F,
      // green 0x7E0 and blue 0xF800; a clear bit swaps red and blue.
      if (code & 0x1000u) {
        out->maskR = mask(r, 0);
        out->maskG = mask(g, r);
        out->maskB = mask(b, r + g);
      } else {
        out->maskB = mask(b, 0);
        out->maskG = mask(g, b);
        out->maskR = mask(r, b + g);
      }
    }
  }
  return CodecOk;
}
