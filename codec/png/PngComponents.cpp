// The PNG decoder and encoder components: the PNG reader and the libpng writer behind the
// framework's component slots.

#include "codec/png/PngComponents.h"

#include <cstdlib>
#include <cstring>

#include "codec/ComponentSupport.h"
#include "codec/convert/RowFormat.h"
#include "codec/png/PngDecoder.h"
#include "codec/png/PngEncoder.h"

namespace {

using namespace codec_component;

// ---------------------------------------------------------------------------------------------
// Decoder.

struct PngDecoderComponent {
  // Has to stay the first member: PngDec casts the framework's CodecComponent pointer straight to
  // this struct.
  CodecComponent base;
  CodecManager* manager;
  PngDecoder* core;
  CodecStream* stream;
  // Last output size read from the core. PngDecProcess takes a height of 0 as not yet known and
  // asks the core for it.
  int32_t outWidth, outHeight;
  // Source size as cached by an image size query; while it is 0, setting an output size runs that
  // query first.
  int32_t width, height;
  // Index of the output row the next read delivers. The core gets its address too, to recognise
  // the last row of a pass.
  int32_t row;
  CodecRowFormat nativeRowFormat;
};
constexpr Version kPngDecoderVersion{0, 1, 0, "00000000"};

PngDecoderComponent* PngDec(CodecComponent* c) {
  return reinterpret_cast<PngDecoderComponent*>(c);
}

// The core's allocator callback. The block is not cleared here; the core zeroes what it needs
// zeroed.
void* HeapAlloc(int32_t size) {
  return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}
void HeapFree(void* block) {
  std::free(block);
}

// Writes *out even when the query fails, and the value is then 0 because v starts there.
int32_t PngQuery(PngDecoder* core, uint32_t query, int32_t* out) {
  uint32_t v = 0;
  const int32_t status = PngDecoderGetProperty(core, query, &v, nullptr);
  *out = static_cast<int32_t>(v);
  return status;
}

CodecStatus PngNativeRowFormat(PngDecoderComponent* self, int32_t* out) {
  int32_t bits = 0;
  BitmapInfoHeader header{};
  int32_t status = PngQuery(self->core, PngPropBitCount, &bits);
  if (status == 0) status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
  if (status != 0) {
    *out = 0;
    return status;
  }
  // The bit counts come from FinishHeader, which counts 16-bit samples as 8, so 16 means grey plus
  // alpha and never a single deep grey channel.
  switch (bits) {
    case 16:
      *out = CodecRowGreyAlpha16;
      return CodecOk;
    case 24:
      *out = CodecRowBgr24;
      return CodecOk;
    case 32:
      *out = CodecRowBgra32;
      return CodecOk;
    default:
      return IndexedRowFormat(bits, header.biClrUsed != 0, out);
  }
}

CodecStatus PngDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size);
CodecStatus PngDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size);

// Opens the core at the stream's current position, then tries to make the image's native row
// format the output format.
CodecStatus PngDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  self->stream = stream;
  const int32_t position = CodecStreamTell(stream);
  // Seeking to the position just read moves nothing but proves that the stream can seek, which the
  // core relies on to skip chunks.
  if (position < 0 || CodecStreamSeek(stream, CodecSeekStart, position) != 0) return CodecStreamError;
  const PngDecoderOpenRecord record{stream, HeapAlloc, HeapFree};
  const int32_t status = PngDecoderOpen(&self->core, &record);
  // A failed open can still leave a core behind. It is kept so that its status can be read here,
  // and PngDecClose frees it.
  if (status != 0) return PngDecoderFailureStatus(self->core, status);
  self->outWidth = 0;
  self->outHeight = 0;
  self->row = 0;
  int32_t format = 0;
  const CodecStatus formatStatus = PngDecGetProperty(c, CodecPropNativeRowFormat, &format, 4);
  if (formatStatus != CodecOk) return formatStatus;
  // The result is ignored on purpose of flow: a 24-bit image selects B, G, R here, while palette
  // and grey formats are turned down as unsupported and leave the core's mode as it was.
  PngDecSetProperty(c, CodecPropOutputRowFormat, &format, 4);
  return CodecOk;
}

CodecStatus PngDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  // The core is null if the open failed before creating one; a half-built core is accepted by
  // PngDecoderClose.
  if (self->core != nullptr) PngDecoderClose(&self->core);
  Release(self);
  return CodecOk;
}

CodecStatus PngDecGetId(CodecComponent*, uint32_t* outId) {
  return WriteId(CodecIdPngDecoder, outId);
}

CodecStatus PngDecGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(kPngDecoderVersion, a, b, d, t, n);
}

