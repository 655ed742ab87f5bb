// The TIFF decoder and encoder components: the libtiff reader and writer behind the framework's
// component slots.

#include "codec/tiff/TiffComponents.h"

#include <cstring>

#include "codec/ComponentSupport.h"
#include "codec/convert/RowFormat.h"
#include "codec/tiff/TiffCodec.h"

namespace {

using namespace codec_component;

// ---------------------------------------------------------------------------------------------
// Decoder.

struct TiffDecoderComponent {
  // Has to stay the first member: TiffDec turns the framework's CodecComponent pointer into this
  // struct with a bare cast.
  CodecComponent base;
  CodecManager* manager;
  // Null means no reader is open: the set and process slots then answer CodecRefused, and Close
  // has nothing but the instance to free.
  TiffDecoder* core;
  CodecStream* stream;
  // Size of the rows delivered: the full image after Open, then whatever a CodecPropOutputSize
  // request settles on. The width and height below keep the file's own size.
  int32_t outWidth, outHeight;
  int32_t width, height;
  int32_t bits;
};
constexpr Version kTiffDecoderVersion{3, 8, 2, "09182008"};

TiffDecoderComponent* TiffDec(CodecComponent* c) {
  return reinterpret_cast<TiffDecoderComponent*>(c);
}

CodecStatus TiffDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  TiffDecoderComponent* self = TiffDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  self->stream = stream;
  // Opening the reader may move the stream, so the position is noted first and sought again at the
  // end, which hands the stream back where it stood. A negative position is reported only after
  // the reader has been opened, so the instance still needs its Close then.
  const int32_t position = CodecStreamTell(stream);
  const CodecStatus opened = TiffDecoderOpen(stream, &self->core);
  if (opened != CodecOk && self->core == nullptr) return opened;
  TiffImageInfo info{};
  const CodecStatus status = TiffDecoderGetInfo(self->core, &info);
  if (status != CodecOk) return status;
  self->width = info.width;
  self->height = info.height;
  // Depths above 32 are halved, 64 to 32 or 48 to 24, so that the row format switch meets a depth
  // it knows. A depth of 32 passes unchanged.
  self->bits = info.bitsPerPixel > 32 ? info.bitsPerPixel / 2 : info.bitsPerPixel;
  self->outWidth = info.width;
  self->outHeight = info.height;
  if (position < 0 || CodecStreamSeek(stream, CodecSeekStart, position) != 0) return CodecStreamError;
  return CodecOk;
}

CodecStatus TiffDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  TiffDecoderComponent* self = TiffDec(c);
  // The reader is closed first, because Release frees the struct that holds the only pointer to it
  // here.
  if (self->core != nullptr) TiffDecoderClose(self->core);
  Release(self);
  return CodecOk;
}

CodecStatus TiffDecGetId(CodecComponent*, uint32_t* outId) {
  return WriteId(CodecIdTiffDecoder, outId);
}

CodecStatus TiffDecGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(kTiffDecoderVersion, a, b, d, t, n);
}

CodecStatus TiffDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  TiffDecoderComponent* self = TiffDec(c);
  switch (id) {
    case CodecPropDelivery:
    case CodecPropProgress:
    case CodecPropSourceRegion:
      return CodecUnsupported;
    case CodecPropImageSize:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->width, self->height);
      return CodecOk;
    case CodecPropPaletteSize:
      return PutWord(buffer, size, 0);
    case CodecPropPalette:
      return CodecOk;
    case CodecPropBitsPerPixel: {
      if (size != 4) return CodecOk;
      BitmapInfoHeader header{};
      // The depth is taken from a freshly made bitmap header, not from self->bits, so it agrees
      // with what CodecPropBitmapHeader hands out.
      const CodecStatus status = TiffDecoderGetProperty(self->core, &header);
      if (status != CodecOk) return status;
      return PutWord(buffer, size, header.biBitCount);
    }
    case CodecPropOutputSize:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->outWidth, self->outHeight);
      return CodecOk;
    case CodecPropNativeRowFormat: {
      if (size < 4) return CodecBadArgument;
      int32_t entries = 0;
      // A null buffer asks for the number of colour map entries alone. The count matters just in
      // the default case below, where IndexedRowFormat is told whether there is a map.
      const CodecStatus status = TiffDecoderGetColorMap(self->core, nullptr, &entries);
      if (status != CodecOk) return status;
      int32_t format = 0;
      CodecStatus result = CodecOk;
      switch (self->bits) {
        case 16:
          format = CodecRowGreyAlpha16;
          break;
        case 24:
          format = CodecRowRgb24;
          break;
        case 32:
          format = CodecRowRgba32;
          break;
        default:
          result = IndexedRowFormat(self->bits, entries != 0, &format);
          break;
      }
      // The format is copied out even when IndexedRowFormat returns a failure, so a caller must
      // look at the status before using it.
      std::memcpy(buffer, &format, 4);
      return result;
    }
    case CodecPropTiffReserved:
      if (size != 4) return CodecBadArgument;
      return PutWord(buffer, size, 0);
    case CodecPropHasAlpha:
      if (size != 4) return CodecBadArgument;
      // The depth alone decides: 32 bits count as having alpha, 24 and below as having none.
      return PutWord(buffer, size, self->bits > 24 ? 1 : 0);
    case CodecPropBitmapHeader:
      if (size != 40) return CodecBadArgument;
      return TiffDecoderGetProperty(self->core, static_cast<BitmapInfoHeader*>(buffer));
    default:
      return CodecBadArgument;
  }
}

