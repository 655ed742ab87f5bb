#include "codec/convert/RowFormat.h"

#include <cstring>

namespace {

void Put(int32_t* p, int32_t v) {
  if (p) *p = v;
}

}  // namespace

int32_t CodecRowFormatBits(CodecRowFormat rf) {
  switch (rf) {
    case 1:
    case 2:
    case 3:
    case 4:
      return 24;
    case 5:
    case 6:
    case 17:
    case 31:
    case 32:
    case 33:
      return 16;
    case 22:
      return 1;
    case 23:
      return 2;
    case 24:
      return 4;
    case 25:
      return 8;
    case 26:
      return 1;
    case 27:
      return 2;
    case 28:
      return 4;
    case 29:
      return 8;
    case 30:
      return 16;
    case 34:
    case 35:
    case 36:
    case 37:
      return 32;
    default:
      break;
  }
  const uint32_t code = static_cast<uint32_t>(rf);
  if (code == 0x37000777u || code == 0x37001777u || code == 0x37004777u || code == 0x37005777u) return 32;
  return 0;
}

int32_t CodecRowFormatFamily(CodecRowFormat rf) {
  if ((rf >= 1 && rf <= 6) || rf == 17 || rf == 18 || (rf >= 22 && rf <= 37)) return 1;
  if (rf == 15 || (rf >= 19 && rf <= 21)) return 3;
  return 0;
}

uint32_t CodecRowFormatLayout(uint32_t rf, int32_t* horizontal, int32_t* vertical, int32_t* bits,
                              int32_t* planes) {
  Put(horizontal, 1);
  Put(vertical, 1);
  Put(bits, 8);
  Put(planes, 1);
  int32_t h = 1, v = 1, b = 8, p = 1;
  bool known = true;
  if (rf >= 1 && rf <= 4)
    b = 24;
  else if ((rf >= 5 && rf <= 14) || rf == 17 || (rf >= 30 && rf <= 33) || rf == 40 || rf == 41)
    b = 16;
  else if (rf == 18 || rf == 25 || rf == 29)
    b = 8;
  else if (rf == 22 || rf == 26)
    b = 1;
  else if (rf == 23 || rf == 27)
    b = 2;
  else if (rf == 24 || rf == 28)
    b = 4;
  else if (rf >= 34 && rf <= 37)
    b = 32;
  else if (rf == 15 || rf == 39) {
    h = 2;
    v = 2;
    p = 3;
  } else if (rf == 19) {
    v = 2;
    p = 3;
  } else if (rf == 20) {
    h = 2;
    p = 3;
  } else if (rf == 21) {
    p = 3;
  } else if (rf == 42) {
    h = 4;
    p = 3;
  } else if (rf == 43) {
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
    CodecPixelFormatLayout(rf, horizontal, vertical, bits, planes);
    return rf;
  }
  Put(horizontal, h);
  Put(vertical, v);
  Put(bits, b);
  Put(planes, p);
  return CodecCodeOfRowFormat(static_cast<CodecRowFormat>(rf));
}

CodecStatus CodecPixelFormatLayout(CodecPixelFormat code, int32_t* horizontal, int32_t* vertical,
                                   int32_t* bits, int32_t* planes, int32_t* chromaPlanes) {
  int32_t h = 1, v = 1, b = 8, p = 1, cp = 1;
  switch (code >> 28) {
    case 0x1:
    case 0x3:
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
    case 0x5: {
      const uint32_t c = code & ~0x3000u;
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
    case 0x6:
      break;
    default:
      if (code == 0x70000002u || code == 0x70001002u || code == 0x70000003u || code == 0x70001003u) {
        h = 2;
        v = 2;
        p = 3;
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
    const uint32_t r = ((code >> 8) & 0xF) + 1, g = ((code >> 4) & 0xF) + 1, b = (code & 0xF) + 1;
    if (r + g + b <= 32) {
      auto mask = [](uint32_t d, uint32_t s) { return ((1u << d) - 1u) << s; };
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
