#include "codec/jpeg/JpegComponents.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "codec/CodecSession.h"
#include "codec/CodecStream.h"
#include "codec/CodecText.h"
#include "codec/jpeg/JpegCodecCore.h"

namespace {

constexpr uint32_t kServiceTuning = 0x92000001;
constexpr uint32_t kCodeSampling24 = 0x50000813;
constexpr uint32_t kCodeSampling14 = 0x50000803;
constexpr uint32_t kCodeSampling31 = 0x50000820;

int32_t CeilDiv(int32_t a, int32_t b) {
  return b > 0 ? static_cast<int32_t>((int64_t{a} + b - 1) / b) : 0;
}
int32_t FloorDiv(int32_t a, int32_t b) {
  return b > 0 ? a / b : 0;
}

CodecStatus DecStatus(JpegStatus st) {
  return CodecMapCoreStatus(st, 1);
}
CodecStatus EncStatus(JpegStatus st) {
  return CodecMapCoreStatus(st, 0);
}

CodecStatus CommonVersion(int32_t* major, int32_t* minor, int32_t* build, char* text, int32_t textSize) {
  if (major != nullptr) *major = 2;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 2;
  if (text != nullptr) CodecFormatVersion(2, 0, 2, "01252007", text, textSize);
  return CodecOk;
}

// Instance set-up shared by both factories: the instance comes from the manager's allocator and
// carries a session memory context on that allocator.
template <typename T>
CodecStatus CreateInstance(CodecManager* manager, const CodecComponentSlots* slots, CodecComponent** out) {
  if (manager == nullptr || out == nullptr) return CodecBadArgument;
  CodecAllocator allocator = nullptr;
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, 8) != CodecOk) allocator = nullptr;
  auto* self = static_cast<T*>(CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(T))));
  if (self == nullptr) return CodecNoMemory;
  std::memset(static_cast<void*>(self), 0, sizeof(T));
  self->base.slots = slots;
  self->manager = manager;
  self->mem = CodecSessionMemCreate(allocator);
  if (self->mem == nullptr) {
    CodecMemFree(allocator, self);
    return CodecNoMemory;
  }
  uint8_t tuning[8];
  CodecGetService(manager, kServiceTuning, tuning, 8);  // present or not, it changes nothing
  *out = &self->base;
  return CodecOk;
}

template <typename T>
void FreeInstance(T* self) {
  CodecAllocator allocator = self->mem != nullptr ? self->mem->allocator : nullptr;
  if (self->mem != nullptr) CodecSessionMemDestroy(self->mem);
  CodecMemFree(allocator, self);
}

// ---------------------------------------------------------------------------------------------
// Decoder.

struct JpegDecoderComponent {
  CodecComponent base;
  CodecManager* manager;
  JpegDecoder* core;
  CodecSessionMem* mem;
  int32_t precision;
  int32_t componentCount;
  int32_t width, height;
  int32_t regionSize[2];
  CodecRect requested;
  CodecRect effective;
  CodecRect scaled;
  int32_t scale;
  uint8_t userValues[16];
  uint32_t reportedFormat;
  int32_t rgbCoded;
  uint32_t nativeFormat;
  int32_t subH, subV;
  int32_t planeSizes[3];
  int32_t planePitches[3];
  int32_t wholeImage;
  int32_t layout;
  int32_t mcuW, mcuH;
};

struct IndexRecord {  // the core's scan-index record: size, then the pointer at offset 8
  int32_t size;
  int32_t reserved;
  void* pointer;
};
static_assert(sizeof(IndexRecord) == 16);

JpegDecoderComponent* Dec(CodecComponent* c) {
  return reinterpret_cast<JpegDecoderComponent*>(c);
}

// Plane pitches and sizes of the scaled region, computed in 64 bits; false when a plane would not
// fit the 32-bit sizes the properties report.
bool ComputePlanes(JpegDecoderComponent* d) {
  const CodecRect& r = d->scaled;
  const int64_t bits = int64_t{d->precision} * (d->rgbCoded != 0 ? 3 : 1);
  const int64_t lumaPitch = ((int64_t{CeilDiv(r.right - r.left, d->mcuW)} * d->mcuW * bits + 31) >> 5) << 2;
  const int64_t rows = int64_t{d->mcuH} * CeilDiv(r.bottom - r.top, d->mcuH);
  const int64_t chromaPitch = (lumaPitch + d->subH - 1) / d->subH;
  const int64_t lumaSize = lumaPitch * rows;
  const int64_t chromaSize = chromaPitch * ((rows + d->subV - 1) / d->subV);
  if (lumaSize > INT32_MAX || chromaSize > INT32_MAX) return false;
  d->planePitches[0] = static_cast<int32_t>(lumaPitch);
  d->planeSizes[0] = static_cast<int32_t>(lumaSize);
  for (int c = 1; c < 3; ++c) {
    d->planePitches[c] = static_cast<int32_t>(chromaPitch);
    d->planeSizes[c] = static_cast<int32_t>(chromaSize);
  }
  return true;
}

