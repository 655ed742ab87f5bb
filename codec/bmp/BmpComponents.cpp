// The BMP decoder and encoder components: the bitmap reader and writer behind the framework's
// component slots.

#include "codec/bmp/BmpComponents.h"

#include <cstring>

#include "codec/ComponentSupport.h"
#include "codec/bmp/BmpDecoder.h"
#include "codec/bmp/BmpEncoder.h"
#include "codec/convert/RowFormat.h"

namespace {

using namespace codec_component;

// ---------------------------------------------------------------------------------------------
// Decoder.

struct BmpDecoderComponent {
  CodecComponent base;
  CodecManager* manager;
  BmpDecoder* core;
  CodecStream* stream;
  int32_t outWidth, outHeight;
  int32_t flip;
  bool started;  // Process has run: no more property writes
  int32_t width, height;
  uint32_t bits;
};
constexpr Version kBmpVersion{2, 0, 2, "01252007"};

BmpDecoderComponent* BmpDec(CodecComponent* c) {
  return reinterpret_cast<BmpDecoderComponent*>(c);
}

CodecStatus BmpDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  int32_t w = 0, h = 0, bits = 0;
  CodecStatus status = BmpReadHeaderInfo(stream, &w, &h, &bits);
  if (status != CodecOk) return status;
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  status = BmpDecoderOpen(stream, &self->core);
  if (status != CodecOk) return status;
  self->stream = stream;
  self->width = w;
  self->height = h;
  self->bits = static_cast<uint32_t>(bits);
  self->flip = 0;
  BmpDecoderToggleFlip(self->core, self->flip);
  self->outWidth = w;
  self->outHeight = h;
  return CodecOk;
}

CodecStatus BmpDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  const CodecStatus status = self->core != nullptr ? BmpDecoderClose(self->core) : CodecOk;
  Release(self);
  return status;
}

CodecStatus BmpDecGetId(CodecComponent*, uint32_t* outId) {
  return WriteId(CodecIdBmpDecoder, outId);
}

CodecStatus BmpDecGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(kBmpVersion, a, b, d, t, n);
}

CodecStatus BmpNativeRowFormat(BmpDecoderComponent* self, int32_t* out) {
  uint32_t m[3] = {0, 0, 0};
  switch (self->bits) {
    case 24:
      *out = CodecRowBgr24;
      return CodecOk;
    case 16:
      if (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0xF800 && m[1] == 0x07E0 &&
          m[2] == 0x001F) {
        *out = CodecRowRgb565;
      } else if (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0x0F00 && m[1] == 0x00F0 &&
                 m[2] == 0x000F) {
        *out = CodecRowRgb444;
      } else {
        *out = CodecRowRgb555;
      }
      return CodecOk;
    case 32:
      *out = (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0xFF000000u && m[1] == 0x00FF0000u &&
              m[2] == 0x0000FF00u)
                 ? CodecRowAbgr32
                 : CodecRowBgra32;
      return CodecOk;
    case 2:
      *out = CodecRowIndex2;  // a 2-bit bitmap always carries a palette
      return CodecOk;
    default:
      return IndexedRowFormat(static_cast<int32_t>(self->bits), true, out);
  }
}

CodecStatus BmpDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  switch (id) {
    case CodecPropDelivery:
      return PutWord(buffer, size, CodecDeliveryRows);
    case CodecPropImageSize:
      if (size == 8) PutPair(buffer, self->width, self->height);
      return CodecOk;
    case CodecPropPaletteSize: {
      int32_t bytes = 0;
      const CodecStatus status = BmpDecoderGetPalette(self->core, nullptr, &bytes);
      if (status != CodecOk) return status;
      return PutWord(buffer, size, bytes);
    }
    case CodecPropPalette: {
      int32_t bytes = 0;
      CodecStatus status = BmpDecoderGetPalette(self->core, nullptr, &bytes);
      if (status != CodecOk) return status;
      if (size < bytes) return CodecBufferTooSmall;
      return BmpDecoderGetPalette(self->core, buffer, &bytes);
    }
    case CodecPropProgress:
    case CodecPropSourceRegion:
      return CodecUnsupported;
    case CodecPropBitsPerPixel:
      return PutWord(buffer, size, static_cast<int32_t>(self->bits));
    case CodecPropOutputSize:
      if (size == 8) PutPair(buffer, self->outWidth, self->outHeight);
      return CodecOk;
    case CodecPropNativeRowFormat: {
      if (size < 4) return CodecBadArgument;
      int32_t format = 0;
      const CodecStatus status = BmpNativeRowFormat(self, &format);
      std::memcpy(buffer, &format, 4);
      return status;
    }
    case CodecPropHasAlpha:
      return PutWord(buffer, size, self->bits == 32 ? 1 : 0);
    case CodecPropBmpTopDown: {
      if (size < 4) return CodecBadArgument;
      int32_t value = 0;
      const CodecStatus status = BmpDecoderIsTopDown(self->core, &value);
      if (status == CodecOk) std::memcpy(buffer, &value, 4);
      return status;
    }
    case CodecPropBmpMasks: {
      if (size < 12) return CodecBadArgument;
      uint32_t masks[3];
      const CodecStatus status = BmpDecoderGetMasks(self->core, masks);
      if (status == CodecOk) std::memcpy(buffer, masks, 12);
      return status;
    }
    case CodecPropBmpFlip:
      return PutWord(buffer, size, self->flip);
    case CodecPropBitmapHeader: {
      if (size != 40) return CodecBadArgument;
      BitmapInfoHeader info;
      const CodecStatus status = BmpDecoderGetInfo(self->core, &info);
      if (status == CodecOk) std::memcpy(buffer, &info, 40);
      return status;
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus BmpDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  if (self->core == nullptr || self->started) return CodecRefused;
  if (buffer == nullptr || size < 4) return CodecBadArgument;
  switch (id) {
    case CodecPropDelivery:
    case CodecPropImageSize:
    case CodecPropProgress:
    case CodecPropBitsPerPixel:
    case CodecPropSourceRegion:
    case CodecPropNativeRowFormat:
    case CodecPropBmpTopDown:
    case CodecPropBmpMasks:
    case CodecPropBitmapHeader:
      return CodecUnsupported;
    case CodecPropOutputSize: {
      if (size != 8) return CodecBadArgument;
      int32_t wh[2];
      std::memcpy(wh, buffer, 8);
      const CodecStatus status = BmpDecoderSetProperty(self->core, &wh[0], &wh[1]);
      if (status != CodecOk) return status;
      // The size is in/out: the caller reads back what was settled on.
      std::memcpy(const_cast<void*>(buffer), wh, 8);
      self->outWidth = wh[0];
      self->outHeight = wh[1];
      return CodecOk;
    }
    case CodecPropBmpFlip:
      return BmpDecoderToggleFlip(self->core, GetWord(buffer));
    default:
      return CodecBadArgument;
  }
}

CodecStatus BmpDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  BmpDecoderComponent* self = BmpDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (args == nullptr || args->planes == nullptr || args->rowCount == nullptr || args->firstRow == nullptr) {
    return CodecBadArgument;
  }
  self->started = true;
  return BmpDecoderReadRows(self->core, args->planes[0], *args->rowCount, args->firstRow, args->rowCount);
}