// A 4-byte core query answered into the caller's buffer.
CodecStatus PngWordAnswer(PngDecoder* core, uint32_t query, void* buffer, int32_t size) {
  // The caller's buffer is written only after a successful query, so a failure leaves it as it
  // was.
  if (size != 4) return CodecBadArgument;
  int32_t v = 0;
  const int32_t status = PngQuery(core, query, &v);
  if (status == 0) std::memcpy(buffer, &v, 4);
  return status;
}

CodecStatus PngDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  switch (id) {
    case CodecPropDelivery:
      return PutWord(buffer, size, CodecDeliveryPasses);
    case CodecPropImageSize:
    case CodecPropOutputSize: {
      if (size != 8) return CodecBadArgument;
      const bool image = id == CodecPropImageSize;
      int32_t w = 0, h = 0;
      int32_t status = PngQuery(self->core, image ? PngPropWidth : PngPropOutputWidth, &w);
      if (status == 0) status = PngQuery(self->core, image ? PngPropHeight : PngPropOutputHeight, &h);
      if (status != 0) return status;
      // The pair is cached as well as returned: the output size setter works from width and
      // height, PngDecProcess from outHeight. Nothing is cached unless both queries succeeded.
      PutPair(buffer, w, h);
      (image ? self->width : self->outWidth) = w;
      (image ? self->height : self->outHeight) = h;
      return CodecOk;
    }
    case CodecPropPaletteSize: {
      if (size != 4) return CodecBadArgument;
      BitmapInfoHeader header{};
      const int32_t status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
      if (status != 0) return status;
      return PutWord(buffer, size, static_cast<int32_t>(header.biClrUsed));
    }
    case CodecPropPalette: {
      BitmapInfoHeader header{};
      const int32_t status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
      if (status != 0) return status;
      // The core copies the table without knowing the buffer's size, so the check belongs here and
      // uses the same limit of 256 entries. A 4-bit image has 16 entries and needs 64 bytes; a
      // negative size counts as 0.
      const uint32_t entries = header.biClrUsed > 256 ? 256 : header.biClrUsed;
      if (static_cast<uint32_t>(size < 0 ? 0 : size) < entries * 4) return CodecBufferTooSmall;
      return PngDecoderGetProperty(self->core, PngPropColorTable, buffer, nullptr);
    }
    case CodecPropProgress:
    case CodecPropSourceRegion:
      return CodecUnsupported;
    case CodecPropBitsPerPixel:
      return PngWordAnswer(self->core, PngPropBitCount, buffer, size);
    case CodecPropNativeRowFormat: {
      if (size < 4) return CodecBadArgument;
      int32_t format = 0;
      const CodecStatus status = PngNativeRowFormat(self, &format);
      // The format is copied out even on failure, but it is remembered in the component only when
      // it was determined.
      std::memcpy(buffer, &format, 4);
      if (status == CodecOk) self->nativeRowFormat = format;
      return status;
    }
    case CodecPropHasAlpha:
    case CodecPropTransparency:
      return PngWordAnswer(self->core, PngPropTransparency, buffer, size);
    case CodecPropBitmapHeader:
      if (size != 40) return CodecBadArgument;
      return PngDecoderGetProperty(self->core, PngPropBitmapHeader, buffer, nullptr);
    case CodecPropPassCount:
      return PngWordAnswer(self->core, PngPropPasses, buffer, size);
    default:
      return CodecBadArgument;
  }
}

int32_t RoundHalfUp(double v) {
  return static_cast<int32_t>(v + 0.5);
}