void AlignToMcus(JpegDecoderComponent* d, const CodecRect& in) {
  const int32_t s = d->scale, W = d->width, H = d->height, mw = d->mcuW, mh = d->mcuH;
  // Clipped to the image on both sides: a request reaching left of or above it starts at 0.
  const auto clip = [](int64_t v, int32_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit));
  };
  const int32_t x0 = clip(int64_t{in.left} * s, W), y0 = clip(int64_t{in.top} * s, H);
  const int32_t x1 = clip(int64_t{in.right} * s, W), y1 = clip(int64_t{in.bottom} * s, H);
  const int32_t ax0 = std::min(W, mw * FloorDiv(x0, mw));
  const int32_t ay0 = std::min(H, mh * FloorDiv(y0, mh));
  const int32_t ax1 = std::max(ax0, std::min(W, mw * CeilDiv(x1, mw)));
  const int32_t ay1 = std::max(ay0, std::min(H, mh * CeilDiv(y1, mh)));
  d->scaled = CodecRect{ax0 / s, ay0 / s, CeilDiv(ax1, s), CeilDiv(ay1, s)};
  d->regionSize[0] = d->scaled.right - d->scaled.left;
  d->regionSize[1] = d->scaled.bottom - d->scaled.top;
  const CodecRect& q = d->requested;
  if (q.right == q.left || q.bottom == q.top)
    d->effective = d->scaled;
  else
    d->effective =
        CodecRect{d->scaled.left * s, d->scaled.top * s, d->scaled.right * s, d->scaled.bottom * s};
  d->wholeImage = (d->wholeImage != 0 && ax0 == 0 && ay0 == 0 && ax1 == W && ay1 == H) ? 1 : 0;
}

CodecRect ScaleDown(const CodecRect& r, int32_t s) {
  return CodecRect{FloorDiv(r.left, s), FloorDiv(r.top, s), CeilDiv(r.right, s), CeilDiv(r.bottom, s)};
}

CodecStatus DecClose(CodecComponent* self) {
  if (self == nullptr) return CodecBadArgument;
  JpegDecoderComponent* d = Dec(self);
  if (d->core != nullptr) JpegDecoderDestroy(d->core);
  FreeInstance(d);
  return CodecOk;
}

CodecStatus DecGetId(CodecComponent*, uint32_t* outId) {
  if (outId == nullptr) return CodecBadArgument;
  *outId = CodecIdJpegDecoder;
  return CodecOk;
}

CodecStatus DecGetVersion(CodecComponent*, int32_t* major, int32_t* minor, int32_t* build, char* text,
                          int32_t textSize) {
  return CommonVersion(major, minor, build, text, textSize);
}

