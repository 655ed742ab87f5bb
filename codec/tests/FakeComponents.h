/*
 * Fakes a decoder and an encoder behind the component slot tables, driven by config structs that
 * the test owns. The factory for a slot number builds a component that borrows the config stored
 * in that slot. The calls on the component read their settings there and write back what they were
 * asked, so the record outlives the component. Position, region and scale live in the decoder
 * itself and begin afresh with each instance. Set the region before the output size, because the
 * scale is worked out from the region.
 */
#pragma once
// Test components for the session tests: a decoder over an in-memory image that delivers rows one
// at a time (optionally in several passes) or, like the JPEG decoder, whole regions at 1/1 to 1/8,
// and an encoder that records the rows it is given.

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "codec/CodecSession.h"

namespace fake {

// Settings come first and the record of calls after them, but two settings also change during a
// run: an accepted output format overwrites rowFormat, and a progress write overwrites progress.
// Reset the struct if a second run should start from the same state.
struct DecoderConfig {
  uint32_t id = 0x81001204;
  CodecStatus openStatus = CodecOk;
  int32_t width = 0, height = 0;
  CodecRowFormat rowFormat = CodecRowBgr24;
  int32_t bytesPerPixel = 3;
  std::vector<uint8_t> pixels;      // width * height * bytesPerPixel, tightly packed
  std::vector<uint8_t> secondPass;  // rows of the second pass (multi-pass only)
  std::vector<uint8_t> palette;     // 4-byte entries
  int32_t passes = 0;               // 0: property 0x1401 not answered
  bool band = false;                // regions per call at 1/2^shift
  bool hasFrame = false;
  uint8_t frame[32] = {};
  CodecProgress progress{};
  bool acceptsOutput = false;
  int32_t chromaX = 0, chromaY = 0;  // band mode, three planes of 8 bits: the chroma factors
  std::vector<uint8_t> chroma
      [2];  // (width / chromaX) x (height / chromaY) each         // takes property 3 and delivers those rows
  // What happened.
  std::vector<uint32_t> outputsOffered;
  // Holds the last value written to CodecPropDelivery. It is recorded without switching the mode,
  // which follows `band` alone.
  uint32_t property1 = 0;
  // The caller's pointer is stored, not the text, so compare it while the caller's string is still
  // alive.
  const wchar_t* openedName = nullptr;
  uint32_t openedFormat = 0;
  int opens = 0;
  int processCalls = 0;
  std::map<int, std::vector<int>> rowDecodes;  // shift -> decodes per reduced row
  // The plane-0 pointer of each call, which shows whether rows went straight into a given buffer
  // or through another one.
  std::vector<uint8_t*> processTargets;
  std::vector<CodecRect> regionsWritten;
};

// rowBytes must be set before the first rows arrive. While it is 0 the calls are still logged, but
// no row bytes are kept.
struct EncoderConfig {
  uint32_t id = 0x81002001;
  CodecStatus openStatus = CodecOk;
  CodecRowFormat accepts = 0;  // 0: keep whatever is offered
  int opens = 0;
  CodecEncodeParams params{};
  std::vector<int32_t> bands;
  std::vector<const uint8_t*> planesSeen;
  std::vector<uint8_t> rows;  // plane-0 bytes of every row, each `rowBytes` long
  int32_t rowBytes = 0;
  std::vector<uint8_t> chromaSeen;  // the first byte of plane 1 of every call with one
};

// The factories copy the pointer out of its slot when they run and the components use it
// unchecked, so fill the slot before a component is created.
inline DecoderConfig* g_decoders[4] = {};
inline EncoderConfig* g_encoders[2] = {};

// `base` has to stay the first member, because D() turns a component pointer back into a Decoder
// by a plain cast.
struct Decoder {
  CodecComponent base;
  DecoderConfig* cfg;
  // Counts the rows delivered over all passes in row mode. With a height of 4, a counter of 6
  // means row 2 of pass 1.
  int32_t counter = 0;
  CodecRect region{};
  int32_t out[2] = {0, 0};
  uint32_t shift = 0;
};

inline Decoder* D(CodecComponent* c) {
  return reinterpret_cast<Decoder*>(c);
}

// Rounds up for a non-negative a and a positive b: CeilDiv(17, 8) is 24 / 8 = 3.
inline int32_t CeilDiv(int32_t a, int32_t b) {
  return (a + b - 1) / b;
}

// The open is counted and the region and output size are set to the full image even when
// openStatus is a failure.
inline CodecStatus DecOpen(CodecComponent* c, void*) {
  ++D(c)->cfg->opens;
  D(c)->region = CodecRect{0, 0, D(c)->cfg->width, D(c)->cfg->height};
  D(c)->out[0] = D(c)->cfg->width;
  D(c)->out[1] = D(c)->cfg->height;
  return D(c)->cfg->openStatus;
}
inline CodecStatus DecClose(CodecComponent* c) {
  delete D(c);
  return CodecOk;
}
inline CodecStatus DecGetId(CodecComponent* c, uint32_t* id) {
  *id = D(c)->cfg->id;
  return CodecOk;
}
// The left edge rounds down and the right edge up, so the reduced region covers every source pixel
// it touches. For columns 5 to 17 at shift 2 that is 5 - 1 = 4 pixels, or 12 bytes at 3 bytes
// each.
inline int32_t ReducedPitch(const Decoder* d) {
  const int32_t t = 1 << d->shift;
  return (CeilDiv(d->region.right, t) - d->region.left / t) * d->cfg->bytesPerPixel;
}
inline CodecStatus DecGet(CodecComponent* c, uint16_t id, void* buf, int32_t size) {
  Decoder* d = D(c);
  DecoderConfig* cfg = d->cfg;
  // A buffer that is too small is refused untouched, while a larger one is accepted and filled
  // just at its start.
  auto put = [&](const void* v, int32_t n) {
    if (size < n) return CodecBadArgument;
    std::memcpy(buf, v, static_cast<size_t>(n));
    return CodecOk;
  };
  switch (id) {
    case CodecPropDelivery: {
      int32_t v = cfg->band ? CodecDeliveryBands : CodecDeliveryRows;
      return put(&v, 4);
    }
    case CodecPropImageSize: {
      int32_t v[2] = {cfg->width, cfg->height};
      return put(v, 8);
    }
    case CodecPropPaletteSize: {
      if (cfg->palette.empty()) return CodecUnsupported;
      int32_t n = static_cast<int32_t>(cfg->palette.size() / 4);
      return put(&n, 4);
    }
    // Unlike the other properties, a short buffer is not refused here: it receives as much of the
    // palette as fits.
    case CodecPropPalette:
      std::memcpy(buf, cfg->palette.data(), std::min<size_t>(static_cast<size_t>(size), cfg->palette.size()));
      return CodecOk;
    case CodecPropProgress:
      return cfg->band ? put(&cfg->progress, 16) : CodecUnsupported;
    case CodecPropSourceRegion: {
      // Like the JPEG decoder: the region in the pixels of the current scale.
      if (!cfg->band) return CodecUnsupported;
      const int32_t t = 1 << d->shift;
      const CodecRect scaled{d->region.left / t, d->region.top / t, CeilDiv(d->region.right, t),
                             CeilDiv(d->region.bottom, t)};
      return put(&scaled, 16);
    }
    // Gives back the size last requested, not the reduced size that the chosen shift really
    // produces.
    case CodecPropOutputSize:
      return put(d->out, 8);
    case CodecPropNativeRowFormat:
      return put(&cfg->rowFormat, 4);
    case CodecPropFrameInfo:
      return cfg->hasFrame ? put(cfg->frame, 32) : CodecUnsupported;
    case CodecPropPassCount:
      return cfg->passes > 0 ? put(&cfg->passes, 4) : CodecUnsupported;
    // Plane 0 needs the pitch times the reduced rows of the region. The other two entries stay 0,
    // also when chroma planes are configured.
    case CodecPropBandSizes: {
      const int32_t t = 1 << d->shift;
      int32_t v[3] = {ReducedPitch(d) * (CeilDiv(d->region.bottom, t) - d->region.top / t), 0, 0};
      return put(v, 12);
    }
    case CodecPropBandPitches: {
      int32_t v[3] = {ReducedPitch(d), 0, 0};
      return put(v, 12);
    }
    default:
      return CodecUnsupported;
  }
}
inline CodecStatus DecSet(CodecComponent* c, uint16_t id, const void* buf, int32_t size) {
  Decoder* d = D(c);
  switch (id) {
    case CodecPropDelivery:
      std::memcpy(&d->cfg->property1, buf, 4);
      return CodecOk;
    // The offer is logged before the decision, so refused formats show up in outputsOffered too.
    // Accepting one changes the reported format but converts nothing: `pixels` and bytesPerPixel
    // must already suit it.
    case CodecPropOutputRowFormat: {
      uint32_t v;
      std::memcpy(&v, buf, 4);
      d->cfg->outputsOffered.push_back(v);
      if (!d->cfg->acceptsOutput) return CodecUnsupported;
      d->cfg->rowFormat = static_cast<CodecRowFormat>(v);
      return CodecOk;
    }
    case CodecPropProgress:
      if (size != 16) return CodecBadArgument;
      std::memcpy(&d->cfg->progress, buf, 16);
      return CodecOk;
    // The region is written in full-size source pixels, whereas DecGet returns it divided by the
    // current scale.
    case CodecPropSourceRegion:
      if (size != 16) return CodecBadArgument;
      std::memcpy(&d->region, buf, 16);
      d->cfg->regionsWritten.push_back(d->region);
      return CodecOk;
    case CodecPropOutputSize: {
      if (size != 8) return CodecBadArgument;
      std::memcpy(d->out, buf, 8);
      // Starts again from full size, then halves until the region's reduced width fits the
      // requested width, or 1/8 is reached. A region 100 wide with 30 requested goes 100, 50, 25
      // and stops at shift 2. The height plays no part.
      d->shift = 0;
      while (d->shift < 3 &&
             CeilDiv(d->region.right, 1 << d->shift) - d->region.left / (1 << d->shift) > d->out[0])
        ++d->shift;
      return CodecOk;
    }
    default:
      return CodecUnsupported;
  }
}
inline CodecStatus DecProcess(CodecComponent* c, void* argument) {
  Decoder* d = D(c);
  DecoderConfig* cfg = d->cfg;
  auto* a = static_cast<CodecDecodeRowArgs*>(argument);
  ++cfg->processCalls;
  cfg->processTargets.push_back(a->planes[0]);
  const int32_t bpp = cfg->bytesPerPixel;
  // Row mode ignores the region and the shift. A row count of 0 or less still delivers one row.
  if (!cfg->band) {
    // As many rows as asked, one after another.
    const int32_t wanted = std::max(1, *a->rowCount);
    *a->firstRow = d->counter % cfg->height;
    // One call may run over the end of a pass: row and pass are worked out anew for each line, and
    // firstRow names the first of them.
    for (int32_t i = 0; i < wanted; ++i) {
      const int32_t row = d->counter % cfg->height;
      const int32_t pass = d->counter / cfg->height;
      // Passes after the first take secondPass if there is one, otherwise they repeat `pixels`.
      const std::vector<uint8_t>& src =
          (pass > 0 && !cfg->secondPass.empty()) ? cfg->secondPass : cfg->pixels;
      std::memcpy(a->planes[0] + static_cast<int64_t>(i) * a->pitches[0],
                  src.data() + static_cast<size_t>(row) * cfg->width * bpp,
                  static_cast<size_t>(cfg->width) * bpp);
      ++d->counter;
    }
    *a->rowCount = wanted;
    return CodecOk;
  }
  const int32_t t = 1 << d->shift;
  const int32_t x0 = d->region.left / t, x1 = CeilDiv(d->region.right, t);
  const int32_t y0 = d->region.top / t, y1 = CeilDiv(d->region.bottom, t);
  // Sized for the whole reduced image, not the region, so resizing at the same shift keeps the
  // counts and a row decoded twice shows as 2.
  std::vector<int>& decodes = cfg->rowDecodes[static_cast<int>(d->shift)];
  decodes.resize(static_cast<size_t>(CeilDiv(cfg->height, t)));
  int32_t rows = y1 - y0;
  // A positive count caps the band, and 0 or less means the whole region. Every call starts at the
  // top of the region again, so the caller moves on by writing a new region.
  if (*a->rowCount > 0) rows = std::min(rows, *a->rowCount);
  for (int32_t y = 0; y < rows; ++y) {
    ++decodes[static_cast<size_t>(y0 + y)];
    uint8_t* dst = a->planes[0] + static_cast<int64_t>(y) * a->pitches[0];
    for (int32_t x = x0; x < x1; ++x) {
      // Reduced pixels are picked, not averaged: at shift 2, pixel 3 is source column 12, which
      // lets a test predict exact values.
      const int32_t sx = std::min(cfg->width - 1, x * t), sy = std::min(cfg->height - 1, (y0 + y) * t);
      std::memcpy(dst + (x - x0) * bpp,
                  cfg->pixels.data() + (static_cast<size_t>(sy) * cfg->width + sx) * bpp,
                  static_cast<size_t>(bpp));
    }
  }
  // Both factors must be set together, since chromaY is a divisor as well. With factors of 2, a
  // band of 8 rows fills 4 chroma rows, and columns 4 to 9 become chroma columns 2 to 4.
  if (cfg->chromaX > 0) {
    const int32_t h = cfg->chromaX, v = cfg->chromaY, cw = cfg->width / h, ch = cfg->height / v;
    for (int p = 0; p < 2; ++p) {
      for (int32_t y = 0; y < rows / v; ++y) {
        uint8_t* dst = a->planes[p + 1] + static_cast<int64_t>(y) * a->pitches[p + 1];
        for (int32_t x = x0 / h; x < CeilDiv(x1, h); ++x) {
          const int32_t sx = std::min(cw - 1, x * t), sy = std::min(ch - 1, (y0 / v + y) * t);
          dst[x - x0 / h] = cfg->chroma[p][static_cast<size_t>(sy) * cw + sx];
        }
      }
    }
  }
  *a->firstRow = y0;
  *a->rowCount = rows;
  return CodecOk;
}
inline const CodecComponentSlots kDecoderSlots = {DecOpen, DecClose, DecGetId,  nullptr,
                                                  DecGet,  DecSet,   DecProcess};

inline CodecStatus DecOpenNamed(CodecComponent* c, CodecStream* stream, const wchar_t* name,
                                CodecImageFormat format) {
  D(c)->cfg->openedName = name;
  D(c)->cfg->openedFormat = format;
  return DecOpen(c, stream);
}
// The plain table comes first, so the property and process calls are shared and just the open by
// name is added.
inline const CodecNamedDecoderSlots kNamedDecoderSlots = {kDecoderSlots, nullptr, DecOpenNamed};

// A plug-in decoder under the id that is opened with its file name.
template <int Slot>
CodecStatus NamedDecoderFactory(CodecManager* m, CodecComponent** out) {
  if (m == nullptr || out == nullptr) return CodecBadArgument;
  *out = &(new Decoder{{&kNamedDecoderSlots}, g_decoders[Slot]})->base;
  return CodecOk;
}

// A factory receives no user data, so the slot number is compiled into it and each slot has a
// function of its own.
template <int Slot>
CodecStatus DecoderFactory(CodecManager* m, CodecComponent** out) {
  if (m == nullptr || out == nullptr) return CodecBadArgument;
  // Every call makes a new instance, which DecClose deletes.
  auto* d = new Decoder{{&kDecoderSlots}, g_decoders[Slot]};
  *out = &d->base;
  return CodecOk;
}

// As in Decoder, `base` must stay first for the cast in E().
struct Encoder {
  CodecComponent base;
  EncoderConfig* cfg;
};
inline Encoder* E(CodecComponent* c) {
  return reinterpret_cast<Encoder*>(c);
}
inline CodecStatus EncOpen(CodecComponent* c, void* arg) {
  ++E(c)->cfg->opens;
  // Copied by value so that the test can inspect the parameters after the caller's block is gone.
  E(c)->cfg->params = *static_cast<CodecEncodeParams*>(arg);
  return E(c)->cfg->openStatus;
}
inline CodecStatus EncClose(CodecComponent* c) {
  delete E(c);
  return CodecOk;
}
inline CodecStatus EncGetId(CodecComponent* c, uint32_t* id) {
  *id = E(c)->cfg->id;
  return CodecOk;
}
inline CodecStatus EncGet(CodecComponent*, uint16_t, void*, int32_t) {
  return CodecUnsupported;
}
inline CodecStatus EncSet(CodecComponent* c, uint16_t id, const void* buf, int32_t size) {
  if (id == CodecPropEncRowFormat && size == 4) {
    // The encoder answers by overwriting the caller's format through the const pointer, so the
    // buffer passed in must be writable.
    if (E(c)->cfg->accepts != 0) std::memcpy(const_cast<void*>(buf), &E(c)->cfg->accepts, 4);
    return CodecOk;
  }
  return CodecUnsupported;
}
inline CodecStatus EncProcess(CodecComponent* c, void* argument) {
  EncoderConfig* cfg = E(c)->cfg;
  auto* a = static_cast<CodecEncodeRowArgs*>(argument);
  cfg->bands.push_back(*a->rowCount);
  cfg->planesSeen.push_back(a->planes[0]);
  if (a->planes[1] != nullptr) cfg->chromaSeen.push_back(a->planes[1][0]);
  for (int32_t r = 0; r < *a->rowCount; ++r) {
    const uint8_t* row = a->planes[0] + static_cast<int64_t>(r) * a->pitches[0];
    // Copies rowBytes per row and skips the pitch padding: two rows of 12 bytes at a pitch of 16
    // add 24 bytes.
    cfg->rows.insert(cfg->rows.end(), row, row + cfg->rowBytes);
  }
  return CodecOk;
}
inline const CodecComponentSlots kEncoderSlots = {EncOpen, EncClose, EncGetId,  nullptr,
                                                  EncGet,  EncSet,   EncProcess};

template <int Slot>
CodecStatus EncoderFactory(CodecManager* m, CodecComponent** out) {
  if (m == nullptr || out == nullptr) return CodecBadArgument;
  *out = &(new Encoder{{&kEncoderSlots}, g_encoders[Slot]})->base;
  return CodecOk;
}

// A memory stream holding the first bytes of a file of the given format, enough for sniffing.
inline std::vector<uint8_t> Signature(CodecImageFormat format) {
  switch (format) {
    case CodecFormatPng:
      return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
              0,    0,   4,   0,   0,    0,    4,    8,    2, 0, 0, 0,  0,   0,   0,   0};
    case CodecFormatJpeg:
      return {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    case CodecFormatOther:
      return {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
    case CodecFormatWbmp:
      return {0, 0, 4, 4, 0, 0, 0, 0};
    case CodecFormatGif:
      return {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
    default:
      return {'?', '?', '?', '?', '?', '?', '?', '?'};
  }
}

}  // namespace fake
