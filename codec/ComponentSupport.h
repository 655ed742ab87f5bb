#pragma once
// Pieces the built-in file-format components share: instance allocation through the manager's
// allocator, the GetId and GetVersion answers, small property-buffer helpers, the native row
// format of palette and grey rows, and the encoder adapter that the BMP, PNG and TIFF encoder
// components are built from.

#include <cstdint>
#include <cstring>

#include "codec/CodecManager.h"
#include "codec/CodecMemory.h"
#include "codec/CodecSession.h"
#include "codec/bmp/BitmapInfoHeader.h"

namespace codec_component {

struct Version {
  int32_t major, minor, build;
  const char* date;
};

// The manager's allocator service, or null (the C heap) when it has none.
CodecAllocator AllocatorOf(CodecManager* manager);

// Allocates and zeroes an instance of T (whose first fields are `base` and `manager`) and fills
// its slot table: 2 for null arguments, 4 when memory runs out.
template <typename T>
CodecStatus Create(CodecManager* manager, CodecComponent** outInstance, const CodecComponentSlots* slots) {
  if (manager == nullptr || outInstance == nullptr) return CodecBadArgument;
  auto* self = static_cast<T*>(CodecMemAlloc(AllocatorOf(manager), static_cast<int32_t>(sizeof(T))));
  if (self == nullptr) return CodecNoMemory;
  std::memset(self, 0, sizeof(T));
  self->base.slots = slots;
  self->manager = manager;
  *outInstance = &self->base;
  return CodecOk;
}

template <typename T>
void Release(T* self) {
  CodecMemFree(AllocatorOf(self->manager), self);
}

CodecStatus WriteVersion(const Version& v, int32_t* major, int32_t* minor, int32_t* build, char* text,
                         int32_t textSize);
CodecStatus WriteId(uint32_t id, uint32_t* outId);

// A 4-byte answer into a caller buffer of `size` bytes; 2 when it does not fit.
CodecStatus PutWord(void* buffer, int32_t size, int32_t value);
// Two 4-byte words (the caller checked the size).
void PutPair(void* buffer, int32_t a, int32_t b);
int32_t GetWord(const void* buffer);
// Writes a settled value back into a caller's in/out 4-byte buffer.
void RewriteFormat(const void* buffer, int32_t format);

// Palette or grey row format by bit count (1, 2, 4, 8); 0 and 1 for other counts.
CodecStatus IndexedRowFormat(int32_t bits, bool palette, int32_t* out);

// A decoder's Process needs planes, pitches and both row counters.
bool HasRowTargets(const CodecDecodeRowArgs* args);

// The 40-byte header an encoder core is opened with.
BitmapInfoHeader EncoderHeader(const CodecEncodeParams& p);
// A palette buffer must hold every entry an indexed encoder core reads (2^bits of 4 bytes).
bool PaletteFits(int32_t bits, int32_t size);

// ---------------------------------------------------------------------------------------------
// Encoder adapter: one instance layout and the slots every encoder core is driven through the same
// way. A format adds its own SetProperty and whatever its Open, GetProperty or Process does beyond
// these.

template <typename Core>
struct EncoderComponent {
  CodecComponent base;
  CodecManager* manager;
  Core* core;
  CodecStream* stream;
  int32_t width, height;
  int32_t rowSize;  // bytes of one file row
  int32_t bits;
};

template <typename Core>
EncoderComponent<Core>* Enc(CodecComponent* c) {
  return reinterpret_cast<EncoderComponent<Core>*>(c);
}

template <typename Core>
using OpenCoreFn = CodecStatus (*)(CodecStream*, const BitmapInfoHeader*, Core**);
template <typename Core>
using CloseCoreFn = CodecStatus (*)(Core*);
template <typename Core>
using WriteCoreFn = CodecStatus (*)(Core*, int32_t, int32_t, const uint8_t*, int32_t*);
template <typename Core>
using SetPaletteFn = CodecStatus (*)(Core*, const uint8_t*);

template <typename Core, OpenCoreFn<Core> OpenCore>
CodecStatus EncOpen(CodecComponent* c, void* argument) {
  if (c == nullptr || argument == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  const auto* params = static_cast<const CodecEncodeParams*>(argument);
  self->stream = params->stream;
  const BitmapInfoHeader header = EncoderHeader(*params);
  const CodecStatus status = OpenCore(params->stream, &header, &self->core);
  self->width = params->width;
  self->height = params->height;
  self->bits = header.biBitCount;
  self->rowSize =
      static_cast<int32_t>(((static_cast<int64_t>(header.biBitCount) * params->width + 31) >> 5) << 2);
  return status;
}

template <typename Core, CloseCoreFn<Core> CloseCore>
CodecStatus EncClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  const CodecStatus status = self->core != nullptr ? CloseCore(self->core) : CodecOk;
  Release(self);
  return status;
}

template <uint32_t Id>
CodecStatus EncGetId(CodecComponent*, uint32_t* outId) {
  return WriteId(Id, outId);
}

template <const Version& V>
CodecStatus EncGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(V, a, b, d, t, n);
}