CodecStatus DecOpenSteps(JpegDecoderComponent* d, CodecStream* stream) {
  const int32_t start = CodecStreamTell(stream);
  const int32_t size = CodecStreamGetSize(stream);
  CodecStreamSeek(stream, CodecSeekStart, start);
  int32_t bufferSize = 131072;
  if (size >= 0 && size < 131072) bufferSize = std::min(131072, CeilDiv(size, 1024) * 1024);
  JpegDecoderCreateParams params{};
  params.stream = stream;
  params.readerBufferSize = bufferSize;
  JpegStatus st = JpegDecoderCreate(&d->core, &params);
  if (st != JpegOk) {
    d->core = nullptr;
    return DecStatus(st);
  }

  int32_t layout = 0;
  st = JpegDecoderGetProperty(d->core, JpegDecPropLayout, &layout, 4);
  if (st != JpegOk) return DecStatus(st);
  int32_t sampling[2] = {0, 0};
  uint32_t native = 0;
  int32_t h = 1, v = 1;
  switch (layout) {
    case JpegLayout420:
      native = CodecRowYuvH2V2, h = 2, v = 2;
      break;
    case JpegLayout422:
      native = CodecRowYuvH2V1, h = 2, v = 1;
      break;
    case JpegLayout440:
      native = CodecRowYuvH1V2, h = 1, v = 2;
      break;
    case JpegLayout444:
      native = CodecRowYuvH1V1;
      break;
    case JpegLayoutGrey:
      native = CodecRowGrey8;
      break;
    case JpegLayoutOther:
      st = JpegDecoderGetProperty(d->core, JpegDecPropSampling, sampling, 8);
      if (st != JpegOk) return DecStatus(st);
      if (sampling[0] == 2 && sampling[1] == 1) {
        layout = JpegLayout422, native = CodecRowYuvH2V1, h = 2, v = 1;
      } else if (sampling[0] == 2 && sampling[1] == 4) {
        native = kCodeSampling24, h = 2, v = 4;
      } else if (sampling[0] == 4 && sampling[1] == 1) {
        native = CodecRowYuvH4V1, h = 4, v = 1;
      } else if (sampling[0] == 1 && sampling[1] == 4) {
        native = kCodeSampling14, h = 1, v = 4;
      } else if (sampling[0] == 3 && sampling[1] == 1) {
        native = kCodeSampling31, h = 3, v = 1;
      } else {
        return CodecUnsupported;
      }
      break;
    default:
      return CodecUnsupported;
  }
  d->layout = layout;

  int32_t imageSize[2] = {0, 0}, mcu[2] = {0, 0}, mcuCount[2] = {0, 0};
  st = JpegDecoderGetProperty(d->core, JpegDecPropImageSize, imageSize, 8);
  if (st == JpegOk) st = JpegDecoderGetProperty(d->core, JpegDecPropComponents, &d->componentCount, 4);
  if (st == JpegOk) st = JpegDecoderGetProperty(d->core, JpegDecPropPrecision, &d->precision, 4);
  if (st == JpegOk) st = JpegDecoderGetProperty(d->core, JpegDecPropMcuSize, mcu, 8);
  if (st == JpegOk) st = JpegDecoderGetProperty(d->core, JpegDecPropMcuCount, mcuCount, 8);
  if (st != JpegOk) return DecStatus(st);
  if (imageSize[0] <= 0 || imageSize[1] <= 0 || mcu[0] <= 0 || mcu[1] <= 0) return CodecBadData;
  // Frames past the pixel limit are refused before any plane is sized or made.
  if (CodecExceedsPixelLimit(imageSize[0], imageSize[1])) return CodecNoMemory;
  d->width = imageSize[0];
  d->height = imageSize[1];
  d->mcuW = mcu[0];
  d->mcuH = mcu[1];
  d->requested = d->effective = d->scaled = CodecRect{0, 0, d->width, d->height};
  d->regionSize[0] = (d->width + 1) & ~1;
  d->regionSize[1] = (d->height + 1) & ~1;
  d->scale = 1;
  d->nativeFormat = native;
  d->reportedFormat = native;
  d->subH = h;
  d->subV = v;

  int32_t rgb = 0;
  st = JpegDecoderGetProperty(d->core, JpegDecPropRgb, &rgb, 4);
  if (st != JpegOk) return DecStatus(st);
  if (rgb == 0) {
    d->wholeImage = 1;
  } else {
    if (h != 1 || v != 1) return CodecUnsupported;
    d->rgbCoded = 1;
  }
  if (!ComputePlanes(d)) return CodecNoMemory;
  return CodecOk;
}

CodecStatus DecOpen(CodecComponent* self, void* argument) {
  if (self == nullptr || argument == nullptr) return CodecBadArgument;
  JpegDecoderComponent* d = Dec(self);
  if (d->core != nullptr) return CodecRefused;
  auto* stream = static_cast<CodecStream*>(argument);
  const int32_t start = CodecStreamTell(stream);
  const CodecStatus status = DecOpenSteps(d, stream);
  if (status != CodecOk) {
    if (d->core != nullptr) JpegDecoderDestroy(d->core);
    d->core = nullptr;
    CodecStreamSeek(stream, CodecSeekStart, start);
  }
  return status;
}

CodecStatus GetIndex(JpegDecoder* core, IndexRecord* record) {
  *record = IndexRecord{};
  return DecStatus(JpegDecoderGetProperty(core, JpegDecPropIndex, record, 16));
}

