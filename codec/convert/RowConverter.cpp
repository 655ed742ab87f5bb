// Simple row converters: the pair table, settings, palette preparation and the row routines.

#include "codec/convert/RowConverter.h"

#include <cstring>

#include "codec/CodecMemory.h"
#include "codec/convert/RowFormat.h"

namespace {

// Chosen at compile time: kSecond leaves zero pixels of the target as they were, and kMasked takes
// the alpha from a bit mask.
enum Mode { kNormal, kSecond, kMasked };

constexpr bool IsPalette(int s) {
  return s >= 22 && s <= 25;
}
constexpr bool IsGrey(int s) {
  return s >= 26 && s <= 29;
}
constexpr bool Is24(int s) {
  return s == 1 || s == 2;
}
constexpr bool Is32(int s) {
  return s == 34 || s == 35 || s == 36 || s == 37;
}
constexpr bool Is16(int s) {
  return s == 5 || s == 6 || s == 31 || s == 32 || s == 33;
}
constexpr int SubBits(int s) {
  return (s == 22 || s == 26) ? 1 : (s == 23 || s == 27) ? 2 : (s == 24 || s == 28) ? 4 : 8;
}

// One pixel widened to 8-bit channels. The zero flag means index 0 for palette rows and zero
// colour for the others; alpha does not count towards it.
struct Px {
  int32_t r, g, b, a;
  bool zero;
};

// All-black palette for 4- and 8-bit palette rows that were given none.
constexpr uint8_t kNoPalette[256 * 4] = {};

// Pixels are packed from the most significant bits down. With 2 bits and i = 5 there are four
// pixels per byte, so this reads byte 1 shifted right by 4.
inline uint32_t Index(const uint8_t* src, int32_t i, int bits) {
  const int per = 8 / bits;
  return (src[i / per] >> (bits * (per - 1 - i % per))) & ((1u << bits) - 1u);
}

// Decodes pixel i of source format S. The palette is touched only for formats 22 to 25, so other
// callers may pass null. Its entries lie as blue, green, red, alpha and are turned round here into
// r, g, b.
template <int S>
inline Px Read(const uint8_t* src, int32_t i, const uint8_t* pal) {
  if constexpr (IsPalette(S)) {
    const uint32_t idx = Index(src, i, SubBits(S));
    const uint8_t* e = pal + 4 * idx;
    return {e[2], e[1], e[0], e[3], idx == 0};
  } else if constexpr (IsGrey(S)) {
    const uint32_t v = Index(src, i, SubBits(S));
    int32_t level;
    if constexpr (S == 26)
      level = v ? 255 : 0;
    else if constexpr (S == 27)
      level = static_cast<int32_t>(v * 85);
    else if constexpr (S == 28)
      level = static_cast<int32_t>(v << 4);
    else
      level = static_cast<int32_t>(v);
    return {level, level, level, 255, v == 0};
  } else if constexpr (S == 30) {
    const int32_t g = src[2 * i];
    return {g, g, g, src[2 * i + 1], g == 0};
  } else if constexpr (Is24(S)) {
    const uint8_t* p = src + 3 * i;
    if constexpr (S == 1)
      return {p[0], p[1], p[2], 255, !(p[0] | p[1] | p[2])};
    else
      return {p[2], p[1], p[0], 255, !(p[0] | p[1] | p[2])};
  } else if constexpr (Is16(S)) {
    // The word is put together from bytes, low byte first, so neither the alignment of the row nor
    // the byte order of the machine matters.
    const uint32_t w = src[2 * i] | static_cast<uint32_t>(src[2 * i + 1]) << 8;
    int32_t r, g, b;
    if constexpr (S == 5) {
      // Narrow channels are moved up and their low bits stay zero, so a 5-bit 31 reads as 248.
      r = (w >> 11) << 3;
      g = ((w >> 5) & 63) << 2;
      b = (w & 31) << 3;
    } else if constexpr (S == 6) {
      b = (w >> 11) << 3;
      g = ((w >> 5) & 63) << 2;
      r = (w & 31) << 3;
    } else if constexpr (S == 31) {
      r = (w & 31) << 3;
      g = ((w >> 5) & 31) << 3;
      b = ((w >> 10) & 31) << 3;
    } else if constexpr (S == 32) {
      b = (w & 31) << 3;
      g = ((w >> 5) & 31) << 3;
      r = ((w >> 10) & 31) << 3;
    } else {
      r = (w & 15) << 4;
      g = ((w >> 4) & 15) << 4;
      b = ((w >> 8) & 15) << 4;
    }
    return {r, g, b, 255, w == 0};
  } else {
    const uint8_t* p = src + 4 * i;
    if constexpr (S == 34)
      return {p[3], p[2], p[1], p[0], !(p[1] | p[2] | p[3])};
    else if constexpr (S == 36)
      return {p[0], p[1], p[2], p[3], !(p[0] | p[1] | p[2])};
    else
      return {p[2], p[1], p[0], p[3], !(p[0] | p[1] | p[2])};
  }
}

// Writes colour and, for 32-bit targets, alpha (a < 0 leaves the alpha byte as it was).
template <int D>
inline void Write(uint8_t* dst, int32_t i, int32_t r, int32_t g, int32_t b, int32_t a) {
  if constexpr (D == 1 || D == 2) {
    uint8_t* p = dst + 3 * i;
    if constexpr (D == 1) {
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
    } else {
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
    }
  } else if constexpr (D == 5 || D == 6) {
    // Format 5 has red in the top bits and format 6 has blue there. For format 5, r 200, g 100, b
    // 50 pack as 25, 25 and 6, giving 0xCB26, stored low byte first.
    const uint32_t hi = static_cast<uint32_t>(D == 5 ? r : b) >> 3,
                   lo = static_cast<uint32_t>(D == 5 ? b : r) >> 3;
    const uint32_t w = hi << 11 | (static_cast<uint32_t>(g) >> 2) << 5 | lo;
    dst[2 * i] = static_cast<uint8_t>(w);
    dst[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  } else {
    uint8_t* p = dst + 4 * i;
    // The alpha byte is last in formats 36 and 37 and first in 34 and 35. It is located here and
    // written below only for a >= 0.
    uint8_t* ap;
    if constexpr (D == 36) {
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
      ap = p + 3;
    } else if constexpr (D == 37) {
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      ap = p + 3;
    } else if constexpr (D == 34) {
      p[1] = static_cast<uint8_t>(b);
      p[2] = static_cast<uint8_t>(g);
      p[3] = static_cast<uint8_t>(r);
      ap = p;
    } else {
      p[1] = static_cast<uint8_t>(r);
      p[2] = static_cast<uint8_t>(g);
      p[3] = static_cast<uint8_t>(b);
      ap = p;
    }
    if (a >= 0) *ap = static_cast<uint8_t>(a);
  }
}

// Blends a pixel over white for targets without alpha. The opaque argument tells which end of the
// alpha scale is solid: with 0xFF, black at alpha 128 becomes 255 + ((-255 * 128) >> 8) = 127.
inline void Composite(Px& p, uint8_t opaque) {
  const int32_t a = p.a;
  int32_t* c[3] = {&p.r, &p.g, &p.b};
  if (opaque == 0xFF) {
    if (a == 255) return;
    for (int32_t* v : c) *v = a == 0 ? 255 : 255 + (((*v - 255) * a) >> 8);
  } else {
    if (a == 0) return;
    // The shift divides by 256 rather than 255, so alpha 255 needs its own case: black would
    // otherwise end at 254 instead of full white.
    for (int32_t* v : c) *v = a == 255 ? 255 : *v + (((255 - *v) * a) >> 8);
  }
}

// Palette of a palette row: the record's, or the defaults of 1- and 2-bit rows.
template <int S>
inline const uint8_t* RowPalette(const CodecRowConverter* rc, uint8_t* local) {
  // A prepared palette wins over the defaults. The 1-bit default is black with alpha 0 and white
  // with alpha 255.
  if (rc->sourcePalette) return rc->sourcePalette;
  if constexpr (S == 22) {
    static constexpr uint8_t k[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    std::memcpy(local, k, 8);
    return local;
  } else if constexpr (S == 23) {
    // Sets all four bytes alike, so entries 0 to 3 are greys of 0, 64, 128 and 192 with the same
    // value as alpha. The caller's 16-byte buffer holds exactly these four entries and must live
    // as long as the row loop.
    for (int i = 0; i < 4; ++i) std::memset(local + 4 * i, 64 * i, 4);
    return local;
  }
  return kNoPalette;
}

// Converts n pixels from S to D in mode M: read, handle luma targets, skip zero pixels in the
// second pass, settle the alpha, write. Choices between formats are made at compile time, while
// the settings in rc are looked up as the row is converted. The mask is read only in masked mode
// and may be null otherwise.
template <int S, int D, int M>
void Routine(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, const CodecRowConverter* rc) {
  uint8_t local[16];
  const uint8_t* pal = nullptr;
  if constexpr (IsPalette(S)) pal = RowPalette<S>(rc, local);
  for (int32_t i = 0; i < n; ++i) {
    Px p = Read<S>(src, i, pal);
    if constexpr (D == 18 || D == 29) {
      int32_t l;
      // Both weightings keep white at 255: the palette weights add up to 255 and are divided by
      // 255, the others add up to 256 and are shifted by 8. The table registers luma targets for
      // the normal mode only, so leaving the loop body early skips no mask or second-pass step.
      if constexpr (IsPalette(S))
        l = (76 * p.r + 150 * p.g + 29 * p.b) / 255;
      else if constexpr (S == 29)
        l = p.r;
      else
        l = (76 * p.r + 150 * p.g + 30 * p.b) >> 8;
      dst[i] = static_cast<uint8_t>(l);
      continue;
    }
    constexpr bool dst32 = Is32(D);
    if constexpr (M == kSecond) {
      if constexpr (S == 30) {
        if (p.zero) continue;  // grey and alpha rows take their own second-pass routine
      } else if constexpr (Is32(S) && !dst32) {
        // When alpha is not in use, a black 32-bit pixel is still written to a target without
        // alpha; the other colour sources skip zero pixels regardless of that setting.
        if (p.zero && rc->alphaInUse) continue;
      } else {
        if (p.zero) continue;
      }
    }
    // Stays at -1 unless a branch below picks an alpha, and -1 makes Write keep the target's alpha
    // byte.
    int32_t a = -1;
    if constexpr (dst32) {
      if constexpr (M == kMasked) {
        // A set mask bit makes the pixel transparent. Bits run from the top of each byte, so pixel
        // 10 is bit 5 of byte 1.
        a = (mask[i >> 3] >> (7 - (i & 7))) & 1 ? 0 : 255;
      } else if constexpr (IsPalette(S)) {
        // In the second pass the output alpha override is not applied. Without alpha in use, 1-bit
        // rows write 255 and wider palette rows keep the alpha byte already there.
        if constexpr (M == kSecond)
          a = rc->alphaInUse ? p.a : (S == 22 ? 255 : -1);
        else
          a = CodecRowConverterOutputAlpha(rc, static_cast<uint8_t>(p.a));
      } else if constexpr (IsGrey(S)) {
        a = (M == kSecond && S != 26) ? -1 : 255;
      } else if constexpr (S == 30) {
        a = rc->alphaInUse ? p.a : 255;
      } else if constexpr (Is32(S)) {
        a = p.a;
      } else {
        a = 255;
      }
    } else if constexpr (Is32(S)) {
      // The target has no room for alpha, so it is folded into the colour here. With alpha not in
      // use the colour passes through as read.
      if (rc->alphaInUse) Composite(p, rc->opaqueAlpha);
    }
    Write<D>(dst, i, p.r, p.g, p.b, a);
  }
}

// Grey and alpha rows in the second pass write only the alpha byte of a black pixel; the
// generic routine above must not touch its colour bytes, so that case has its own writer.
template <int D>
void GreyAlphaSecond(const uint8_t* src, uint8_t* dst, int32_t n, const CodecRowConverter* rc) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = src[2 * i], al = src[2 * i + 1];
    if (g == 0) {
      if constexpr (Is32(D)) {
        // A black pixel with alpha 0 changes nothing at all. The offset picks the alpha byte at
        // the front for 34 and 35, or at the back for 36 and 37.
        if (rc->alphaInUse && al != 0) dst[4 * i + (D == 34 || D == 35 ? 0 : 3)] = static_cast<uint8_t>(al);
      }
      continue;
    }
    Write<D>(dst, i, g, g, g, Is32(D) ? (rc->alphaInUse ? al : 255) : -1);
  }
}

template <int S, int D>
void Norm(const uint8_t* src, uint8_t* dst, int32_t n, const CodecRowConverter* rc) {
  if constexpr (S == 29 && D == 29) {
    // The test is needed because a negative count cast to size_t would become a huge copy length.
    if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
  } else {
    Routine<S, D, kNormal>(src, nullptr, dst, n, rc);
  }
}
// Grey and alpha rows go to their own writer; every other source uses the shared loop in
// second-pass mode.
template <int S, int D>
void Sec(const uint8_t* src, uint8_t* dst, int32_t n, const CodecRowConverter* rc) {
  if constexpr (S == 30)
    GreyAlphaSecond<D>(src, dst, n, rc);
  else
    Routine<S, D, kSecond>(src, nullptr, dst, n, rc);
}
template <int S, int D>
void Masked(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t n, const CodecRowConverter* rc) {
  Routine<S, D, kMasked>(src, mask, dst, n, rc);
}

// One supported conversion. A null second or masked pointer means the pair lacks that mode, and
// callers must test for it.
struct PairEntry {
  uint16_t src, dst;
  CodecRowRoutine normal, second;
  CodecRowMaskedRoutine masked;
};

// Taking the address of the template builds the routine for that pair, so a format combination
// costs code only if it is listed.
#define P_N(s, d) \
  { s, d, &Norm<s, d>, nullptr, nullptr }
#define P_NS(s, d) \
  { s, d, &Norm<s, d>, &Sec<s, d>, nullptr }
#define P_NSM(s, d) \
  { s, d, &Norm<s, d>, &Sec<s, d>, &Masked<s, d> }
#define P_FOUR_NS(s) P_NS(s, 1), P_NS(s, 2), P_NS(s, 5), P_NS(s, 6)
#define P_FOUR_N(s) P_N(s, 1), P_N(s, 2), P_N(s, 5), P_N(s, 6)

// A pair has to be listed here to be usable, and a new one also needs Read to know its source and
// Write or the luma branch its target. Format 29 to 29 is the only entry with equal formats.
const PairEntry kPairs[] = {
    P_NS(1, 2),    P_NS(1, 5),    P_NS(1, 6),    P_N(1, 18),    P_N(1, 29),    P_NS(1, 34),   P_NSM(1, 36),
    P_NSM(1, 37),  P_NS(2, 1),    P_NS(2, 5),    P_NS(2, 6),    P_N(2, 18),    P_N(2, 29),    P_NS(2, 34),
    P_NSM(2, 36),  P_NSM(2, 37),  P_N(5, 1),     P_N(5, 2),     P_N(5, 6),     P_N(5, 29),    P_N(6, 1),
    P_N(6, 2),     P_N(6, 5),     P_N(6, 29),    P_FOUR_NS(22), P_NSM(22, 36), P_NSM(22, 37), P_FOUR_NS(23),
    P_NSM(23, 36), P_NSM(23, 37), P_FOUR_NS(24), P_N(24, 18),   P_NSM(24, 36), P_NSM(24, 37), P_FOUR_NS(25),
    P_N(25, 18),   P_N(25, 29),   P_NS(25, 34),  P_NS(25, 35),  P_NSM(25, 36), P_NSM(25, 37), P_FOUR_NS(26),
    P_NS(26, 36),  P_NS(26, 37),  P_FOUR_NS(27), P_NS(27, 36),  P_NS(27, 37),  P_FOUR_NS(28), P_NS(28, 36),
    P_NS(28, 37),  P_FOUR_NS(29), P_N(29, 29),   P_NS(29, 36),  P_NS(29, 37),  P_FOUR_NS(30), P_NS(30, 36),
    P_NS(30, 37),  P_FOUR_N(31),  P_FOUR_N(32),  P_FOUR_N(33),  P_NS(34, 1),   P_NS(34, 2),   P_N(34, 5),
    P_N(34, 6),    P_NS(34, 37),  P_FOUR_NS(36), P_NS(36, 37),  P_FOUR_NS(37), P_NS(37, 36),
};

// Splits the key and searches the list in order. 0x00190024 means source 25 and target 36; the top
// bit of the source half is ignored, so 0x80190024 finds the same entry.
const PairEntry* FindPair(uint32_t key) {
  const uint32_t s = (key >> 16) & 0x7FFF, d = key & 0xFFFF;
  for (const PairEntry& e : kPairs)
    if (e.src == s && e.dst == d) return &e;
  return nullptr;
}

// Tests the width alone, so grey sources of 1 to 8 bits pass too; their palette is stored, but
// Read never looks at it for grey formats.
bool PaletteBits(int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

}  // namespace

bool CodecRowConverterHasPair(uint32_t key) {
  return FindPair(key) != nullptr;
}

// Builds a record in the normal mode with no palettes and no masked routine. The out pointer is
// cleared before anything can fail, and on success the caller owns the record and releases it with
// CodecRowConverterDestroy.
CodecStatus CodecRowConverterCreate(uint32_t key, CodecRowConverter** out) {
  if (!out) return CodecBadArgument;
  *out = nullptr;
  auto* rc = static_cast<CodecRowConverter*>(CodecMemAlloc(nullptr, sizeof(CodecRowConverter)));
  if (!rc) return CodecNoMemory;
  // Clearing matters because SetPalettes and Destroy hand the palette pointers to the free call,
  // and because zero means off for the settings.
  std::memset(rc, 0, sizeof(*rc));
  const PairEntry* e = FindPair(key);
  if (!e) {
    CodecMemFree(nullptr, rc);
    return CodecUnsupported;
  }
  rc->key = key;
  rc->sourceBits = CodecRowFormatBits(static_cast<int32_t>((key >> 16) & 0x7FFF));
  rc->targetBits = CodecRowFormatBits(static_cast<int32_t>(key & 0xFFFF));
  rc->routine = e->normal;
  // Sources in the mirrored channel order of their family.
  rc->swap = (e->src == 1 || e->src == 6 || e->src == 31 || e->src == 33 || e->src == 36) ? 1 : 0;
  rc->opaqueAlpha = 0xFF;
  *out = rc;
  return CodecOk;
}

void CodecRowConverterDestroy(CodecRowConverter* rc) {
  if (!rc) return;
  CodecMemFree(nullptr, rc->sourcePalette);
  CodecMemFree(nullptr, rc->targetPalette);
  CodecMemFree(nullptr, rc);
}

// Bakes the transparency settings into a private copy, so the setters must run first; later
// changes reach the palette only through another call. S and T need 4 bytes for each of the 2^bits
// entries. A null argument keeps the palette already held.
CodecStatus CodecRowConverterSetPalettes(CodecRowConverter* rc, const uint8_t* S, const uint8_t* T) {
  if (!rc) return CodecBadArgument;
  if (S && PaletteBits(rc->sourceBits)) {
    CodecMemFree(nullptr, rc->sourcePalette);
    // Cleared before allocating, so that a failure leaves no dangling pointer for Destroy to free
    // again. The row loop then uses the default palette.
    rc->sourcePalette = nullptr;
    const int32_t count = 1 << rc->sourceBits;
    auto* p = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 4 * count));
    if (!p) return CodecNoMemory;
    // The colour has blue in its low byte: 0xFF8000 is red 255, green 128, blue 0.
    const uint8_t rep[3] = {static_cast<uint8_t>(rc->replacementColor),
                            static_cast<uint8_t>(rc->replacementColor >> 8),
                            static_cast<uint8_t>(rc->replacementColor >> 16)};
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* s = S + 4 * i;
      uint8_t* d = p + 4 * i;
      auto set = [d](uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = a;
      };
      // Palette alpha is tested before index transparency, so it decides when both are on.
      if (rc->paletteAlpha && rc->keepTransparency) {
        // With a replacement colour, the fully transparent entries take it.
        if (rc->replacementColorSet && s[3] == 0)
          set(rep[0], rep[1], rep[2], rc->opaqueAlpha);
        else
          set(s[0], s[1], s[2], s[3]);
      } else if (rc->paletteAlpha) {
        // Transparency is not to be kept, so the entry is blended over white and made solid. Alpha
        // 0 gives plain white, alpha 255 leaves the colour as it was.
        const int32_t a = s[3];
        auto over = [a](int32_t c) { return static_cast<uint8_t>(255 + (((c - 255) * a) >> 8)); };
        set(over(s[0]), over(s[1]), over(s[2]), 255);
      } else if (rc->indexTransparency && i == rc->transparentIndex) {
        if (rc->replacementColorSet)
          set(rep[0], rep[1], rep[2], rc->opaqueAlpha);
        else if (rc->keepTransparency)
          set(s[0], s[1], s[2], 0);
        else
          set(255, 255, 255, 255);
      } else if (rc->indexTransparency) {
        set(s[0], s[1], s[2], 255);
      } else {
        // With neither setting on, the fourth byte is copied as given. Normal rows still write
        // alpha 255 unless the output override is active, because alphaInUse is off.
        std::memcpy(d, s, 4);
      }
    }
    rc->sourcePalette = p;
  }
  if (T && PaletteBits(rc->targetBits)) {
    CodecMemFree(nullptr, rc->targetPalette);
    rc->targetPalette = nullptr;
    const int32_t count = 1 << rc->targetBits;
    auto* p = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 4 * count));
    if (!p) return CodecNoMemory;
    std::memcpy(p, T, static_cast<size_t>(4 * count));
    rc->targetPalette = p;
  }
  return CodecOk;
}