const CodecComponentSlots kBmpDecoderSlots = {BmpDecOpen,       BmpDecClose,       BmpDecGetId,
                                              BmpDecGetVersion, BmpDecGetProperty, BmpDecSetProperty,
                                              BmpDecProcess};

// ---------------------------------------------------------------------------------------------
// Encoder.

using BmpEncoderComponent = EncoderComponent<BmpEncoder>;
constexpr Version kBmpEncoderVersion{2, 0, 2, "01252007"};

// A 16-bit file gets its bit-field masks right after the core opens.
CodecStatus BmpEncOpen(CodecComponent* c, void* argument) {
  const CodecStatus status = EncOpen<BmpEncoder, BmpEncoderOpen>(c, argument);
  if (status != CodecOk) return status;
  auto* self = Enc<BmpEncoder>(c);
  const auto* params = static_cast<const CodecEncodeParams*>(argument);
  if (self->bits == 16) {
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (params->rowFormat == CodecRowBgr565) {
      masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    } else if (params->rowFormat == CodecRowBgr444) {
      masks[0] = 0x0F00, masks[1] = 0x00F0, masks[2] = 0x000F;
    }
    return BmpEncoderWriteMasks(self->core, masks);
  }
  return CodecOk;
}

CodecStatus BmpEncGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  switch (id) {
    case CodecPropBmpEncMode:
    case CodecPropBmpEncMasks:
    case CodecPropBmpEncTopDown:
    case CodecPropBmpEncCoreHeader:
      return CodecUnsupported;
    default:
      return EncGetProperty<BmpEncoder>(c, id, buffer, size);
  }
}

CodecStatus BmpEncSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  auto* self = Enc<BmpEncoder>(c);
  switch (id) {
    case CodecPropEncPalette:
      if (size <= 0 || !PaletteFits(self->bits, size)) return CodecBadArgument;
      return BmpEncoderSetPalette(self->core, static_cast<const uint8_t*>(buffer));
    case CodecPropEncRowFormat: {
      if (size != 4) return CodecBadArgument;
      int32_t format = GetWord(buffer);
      if (format == CodecRowLuma8 || format == CodecRowIndex8 ||
          (CodecRowFormatBits(format) == 8 && format != CodecRowGrey8))
        return CodecUnsupported;
      // Asked before the core exists as well.
      const CodecStatus status = BmpEncoderCheckPixelFormat(&format);
      RewriteFormat(buffer, format);
      return status;
    }
    case CodecPropEncProgress:
      return CodecUnsupported;
    case CodecPropBmpFlip:
    case CodecPropBmpEncTopDown:
      return BmpEncoderFinish(self->core);
    case CodecPropBmpEncMode:
      if (size != 4) return CodecBadArgument;
      return BmpEncoderSetMode(self->core, GetWord(buffer));
    case CodecPropBmpEncMasks: {
      if (size < 12) return CodecBadArgument;
      uint32_t masks[3];
      std::memcpy(masks, buffer, 12);
      return BmpEncoderWriteMasks(self->core, masks);
    }
    case CodecPropBmpEncCoreHeader:
      if (size < 4) return CodecBadArgument;
      return BmpEncoderSetFlag(self->core, GetWord(buffer));
    default:
      return CodecBadArgument;
  }
}

const CodecComponentSlots kBmpEncoderSlots = {BmpEncOpen,
                                              EncClose<BmpEncoder, BmpEncoderClose>,
                                              EncGetId<CodecIdBmpEncoder>,
                                              EncGetVersion<kBmpEncoderVersion>,
                                              BmpEncGetProperty,
                                              BmpEncSetProperty,
                                              EncProcess<BmpEncoder, BmpEncoderWriteRows, true>};

}  // namespace

CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpDecoderComponent>(manager, outInstance, &kBmpDecoderSlots);
}
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpEncoderComponent>(manager, outInstance, &kBmpEncoderSlots);
}