CodecStatus DecGetProperty(CodecComponent* self, uint16_t id, void* buffer, int32_t size) {
  if (self == nullptr || buffer == nullptr) return CodecBadArgument;
  JpegDecoderComponent* d = Dec(self);
  auto put = [&](const void* value, int32_t bytes) {
    if (size != bytes) return CodecBadArgument;
    std::memcpy(buffer, value, static_cast<size_t>(bytes));
    return CodecOk;
  };
  auto putI32 = [&](int32_t value) { return put(&value, 4); };
  switch (id) {
    case CodecPropDelivery:
      return putI32(CodecDeliveryBands);
    case CodecPropImageSize: {
      const int32_t wh[2] = {d->width, d->height};
      return put(wh, 8);
    }
    case CodecPropProgress:
      return put(d->userValues, 16);
    case CodecPropBitsPerPixel:
      return putI32(d->componentCount * d->precision);
    case CodecPropSourceRegion:
      return put(&d->scaled, 16);
    case CodecPropOutputSize:
      return put(d->regionSize, 8);
    case CodecPropNativeRowFormat: {
      const uint32_t format = d->rgbCoded != 0 ? static_cast<uint32_t>(CodecRowBgr24) : d->nativeFormat;
      if (size != 4) return CodecBadArgument;
      if (d->reportedFormat == 0) d->reportedFormat = format;
      return put(&format, 4);
    }
    case CodecPropJpegReserved1501:
      return CodecUnsupported;
    case CodecPropJpegReserved1503:
      return putI32(1);
    case CodecPropBandSizes:
      return put(d->planeSizes, 12);
    case CodecPropBandPitches:
      return put(d->planePitches, 12);
    case CodecPropJpegProgressive: {
      if (size != 4 || d->core == nullptr) return CodecBadArgument;
      int32_t mode = 0;
      const JpegStatus st = JpegDecoderGetProperty(d->core, JpegDecPropMode, &mode, 4);
      if (st != JpegOk) return DecStatus(st);
      return putI32(mode == 1 ? 1 : 0);
    }
    case CodecPropJpegRgbCoded:
      return putI32(d->rgbCoded);
    case CodecPropJpegReserved1508: {
      if (size < 4) return CodecBadArgument;
      const int32_t one = 1;
      std::memcpy(buffer, &one, 4);
      return CodecOk;
    }
    case CodecPropJpegSmallMcu: {
      if (size != 4 || d->core == nullptr) return CodecBadArgument;
      int32_t blocks = 0;
      const JpegStatus st = JpegDecoderGetProperty(d->core, JpegDecPropBlocksPerMcu, &blocks, 4);
      if (st != JpegOk) return DecStatus(st);
      return putI32(blocks < 8 ? 1 : 0);
    }
    case CodecPropJpegIndex:
    case CodecPropJpegIndexSize: {
      if (d->core == nullptr) return CodecRefused;
      IndexRecord record;
      const CodecStatus status = GetIndex(d->core, &record);
      if (status != CodecOk) return status;
      if (id == CodecPropJpegIndex) {
        if (size < static_cast<int32_t>(sizeof(void*))) return CodecBadArgument;
        std::memcpy(buffer, &record.pointer, sizeof(void*));
      } else {
        if (size < 4) return CodecBadArgument;
        std::memcpy(buffer, &record.size, 4);
      }
      return CodecOk;
    }
    case CodecPropJpegRestart:
      if (d->core == nullptr) return CodecRefused;
      return DecStatus(JpegDecoderGetProperty(d->core, JpegDecPropBuildIndex, buffer, size));
    case CodecPropJpegMcuSize: {
      const int32_t mcu[2] = {d->mcuW, d->mcuH};
      return put(mcu, 8);
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus RequestSize(JpegDecoderComponent* d, int32_t w, int32_t h) {
  const CodecRect& q = d->requested;
  int32_t chosen = 0;
  for (int32_t s = 1; s <= 8 && chosen == 0; s <<= 1) {
    if (CeilDiv(q.right, s) - FloorDiv(q.left, s) == w && CeilDiv(q.bottom, s) - FloorDiv(q.top, s) == h)
      chosen = s;
  }
  if (chosen == 0) {
    d->scale = 1;
    return CodecUnsupported;
  }
  JpegStatus st = JpegDecoderSetProperty(d->core, JpegDecPropScale, &chosen, 4);
  if (st != JpegOk) return DecStatus(st);
  int32_t scale = chosen;
  st = JpegDecoderGetProperty(d->core, JpegDecPropScale, &scale, 4);
  if (st != JpegOk) return DecStatus(st);
  d->scale = scale > 0 ? scale : 1;
  if (q.right == q.left || q.bottom == q.top) return CodecOk;
  AlignToMcus(d, ScaleDown(q, d->scale));
  return ComputePlanes(d) ? CodecOk : CodecNoMemory;
}

CodecStatus DecSetProperty(CodecComponent* self, uint16_t id, const void* buffer, int32_t size) {
  if (self == nullptr) return CodecBadArgument;
  JpegDecoderComponent* d = Dec(self);
  if (d->core == nullptr) return CodecRefused;
  if (size < 4) return CodecBadArgument;
  switch (id) {
    case CodecPropDelivery:
    case CodecPropImageSize:
    case CodecPropBitsPerPixel:
    case CodecPropJpegReserved1501:
      return CodecUnsupported;
    case CodecPropProgress: {
      if (size != 16) return CodecBadArgument;
      if (buffer != nullptr)
        std::memcpy(d->userValues, buffer, 16);
      else
        std::memset(d->userValues, 0, 16);
      return DecStatus(JpegDecoderSetProperty(d->core, JpegDecPropProgress, d->userValues, 16));
    }
    case CodecPropSourceRegion: {
      if (size != 16 || buffer == nullptr) return CodecOk;
      CodecRect r;
      std::memcpy(&r, buffer, 16);
      d->requested = r;
      d->effective = CodecRect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, d->width),
                               std::min(r.bottom, d->height)};
      AlignToMcus(d, ScaleDown(r, d->scale));
      ComputePlanes(d);
      return CodecOk;
    }
    case CodecPropOutputSize: {
      if (size != 8 || buffer == nullptr) return CodecBadArgument;
      int32_t wh[2];
      std::memcpy(wh, buffer, 8);
      return RequestSize(d, wh[0], wh[1]);
    }
    case CodecPropJpegReserved1508:
      return CodecOk;
    case CodecPropJpegStream:
      if (size != 8 || buffer == nullptr) return CodecBadArgument;
      return DecStatus(JpegDecoderSetProperty(d->core, JpegDecPropStream, buffer, 8));
    case CodecPropJpegIndex: {
      if (buffer == nullptr) return CodecBadArgument;
      IndexRecord record{size, 0, const_cast<void*>(buffer)};
      return DecStatus(JpegDecoderSetProperty(d->core, JpegDecPropIndex, &record, 16));
    }
    case CodecPropJpegIndexBudget:
      if (size != 4 || buffer == nullptr) return CodecBadArgument;
      return DecStatus(JpegDecoderSetProperty(d->core, JpegDecPropIndexBudget, buffer, 4));
    default:
      return CodecBadArgument;
  }
}

// Decodes the effective region MCU row by MCU row into the planes.
JpegStatus DecodeRegion(JpegDecoderComponent* d, uint8_t* const planes[3], const int32_t pitches[3]) {
  uint8_t* p[3] = {planes[0], planes[1], planes[2]};
  const int32_t firstColumn = d->effective.left / d->mcuW;
  const int32_t count = CeilDiv(d->effective.right, d->mcuW) - firstColumn;
  const int32_t n = d->mcuH / d->scale;
  const int32_t endRow = CeilDiv(d->effective.bottom, d->mcuH);
  for (int32_t row = d->effective.top / d->mcuH; row < endRow; ++row) {
    void* target[3] = {p[0], p[1], p[2]};
    JpegDecodeRequest request{JpegOutputPixels, count, firstColumn, row, target, pitches};
    const JpegStatus st = JpegDecoderPrepare(d->core, &request);
    if (st != JpegOk) return st;
    p[0] += static_cast<ptrdiff_t>(n) * pitches[0];
    if (d->layout == JpegLayoutGrey) continue;
    const bool quarter = d->layout == JpegLayoutOther && d->subH <= 2 && d->subV == 4;
    for (int c = 1; c < 3; ++c) {
      if (p[c] == nullptr) continue;
      ptrdiff_t step = static_cast<ptrdiff_t>(n) * pitches[c];
      if (d->layout == JpegLayout420 || d->layout == JpegLayout440) step /= 2;
      if (quarter) step >>= 2;
      p[c] += step;
    }
  }
  return JpegOk;
}

JpegStatus DecodeInto(JpegDecoderComponent* d, uint8_t* const planes[3], const int32_t pitches[3]) {
  if (d->wholeImage != 0) {
    d->wholeImage = 0;
    int32_t rows = d->effective.bottom - d->effective.top;
    return JpegDecoderReadRows(d->core, planes, pitches, nullptr, &rows);
  }
  return DecodeRegion(d, planes, pitches);
}

void CopySample(uint8_t* plane, int32_t pitch, int32_t rows, int32_t from, int32_t to) {
  for (int32_t y = 0; y < rows; ++y)
    plane[static_cast<ptrdiff_t>(y) * pitch + to] = plane[static_cast<ptrdiff_t>(y) * pitch + from];
}

void CopyRow(uint8_t* plane, int32_t pitch, int32_t from, int32_t to, int32_t bytes) {
  std::memmove(plane + static_cast<ptrdiff_t>(to) * pitch, plane + static_cast<ptrdiff_t>(from) * pitch,
               static_cast<size_t>(bytes));
}

// Output columns and rows that lie past the image's edges repeat their neighbours. Only those: at
// an odd side the last chroma sample still holds what the file coded for the last pixels, and the
// core has decoded it, so it is kept (replacing it by its neighbour put the last column and row up
// to 16 levels off).
void FillEdges(JpegDecoderComponent* d, uint8_t* const planes[3], const int32_t pitches[3]) {
  const int32_t w = d->scaled.right - d->scaled.left, n = d->scaled.bottom - d->scaled.top;
  const int32_t h = d->subH, v = d->subV, s = d->scale;
  const uint32_t F = d->nativeFormat;
  const bool planar =
      F == CodecRowYuvH2V2 || F == CodecRowYuvH1V2 || F == CodecRowYuvH2V1 || F == CodecRowYuvH1V1;
  const bool chroma = planes[1] != nullptr && planes[2] != nullptr && d->layout != JpegLayoutGrey;
  if (d->scaled.right * s > d->width && w > 1) {
    CopySample(planes[0], pitches[0], n, w - 2, w - 1);
    const int32_t c = (w - 1) / h;
    if (planar && chroma && c > 0)
      for (int p = 1; p < 3; ++p) CopySample(planes[p], pitches[p], n / v, c - 1, c);
  }
  const int32_t c = CeilDiv(n, v);
  if (d->scaled.bottom * s > d->height && n > 1) {
    CopyRow(planes[0], pitches[0], n - 2, n - 1, w);
    if (planar && chroma && c > 1)
      for (int p = 1; p < 3; ++p) CopyRow(planes[p], pitches[p], c - 2, c - 1, CeilDiv(w, h));
  }
}

CodecStatus DecProcess(CodecComponent* self, void* rowArguments) {
  if (self == nullptr || rowArguments == nullptr) return CodecBadArgument;
  JpegDecoderComponent* d = Dec(self);
  if (d->core == nullptr) return CodecRefused;
  auto* args = static_cast<CodecDecodeRowArgs*>(rowArguments);
  if (args->planes == nullptr || args->pitches == nullptr || args->planes[0] == nullptr)
    return CodecBadArgument;
  if (args->firstRow != nullptr) *args->firstRow = d->effective.top;
  const int32_t w = d->scaled.right - d->scaled.left, rows = d->scaled.bottom - d->scaled.top;
  if (args->rowCount != nullptr) *args->rowCount = rows;
  if (w <= 0 || rows <= 0) return CodecOk;

  if (d->rgbCoded != 0) {
    // Whole MCUs of the three planes land in a work block, then become B, G, R rows.
    const int32_t pitch = (CeilDiv(w, d->mcuW) * d->mcuW + 7) & ~7;
    const int32_t blockRows = (d->mcuH * CeilDiv(rows, d->mcuH) + 7) & ~7;
    const int64_t planeBytes = static_cast<int64_t>(pitch) * blockRows;
    if (planeBytes * 3 > 0x7FFFFFFF) return CodecNoMemory;
    auto* block = static_cast<uint8_t*>(CodecSessionMemAlloc(d->mem, static_cast<int32_t>(planeBytes * 3)));
    if (block == nullptr) return CodecNoMemory;
    uint8_t* work[3] = {block, block + planeBytes, block + 2 * planeBytes};
    const int32_t workPitches[3] = {pitch, pitch, pitch};
    const JpegStatus st = DecodeInto(d, work, workPitches);
    if (st == JpegOk) {
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* out = args->planes[0] + static_cast<ptrdiff_t>(y) * args->pitches[0];
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t j = 0; j < w; ++j) {
          out[3 * j] = work[2][at + j];
          out[3 * j + 1] = work[1][at + j];
          out[3 * j + 2] = work[0][at + j];
        }
      }
    }
    CodecSessionMemFree(d->mem, block);
    return DecStatus(st);
  }

  const JpegStatus st = DecodeInto(d, args->planes, args->pitches);
  if (st == JpegOk) FillEdges(d, args->planes, args->pitches);
  return DecStatus(st);
}