CodecStatus TiffDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr) return CodecBadArgument;
  TiffDecoderComponent* self = TiffDec(c);
  if (self->core == nullptr) return CodecRefused;
  if (buffer == nullptr || size < 4) return CodecBadArgument;
  switch (id) {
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
      int32_t wh[2];
      std::memcpy(wh, buffer, 8);
      // The reader takes the wanted size by pointer and the fields below store what it leaves
      // there. Since it keeps the picture's proportions, 500 x 500 asked of a 2000 x 1000 image
      // means rows of 500 x 250. The caller's buffer is const and stays as it was, so the settled
      // size is read back through CodecPropOutputSize. On failure the previous size stands.
      const CodecStatus status = TiffDecoderSetProperty(self->core, &wh[0], &wh[1]);
      if (status != CodecOk) return status;
      self->outWidth = wh[0];
      self->outHeight = wh[1];
      return CodecOk;
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus TiffDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  TiffDecoderComponent* self = TiffDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (!HasRowTargets(args)) return CodecBadArgument;
  uint8_t* row = args->planes[0];
  int32_t total = 0;
  CodecStatus status = CodecOk;
  // The caller's row count is the loop bound, so it may be overwritten with the delivered total
  // only after the loop.
  for (int32_t i = 0; i < *args->rowCount; ++i) {
    int32_t index = 0, delivered = 0;
    status = TiffDecoderReadRows(self->core, row, 1, &index, &delivered);
    if (status != CodecOk) break;
    // Only the first row of the batch sets firstRow; if that read fails, the caller's value is
    // left alone.
    if (i == 0) *args->firstRow = index;
    total += delivered;
    // The pitch must cover at least the output width x 4 bytes, because the reader writes that
    // much for each row.
    row += args->pitches[0];
  }
  *args->rowCount = total;
  // A batch cut short still returns the failing status. With 8 rows asked for and 3 left, three
  // reads succeed, the fourth gives CodecUnsupported, and rowCount says 3: those rows are good
  // although the status is not CodecOk.
  return status;
}

const CodecComponentSlots kTiffDecoderSlots = {TiffDecOpen,       TiffDecClose,       TiffDecGetId,
                                               TiffDecGetVersion, TiffDecGetProperty, TiffDecSetProperty,
                                               TiffDecProcess};

// ---------------------------------------------------------------------------------------------
// Encoder.

using TiffEncoderComponent = EncoderComponent<TiffEncoder>;
constexpr Version kTiffEncoderVersion{3, 8, 2, "09192008"};

// 32-bit rows would be written as three samples a pixel (a garbled file): they are taken as R, G, B
// like every other colour format. Palette and grey rows are written as they come.
int32_t TiffFileRowFormat(int32_t format) {
  // The range test relies on the ids from CodecRowIndex1 to CodecRowGrey8 standing together; an id
  // inserted between them would pass through unchanged. CodecRowRgba32 comes out as CodecRowRgb24.
  if (!(format == CodecRowRgb24 || (format >= CodecRowIndex1 && format <= CodecRowGrey8)))
    return CodecRowRgb24;
  return format;
}

// Same slot order as the decoder's table. The shared encoder templates are bound here to the TIFF
// writer's functions, and TiffFileRowFormat is handed to the property setter so that requested row
// formats are mapped before use.
const CodecComponentSlots kTiffEncoderSlots = {
    EncOpen<TiffEncoder, TiffEncoderOpen>,
    EncClose<TiffEncoder, TiffEncoderClose>,
    EncGetId<CodecIdTiffEncoder>,
    EncGetVersion<kTiffEncoderVersion>,
    EncGetProperty<TiffEncoder>,
    PaletteEncSetProperty<TiffEncoder, TiffEncoderSetProperty, TiffFileRowFormat, CodecUnsupported>,
    EncProcess<TiffEncoder, TiffEncoderWriteRows>};

}  // namespace

CodecStatus TiffDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<TiffDecoderComponent>(manager, outInstance, &kTiffDecoderSlots);
}
CodecStatus TiffEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<TiffEncoderComponent>(manager, outInstance, &kTiffEncoderSlots);
}