CodecStatus PngDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  if (self->core == nullptr) return CodecRefused;
  if (buffer == nullptr || size < 4) return CodecBadArgument;
  switch (id) {
    case CodecPropOutputRowFormat: {
      if (size != 4) return CodecBadArgument;
      uint32_t mode = 0;
      switch (GetWord(buffer)) {
        case CodecRowRgb24:
          mode = PngOutputRgb24;
          break;
        case CodecRowBgr24:
          mode = PngOutputBgr24;
          break;
        case CodecRowRgb565:
          mode = PngOutputRgb565;
          break;
        case CodecRowBgr565:
          mode = PngOutputBgr565;
          break;
        case CodecRowBgra32:
          mode = PngOutputBgra32;
          break;
        // Palette and grey row formats end here, including when PngDecOpen offers them as the
        // native format.
        default:
          return CodecUnsupported;
      }
      return PngDecoderSetProperty(self->core, PngPropOutputMode, &mode, nullptr);
    }
    case CodecPropDelivery:
    case CodecPropImageSize:
    case CodecPropPaletteSize:
    case CodecPropPalette:
    case CodecPropProgress:
    case CodecPropBitsPerPixel:
    case CodecPropSourceRegion:
    case CodecPropNativeRowFormat:
      return CodecUnsupported;
    case CodecPropOutputSize: {
      if (size != 8) return CodecBadArgument;
      if (self->width <= 0 || self->height <= 0) {
        int32_t wh[2];
        const CodecStatus status = PngDecGetProperty(c, CodecPropImageSize, wh, 8);
        if (status != CodecOk) return status;
      }
      int32_t req[2];
      std::memcpy(req, buffer, 8);
      const double W = self->width, H = self->height;
      int32_t w = req[0], h = req[1];
      // Keeps the aspect ratio by using the smaller of the two factors. For a 400 x 300 image and
      // a request of 200 x 200 the factors are 0.5 and 0.67, so the width stays 200 and the height
      // becomes 300 * 0.5 = 150.
      if (h / H > w / W) {
        h = RoundHalfUp(H * (w / W));
      } else {
        w = RoundHalfUp(W * (h / H));
      }
      // A very flat image can round to 0: 1000 x 1 fitted into 100 x 100 gives a height of 0.1.
      // The core would read 0 as a request for full size, so the least side is 1.
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
      int32_t status = PngDecoderSetProperty(self->core, PngPropOutputWidth, &uw, nullptr);
      if (status == 0) status = PngDecoderSetProperty(self->core, PngPropOutputHeight, &uh, nullptr);
      if (status != 0) return status;
      int32_t settled[2];
      // The core limits each side to the source size, so the size in force is read back, which
      // also refreshes the cached output size.
      const CodecStatus read = PngDecGetProperty(c, CodecPropOutputSize, settled, 8);
      if (read != CodecOk) return read;
      // The settled size replaces the request in the caller's buffer, which therefore has to be
      // writable.
      std::memcpy(const_cast<void*>(buffer), settled, 8);
      return CodecOk;
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus PngDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  PngDecoderComponent* self = PngDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (!HasRowTargets(args)) return CodecBadArgument;
  if (self->outHeight <= 0) PngQuery(self->core, PngPropOutputHeight, &self->outHeight);
  if (self->row >= self->outHeight) self->row = 0;  // the next pass of an interlaced image
  uint8_t* row = args->planes[0];
  int32_t status = 0;
  for (int32_t i = 0; i < *args->rowCount; ++i) {
    // The core stores one row at the target and then discards source rows that a reduced height
    // leaves out, so one call here is one output row.
    status = PngDecoderReadRows(self->core, &row, nullptr, &self->row);
    if (status != 0) break;
    *args->firstRow = self->row;
    // Advances after firstRow was stored, so the caller sees the index of the last row delivered;
    // a failed read changes neither.
    ++self->row;
    row += args->pitches[0];
  }
  return PngDecoderFailureStatus(self->core, status);
}

// The initialiser is positional, so the functions must stay in the order of the slot struct's
// members.
const CodecComponentSlots kPngDecoderSlots = {PngDecOpen,       PngDecClose,       PngDecGetId,
                                              PngDecGetVersion, PngDecGetProperty, PngDecSetProperty,
                                              PngDecProcess};

// ---------------------------------------------------------------------------------------------
// Encoder.

using PngEncoderComponent = EncoderComponent<PngEncoder>;
constexpr Version kPngEncoderVersion{2, 0, 2, "01252007"};

// 32-bit orders become B, G, R, A; 24-bit B, G, R, palette and grey rows are written as they
// come; anything else as B, G, R.
int32_t PngFileRowFormat(int32_t format) {
  if (format == CodecRowAbgr32 || format == CodecRowArgb32 || format == CodecRowRgba32) return CodecRowBgra32;
  // The range test relies on the palette and grey formats being numbered without other formats
  // between CodecRowIndex1 and CodecRowGrey8.
  if (!(format == CodecRowBgr24 || (format >= CodecRowIndex1 && format <= CodecRowGrey8) ||
        format == CodecRowBgra32))
    return CodecRowBgr24;
  return format;
}

const CodecComponentSlots kPngEncoderSlots = {
    EncOpen<PngEncoder, PngEncoderOpen>,
    EncClose<PngEncoder, PngEncoderClose>,
    EncGetId<CodecIdPngEncoder>,
    EncGetVersion<kPngEncoderVersion>,
    EncGetProperty<PngEncoder>,
    PaletteEncSetProperty<PngEncoder, PngEncoderSetProperty, PngFileRowFormat, CodecBadArgument>,
    EncProcess<PngEncoder, PngEncoderWriteRows>};

}  // namespace

CodecStatus PngDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<PngDecoderComponent>(manager, outInstance, &kPngDecoderSlots);
}
CodecStatus PngEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<PngEncoderComponent>(manager, outInstance, &kPngEncoderSlots);
}