const CodecComponentSlots kDecoderSlots = {DecOpen,        DecClose,       DecGetId,  DecGetVersion,
                                           DecGetProperty, DecSetProperty, DecProcess};

// ---------------------------------------------------------------------------------------------
// Encoder.

struct JpegEncoderComponent {
  CodecComponent base;
  CodecManager* manager;
  JpegEncoder* core;
  uint8_t userValues[16];
  int32_t width, height;
  CodecSessionMem* mem;
};

JpegEncoderComponent* Enc(CodecComponent* c) {
  return reinterpret_cast<JpegEncoderComponent*>(c);
}

CodecStatus EncOpen(CodecComponent* self, void* argument) {
  if (self == nullptr || argument == nullptr) return CodecBadArgument;
  JpegEncoderComponent* e = Enc(self);
  if (e->core != nullptr) return CodecRefused;
  const auto* params = static_cast<const CodecEncodeParams*>(argument);
  int32_t input = 0, sampling = 0;
  switch (params->rowFormat) {
    case CodecRowYuyv:
      input = JpegInputYuyv, sampling = JpegSampling422;
      break;
    case CodecRowYuvH2V2:
      input = JpegInputYuv420, sampling = JpegSampling420;
      break;
    case CodecRowYuvH1V2:
      input = JpegInputYuv440, sampling = JpegSampling440;
      break;
    case CodecRowYuvH2V1:
      input = JpegInputYuv422, sampling = JpegSampling422;
      break;
    case CodecRowYuvH1V1:
      input = JpegInputYuv444, sampling = JpegSampling444;
      break;
    case CodecRowGrey8:
      input = JpegInputGrey, sampling = JpegSamplingGrey;
      break;
    default:
      return CodecUnsupported;
  }
  // The output buffer grows with the picture, within 16 KB and 64 KB.
  const uint32_t product =
      2u * static_cast<uint32_t>(params->width) * static_cast<uint32_t>(params->height) / 5u;
  const uint32_t rounded = (product + 1023u) & ~1023u;
  const int32_t bufferSize =
      static_cast<int32_t>(std::min<uint32_t>(65536u, std::max<uint32_t>(16384u, rounded)));
  JpegEncoderCreateParams create{};
  create.stream = params->stream;
  create.width = params->width;
  create.height = params->height;
  create.bufferSize = bufferSize;
  create.inputType = input;
  create.sampling = sampling;
  e->width = params->width;
  e->height = params->height;
  JpegStatus st = JpegEncoderCreate(&e->core, &create);
  if (st != JpegOk) {
    e->core = nullptr;
    return EncStatus(st);
  }
  const int32_t rounding = 1;
  return EncStatus(JpegEncoderSetProperty(e->core, JpegEncPropRounding, &rounding, 4));
}