template <typename Core>
CodecStatus EncGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  switch (id) {
    case CodecPropDelivery:
      if (size != 4) return CodecBadArgument;
      return PutWord(buffer, size, CodecDeliveryRows);
    case CodecPropImageSize:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->width, self->height);
      return CodecOk;
    case CodecPropEncPalette:
    case CodecPropEncRowFormat:
    case CodecPropEncProgress:
      return CodecUnsupported;
    default:
      return CodecBadArgument;
  }
}

// SetProperty of an encoder that takes a palette (0x2001) and rewrites an offered row format
// (0x2002) to one it writes; `Reserved` is its answer to 0x2003.
template <typename Core, SetPaletteFn<Core> SetPalette, int32_t (*FileRowFormat)(int32_t),
          CodecStatus Reserved>
CodecStatus PaletteEncSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr || size < 4) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  switch (id) {
    case CodecPropEncPalette:
      if (!PaletteFits(self->bits, size)) return CodecBadArgument;
      return SetPalette(self->core, static_cast<const uint8_t*>(buffer));
    case CodecPropEncRowFormat:
      if (size != 4) return CodecBadArgument;
      RewriteFormat(buffer, FileRowFormat(GetWord(buffer)));
      return CodecOk;
    case CodecPropEncProgress:
      return Reserved;
    default:
      return CodecBadArgument;
  }
}

// One row per core call, moving by the first pitch; the rows taken are summed.
template <typename Core, WriteCoreFn<Core> WriteCore>
CodecStatus WriteRowByRow(Core* core, const CodecEncodeRowArgs& args) {
  const uint8_t* row = args.planes[0];
  int32_t total = 0;
  CodecStatus status = CodecOk;
  for (int32_t i = 0; i < *args.rowCount; ++i) {
    int32_t written = 0;
    status = WriteCore(core, 0, 1, row, &written);
    total += written;
    if (status != CodecOk) break;
    row += args.pitches[0];
  }
  *args.rowCount = total;
  return status;
}

// With `WholeBlock`, rows whose pitch is the file row size go to the core in one call.
template <typename Core, WriteCoreFn<Core> WriteCore, bool WholeBlock = false>
CodecStatus EncProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecEncodeRowArgs*>(rowArguments);
  if (args == nullptr || args->planes == nullptr || args->planes[0] == nullptr || args->pitches == nullptr ||
      args->rowCount == nullptr) {
    return CodecBadArgument;
  }
  if constexpr (WholeBlock) {
    if (args->pitches[0] == self->rowSize) {
      return WriteCore(self->core, 0, *args->rowCount, args->planes[0], args->rowCount);
    }
  }
  return WriteRowByRow<Core, WriteCore>(self->core, *args);
}

}  // namespace codec_component