// The row pointers are not checked; they must cover count pixels in the two formats of the key.
void CodecRowConverterConvert(const uint8_t* src, uint8_t* dst, int32_t count, const CodecRowConverter* rc) {
  if (!rc || !rc->routine || count <= 0) return;
  rc->routine(src, dst, count, rc);
}

// The masked routine is present only after CodecRowConverterSetMaskMode. A null mask also falls
// back to the current routine, which may be the second-pass one.
void CodecRowConverterConvertMasked(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t count,
                                    const CodecRowConverter* rc) {
  if (!rc || count <= 0) return;
  // A pair without a masked routine converts the colour and ignores the mask.
  if (rc->maskedRoutine && mask)
    rc->maskedRoutine(src, mask, dst, count, rc);
  else if (rc->routine)
    rc->routine(src, dst, count, rc);
}

// A pair without a second pass keeps its current routine, so the record stays usable after the
// error.
CodecStatus CodecRowConverterUseSecondPass(CodecRowConverter* rc) {
  if (!rc || rc->key == 0) return CodecBadArgument;
  const PairEntry* e = FindPair(rc->key);
  if (!e || !e->second) return CodecUnsupported;
  rc->routine = e->second;
  return CodecOk;
}

// Keeps the low byte. Blending sees the new value at once, but replacement entries of a palette
// take it only when the palettes are set.
void CodecRowConverterSetOpaqueAlpha(CodecRowConverter* rc, uint32_t value) {
  if (rc) rc->opaqueAlpha = static_cast<uint8_t>(value);
}
void CodecRowConverterSetReplacementColor(CodecRowConverter* rc, uint32_t color) {
  if (!rc) return;
  rc->replacementColor = color;
  // A separate flag is needed because colour 0 is a valid black.
  rc->replacementColorSet = 1;
}
void CodecRowConverterSetIndexTransparency(CodecRowConverter* rc, int32_t value) {
  if (!rc) return;
  rc->indexTransparency = value;
  // This setter and CodecRowConverterSetPaletteAlpha both overwrite alphaInUse, so the later call
  // decides it: passing 0 here after turning palette alpha on switches alpha use off.
  rc->alphaInUse = value;
}
void CodecRowConverterSetPaletteAlpha(CodecRowConverter* rc, int32_t value) {
  if (!rc) return;
  rc->paletteAlpha = value;
  rc->alphaInUse = value;
}
void CodecRowConverterSetKeepTransparency(CodecRowConverter* rc, int32_t value) {
  if (rc) rc->keepTransparency = value;
}
// Compared with the entry number while the palette is prepared; an index outside the palette
// matches no entry.
void CodecRowConverterSetTransparentIndex(CodecRowConverter* rc, int32_t index) {
  if (rc) rc->transparentIndex = index;
}
void CodecRowConverterSetOutputAlpha(CodecRowConverter* rc, int32_t on, int32_t value) {
  if (!rc) return;
  rc->outputAlphaOverride = on;
  rc->outputAlphaValue = value;
}
// Installs the masked routine if the pair has one. Until this call ConvertMasked ignores its mask.
void CodecRowConverterSetMaskMode(CodecRowConverter* rc, int32_t value) {
  if (!rc) return;
  rc->maskMode = value;
  const PairEntry* e = FindPair(rc->key);
  if (e && e->masked) rc->maskedRoutine = e->masked;
}

// The override has an effect only with value 0, where the scale is turned round: alpha 255 becomes
// 0, and 0 is also the result when alpha is not in use. The record must not be null.
uint8_t CodecRowConverterOutputAlpha(const CodecRowConverter* rc, uint8_t a) {
  if (rc->outputAlphaOverride && rc->outputAlphaValue == 0)
    return rc->alphaInUse ? static_cast<uint8_t>(255 - a) : 0;
  return rc->alphaInUse ? a : 255;
}