// Closing finishes the file (the last entropy bytes, EOI and their flush): a failure there is the
// caller's to know.
CodecStatus EncClose(CodecComponent* self) {
  if (self == nullptr) return CodecBadArgument;
  JpegEncoderComponent* e = Enc(self);
  const JpegStatus st = e->core != nullptr ? JpegEncoderDestroy(e->core) : JpegOk;
  FreeInstance(e);
  return EncStatus(st);
}

CodecStatus EncGetId(CodecComponent*, uint32_t* outId) {
  if (outId == nullptr) return CodecBadArgument;
  *outId = CodecIdJpegEncoder;
  return CodecOk;
}

CodecStatus EncGetVersion(CodecComponent*, int32_t* major, int32_t* minor, int32_t* build, char* text,
                          int32_t textSize) {
  return CommonVersion(major, minor, build, text, textSize);
}

CodecStatus EncGetProperty(CodecComponent* self, uint16_t id, void* buffer, int32_t size) {
  if (self == nullptr || buffer == nullptr) return CodecBadArgument;
  JpegEncoderComponent* e = Enc(self);
  switch (id) {
    case CodecPropDelivery: {
      if (size != 4) return CodecBadArgument;
      const int32_t four = CodecDeliveryBands;
      std::memcpy(buffer, &four, 4);
      return CodecOk;
    }
    case CodecPropImageSize: {
      if (size != 8) return CodecBadArgument;
      const int32_t wh[2] = {e->width, e->height};
      std::memcpy(buffer, wh, 8);
      return CodecOk;
    }
    case CodecPropJpegIndex:
    case CodecPropJpegIndexSize: {
      if (e->core == nullptr) return CodecRefused;
      IndexRecord record{};
      const JpegStatus st = JpegEncoderGetProperty(e->core, JpegEncPropIndex, &record, 4);
      if (st != JpegOk) return EncStatus(st);
      if (id == CodecPropJpegIndex) {
        if (size < static_cast<int32_t>(sizeof(void*))) return CodecBadArgument;
        std::memcpy(buffer, &record.pointer, sizeof(void*));
      } else {
        if (size < 4) return CodecBadArgument;
        std::memcpy(buffer, &record.size, 4);
      }
      return CodecOk;
    }
    case CodecPropJpegRestart:
      // The encoder core has no decoder side; the request is the core's to refuse.
      if (e->core == nullptr) return CodecRefused;
      return EncStatus(JpegDecoderGetProperty(nullptr, JpegDecPropBuildIndex, buffer, size));
    case CodecPropEncPalette:
    case CodecPropEncRowFormat:
    case CodecPropJpegQuality:
    case CodecPropJpegHeader:
      return CodecUnsupported;
    case CodecPropEncProgress:
      if (size != 16) return CodecBadArgument;
      std::memcpy(buffer, e->userValues, 16);
      return CodecOk;
    case CodecPropJpegPreviewSize:
      if (size != 8) return CodecBadArgument;
      if (e->core == nullptr) return CodecRefused;
      return EncStatus(JpegEncoderGetProperty(e->core, JpegEncPropPreviewSize, buffer, 8));
    default:
      return CodecBadArgument;
  }
}

CodecStatus EncSetProperty(CodecComponent* self, uint16_t id, const void* buffer, int32_t size) {
  if (self == nullptr || buffer == nullptr) return CodecBadArgument;
  JpegEncoderComponent* e = Enc(self);
  auto core = [&](uint32_t coreId, const void* value, int32_t bytes) {
    if (e->core == nullptr) return CodecRefused;
    return EncStatus(JpegEncoderSetProperty(e->core, static_cast<int32_t>(coreId), value, bytes));
  };
  switch (id) {
    case CodecPropEncPalette:
    case CodecPropJpegPreviewSize:
      return CodecUnsupported;
    case CodecPropEncRowFormat: {
      if (size < 4) return CodecBadArgument;
      uint32_t format;
      std::memcpy(&format, buffer, 4);
      int32_t sampling;
      switch (format) {
        case CodecRowYuyv:
        case CodecRowYuvH2V1:
          sampling = JpegSampling422;
          break;
        case CodecRowYuvH1V2:
          sampling = JpegSampling440;
          break;
        case CodecRowYuvH1V1:
          sampling = JpegSampling444;
          break;
        case CodecRowGrey8:
          sampling = JpegSamplingGrey;
          break;
        case CodecRowYuvH2V2:
          sampling = JpegSampling420;
          break;
        default:
          format = CodecRowYuvH2V2;
          sampling = JpegSampling420;
          std::memcpy(const_cast<void*>(buffer), &format, 4);  // the offer is in/out (a caller variable)
          break;
      }
      return core(JpegEncPropSampling, &sampling, 4);
    }
    case CodecPropEncProgress:
      if (size != 16) return CodecUnsupported;
      std::memcpy(e->userValues, buffer, 16);
      return core(JpegEncPropProgress, e->userValues, 16);
    case CodecPropJpegQuality:
      if (size != 4) return CodecBadArgument;
      return core(JpegEncPropQuality, buffer, 4);
    case CodecPropJpegHeader:
      // The header bytes themselves; the core keeps the pointer until it writes them.
      return core(JpegEncPropHeader, buffer, size);
    case CodecPropJpegPreviewScale:
      if (size != 4) return CodecBadArgument;
      return core(JpegEncPropPreviewScale, buffer, 4);
    case CodecPropJpegPreviewPlanes:
      if (size != 16) return CodecBadArgument;
      return core(JpegEncPropPreviewPlanes, buffer, 16);
    case CodecPropJpegIndex: {
      // Scan indexes are the decoder's; the core is asked on its decoder side and refuses.
      IndexRecord record{size, 0, const_cast<void*>(buffer)};
      return EncStatus(JpegDecoderSetProperty(nullptr, JpegDecPropIndex, &record, 16));
    }
    case CodecPropJpegIndexGroup:
      if (size != 4) return CodecUnsupported;
      return core(JpegEncPropIndexGroup, buffer, 4);
    case CodecPropJpegIndexBudget:
      if (size != 4) return CodecUnsupported;
      return core(JpegEncPropIndexBudget, buffer, 4);
    case CodecPropJpegTrailer: {
      if (size != 4) return CodecUnsupported;
      const int32_t zero = 0;
      const CodecStatus status = core(JpegEncPropRestart, &zero, 4);
      if (status != CodecOk) return status;
      return core(JpegEncPropTrailer, buffer, 4);
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus EncProcess(CodecComponent* self, void* rowArguments) {
  if (self == nullptr || rowArguments == nullptr) return CodecBadArgument;
  JpegEncoderComponent* e = Enc(self);
  if (e->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecEncodeRowArgs*>(rowArguments);
  const int32_t firstRow = 0;  // the planes start at the rows of this call
  return EncStatus(JpegEncoderEncodeRows(e->core, args->planes, args->pitches, &firstRow, args->rowCount));
}

const CodecComponentSlots kEncoderSlots = {EncOpen,        EncClose,       EncGetId,  EncGetVersion,
                                           EncGetProperty, EncSetProperty, EncProcess};

}  // namespace

CodecStatus JpegDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return CreateInstance<JpegDecoderComponent>(manager, &kDecoderSlots, outInstance);
}

CodecStatus JpegEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return CreateInstance<JpegEncoderComponent>(manager, &kEncoderSlots, outInstance);
}
