// The BMP decoder and encoder components: the bitmap reader and writer behind the framework's
// component slots.

#include "codec/bmp/BmpComponents.h"

#include <bit>
#include <climits>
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
  // Must stay the first member, because BmpDec casts the component pointer straight to this
  // struct.
  CodecComponent base;
  CodecManager* manager;
  // Owned: made by BmpDecOpen and closed by BmpDecClose. While it is null, BmpDecProcess and
  // BmpDecSetProperty refuse to work.
  BmpDecoder* core;
  CodecStream* stream;
  // Size of the delivered picture, which a CodecPropOutputSize write can make smaller than the
  // file's width and height below.
  int32_t outWidth, outHeight;
  int32_t flip;
  bool started;  // Process has run: no more property writes
  int32_t width, height;
  uint32_t bits;
  // How the file's pixels reach the framework: the row format of their own layout, or, for bit
  // fields no row format describes, B, G, R (and A when the file has an alpha mask) bytes made
  // from the masks.
  int32_t rowFormat;
  // True when the delivered rows carry an alpha byte. In the expanded case it also decides between
  // 3 and 4 output bytes per pixel.
  bool alpha;
  bool expand;
  uint32_t masks[4];  // red, green, blue, alpha (0 = none) of an expanded file
  uint8_t* fileRows;  // rows as the core delivers them, before the expansion
  // Capacity of fileRows in bytes. It must be 0 whenever fileRows is null, since BmpDecProcess
  // decides from it alone whether to allocate.
  int64_t fileRowsSize;
};
constexpr Version kBmpVersion{2, 0, 2, "01252007"};

BmpDecoderComponent* BmpDec(CodecComponent* c) {
  return reinterpret_cast<BmpDecoderComponent*>(c);
}

void ChooseRowFormat(BmpDecoderComponent* self);

// Reads the header twice: BmpReadHeaderInfo supplies size and depth for this component, then
// BmpDecoderOpen parses the file in full and does the strict checks. A null stream is turned away
// by the first of these.
CodecStatus BmpDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  int32_t w = 0, h = 0, bits = 0;
  CodecStatus status = BmpReadHeaderInfo(stream, &w, &h, &bits);
  if (status != CodecOk) return status;
  // The header probe has moved the stream, and BmpDecoderOpen expects to read from the start of
  // the file.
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
  // Has to come after the core is open and bits is set, because it asks the core for its masks.
  ChooseRowFormat(self);
  return CodecOk;
}

CodecStatus BmpDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  const CodecStatus status = self->core != nullptr ? BmpDecoderClose(self->core) : CodecOk;
  // The row buffer goes first, while self can still supply the manager and the pointer. The core's
  // close status is returned only after everything has been released.
  CodecMemFree(AllocatorOf(self->manager), self->fileRows);
  Release(self);
  return status;
}

CodecStatus BmpDecGetId(CodecComponent*, uint32_t* outId) {
  return WriteId(CodecIdBmpDecoder, outId);
}

CodecStatus BmpDecGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(kBmpVersion, a, b, d, t, n);
}

// Bit-field layouts that a row format describes as they stand. A file whose header has no alpha
// mask (40 bytes) matches on its colour masks alone; a 32-bit one then keeps its fourth byte as
// alpha, as files without masks do.
struct KnownMasks {
  uint32_t bits;
  // Red, green, blue, alpha. The values apply to a pixel read as a little-endian number, so a red
  // mask of 0xFF000000 means red is the last byte in memory.
  uint32_t masks[4];
  int32_t rowFormat;
};
constexpr KnownMasks kKnownMasks[] = {
    {16, {0xF800, 0x07E0, 0x001F, 0}, CodecRowRgb565},
    {16, {0x0F00, 0x00F0, 0x000F, 0}, CodecRowRgb444},
    {16, {0x7C00, 0x03E0, 0x001F, 0}, CodecRowRgb555},
    {32, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}, CodecRowBgra32},
    {32, {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u}, CodecRowRgba32},
    {32, {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}, CodecRowAbgr32},
    {32, {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu}, CodecRowArgb32},
};

// Settles how pixels are handed over: a fixed format by depth, a known bit-field layout passed
// through unchanged, or an expansion to bytes. It sets rowFormat, alpha and expand together, and
// BmpDecProcess and ExpandRows rely on the three agreeing.
void ChooseRowFormat(BmpDecoderComponent* self) {
  self->expand = false;
  self->alpha = self->bits == 32;
  uint32_t m[3] = {0, 0, 0};
  // Masks mean something for 16- and 32-bit pixels only.
  if ((self->bits != 16 && self->bits != 32) || BmpDecoderGetMasks(self->core, m) != CodecOk) {
    // Reached for depths without masks and for 16- and 32-bit files that are not stored as bit
    // fields, where BmpDecoderGetMasks refuses.
    switch (self->bits) {
      case 24:
        self->rowFormat = CodecRowBgr24;
        return;
      case 16:
        // Uncompressed 16-bit bitmaps hold 5 bits per channel with the top bit unused.
        self->rowFormat = CodecRowRgb555;
        return;
      case 32:
        self->rowFormat = CodecRowBgra32;
        return;
      case 2:
        self->rowFormat = CodecRowIndex2;  // a 2-bit bitmap always carries a palette
        return;
      default:
        // Zero stands for no format. If IndexedRowFormat leaves it so, BmpNativeRowFormat reports
        // CodecNotFound.
        self->rowFormat = 0;
        IndexedRowFormat(static_cast<int32_t>(self->bits), true, &self->rowFormat);
        return;
    }
  }
  uint32_t alphaMask = 0;
  // False when the header has no place for an alpha mask, in which case alphaMask stays 0 and is
  // left out of the comparison below.
  const bool alphaField = BmpDecoderGetAlphaMask(self->core, &alphaMask) == CodecOk;
  // A header that states an alpha mask must match in all four masks. For instance, 32-bit
  // blue-first pixels with an explicit alpha mask of 0 do not match CodecRowBgra32; they are
  // expanded to three bytes, which drops the unused fourth byte.
  for (const KnownMasks& k : kKnownMasks) {
    if (k.bits == self->bits && k.masks[0] == m[0] && k.masks[1] == m[1] && k.masks[2] == m[2] &&
        (!alphaField || k.masks[3] == alphaMask)) {
      self->rowFormat = k.rowFormat;
      return;
    }
  }
  // Any other layout (swapped colours, an alpha bit or nibble, channels wider or narrower than a
  // byte) is expanded channel by channel.
  self->expand = true;
  // Replaces the guess made from the depth: here alpha exists only if the file names a mask for
  // it.
  self->alpha = alphaMask != 0;
  for (int i = 0; i < 3; ++i) self->masks[i] = m[i];
  self->masks[3] = alphaMask;
  self->rowFormat = self->alpha ? CodecRowBgra32 : CodecRowBgr24;
}

CodecStatus BmpNativeRowFormat(const BmpDecoderComponent* self, int32_t* out) {
  *out = self->rowFormat;
  // The format is written out even when it is 0, so callers must look at the status.
  return self->rowFormat != 0 ? CodecOk : CodecNotFound;
}

// One mask's value scaled to 0..255, rounded to nearest; 0 without a mask.
uint8_t MaskChannel(uint32_t pixel, uint32_t mask) {
  // Also keeps the zero mask away from the division below, where max would be 0.
  if (mask == 0) return 0;
  // Moves the channel down to bit 0; max is then the channel's largest value, such as 63 for the
  // mask 0x07E0.
  const int shift = std::countr_zero(mask);
  const uint64_t max = mask >> shift;
  // With mask 0x07E0 and pixel 0x0400 the value is 32 of 63, so (32 * 255 + 31) / 63 gives 130.
  // The 64-bit product is needed because a wide mask times 255 does not fit in 32 bits.
  return static_cast<uint8_t>((((pixel & mask) >> shift) * uint64_t{255} + max / 2) / max);
}

// Expands `count` rows of 16- or 32-bit bit-field pixels into B, G, R (A) rows, both packed one
// after the other at their own row sizes.
void ExpandRows(const BmpDecoderComponent* self, const uint8_t* src, uint8_t* dst, int32_t count) {
  // The output width is right for the source rows too, since the core has already dropped the
  // columns that scaling leaves out.
  const uint32_t width = static_cast<uint32_t>(self->outWidth);
  const size_t inBytes = self->bits / 8;
  // Both row sizes are rounded up to 4 bytes. Five 32-bit pixels take 20 bytes on the way in and,
  // as B, G, R, 15 bytes padded to 16 on the way out. This formula must agree with the buffer size
  // worked out in BmpDecProcess.
  const size_t srcRow = (size_t{self->bits} * width + 31) / 32 * 4;
  const size_t outBytes = self->alpha ? 4 : 3;
  const size_t dstRow = (outBytes * 8 * width + 31) / 32 * 4;
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* in = src + srcRow * static_cast<size_t>(y);
    uint8_t* out = dst + dstRow * static_cast<size_t>(y);
    // Clears the padding bytes at the end of the row, which the pixel loop does not reach.
    std::memset(out, 0, dstRow);
    for (uint32_t x = 0; x < width; ++x, in += inBytes, out += outBytes) {
      // The pixel is put together from bytes, lowest first, so neither alignment nor the host's
      // byte order matters.
      uint32_t px = in[0] | (uint32_t{in[1]} << 8);
      if (inBytes == 4) px |= (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
      // Masks are held red first while the output is blue first, hence the reversed indexes.
      out[0] = MaskChannel(px, self->masks[2]);
      out[1] = MaskChannel(px, self->masks[1]);
      out[2] = MaskChannel(px, self->masks[0]);
      if (self->alpha) out[3] = MaskChannel(px, self->masks[3]);
    }
  }
}

// Answers from the component's own fields where it has them and asks the core for the rest. Ids
// that are known but have no value here give CodecUnsupported, while unknown ids give
// CodecBadArgument.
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
      // The core copies the whole palette without knowing the buffer's size, so the room has to be
      // checked before the second call.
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
      // The value is copied out whatever the status, so a caller that gets CodecNotFound also
      // finds 0 in the buffer.
      std::memcpy(buffer, &format, 4);
      return status;
    }
    case CodecPropHasAlpha:
      return PutWord(buffer, size, self->alpha ? 1 : 0);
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
      // The core fills in the output size, not the stored one, so the header describes the rows
      // the caller will receive.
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
  // The core builds its row and column tables on the first read, and a later change of size or
  // order would no longer match them.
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
      // The request is a box to fit into, and the core keeps the proportions. A 640 by 480 file
      // asked for 320 by 320 settles on 320 by 240.
      const CodecStatus status = BmpDecoderSetProperty(self->core, &wh[0], &wh[1]);
      if (status != CodecOk) return status;
      // The size is in/out: the caller reads back what was settled on.
      std::memcpy(const_cast<void*>(buffer), wh, 8);
      self->outWidth = wh[0];
      self->outHeight = wh[1];
      return CodecOk;
    }
    case CodecPropBmpFlip:
      // A nonzero value reverses the present order, so writing it twice brings the first order
      // back. Zero changes nothing.
      return BmpDecoderToggleFlip(self->core, GetWord(buffer));
    default:
      return CodecBadArgument;
  }
}

// Hands the next rows to the caller, either straight from the core or through fileRows and
// ExpandRows. rowCount is both the request and the answer.
CodecStatus BmpDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  BmpDecoderComponent* self = BmpDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (args == nullptr || args->planes == nullptr || args->rowCount == nullptr || args->firstRow == nullptr) {
    return CodecBadArgument;
  }
  // Set before the read, so settings are frozen even when the read then fails.
  self->started = true;
  if (!self->expand)
    return BmpDecoderReadRows(self->core, args->planes[0], *args->rowCount, args->firstRow, args->rowCount);
  // The file's rows go to a buffer of their own first: a 32-bit row can be longer than its
  // expansion into B, G, R.
  const int32_t asked = *args->rowCount;
  // Nothing needs a buffer here. The core still gets the call so that it sets the outputs and
  // chooses the status.
  if (asked <= 0)
    return BmpDecoderReadRows(self->core, args->planes[0], asked, args->firstRow, args->rowCount);
  // Room for the rows asked for, at the file's padded row size: 5 pixels of 16 bits take 12 bytes
  // a row. The sum is 64-bit because the allocator takes an int32_t.
  const int64_t need = (int64_t{self->bits} * self->outWidth + 31) / 32 * 4 * asked;
  if (need > INT32_MAX) return CodecNoMemory;
  if (need > self->fileRowsSize) {
    CodecMemFree(AllocatorOf(self->manager), self->fileRows);
    // The size is cleared before the new allocation, so a failure leaves a null pointer with
    // capacity 0 and a later call allocates afresh.
    self->fileRowsSize = 0;
    self->fileRows =
        static_cast<uint8_t*>(CodecMemAlloc(AllocatorOf(self->manager), static_cast<int32_t>(need)));
    if (self->fileRows == nullptr) return CodecNoMemory;
    self->fileRowsSize = need;
  }
  const CodecStatus status =
      BmpDecoderReadRows(self->core, self->fileRows, asked, args->firstRow, args->rowCount);
  // Runs even after a failed read, because the core sets rowCount to the complete rows it
  // delivered before the error. Those rows still reach the caller.
  ExpandRows(self, self->fileRows, args->planes[0], *args->rowCount);
  return status;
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
    // The default is 5 bits per channel. The two other 16-bit row formats replace it so that the
    // masks in the file describe the pixels that will be written.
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

// The ids caught here can be written but not read back. Everything else goes to the shared encoder
// code.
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
      // The core receives a bare pointer without a length, so the size has to be checked against
      // the depth before the call.
      if (size <= 0 || !PaletteFits(self->bits, size)) return CodecBadArgument;
      return BmpEncoderSetPalette(self->core, static_cast<const uint8_t*>(buffer));
    case CodecPropEncRowFormat: {
      if (size != 4) return CodecBadArgument;
      int32_t format = GetWord(buffer);
      // CodecRowGrey8 is the one 8-bit row format let through to the core's check.
      if (format == CodecRowLuma8 || format == CodecRowIndex8 ||
          (CodecRowFormatBits(format) == 8 && format != CodecRowGrey8))
        return CodecUnsupported;
      // Asked before the core exists as well.
      const CodecStatus status = BmpEncoderCheckPixelFormat(&format);
      // The check takes format by address and may settle on another one. The result is handed back
      // through the caller's buffer before the status is returned.
      RewriteFormat(buffer, format);
      return status;
    }
    case CodecPropEncProgress:
      return CodecUnsupported;
    // Both ids lead to the same core call and the value in the buffer is not read, so writing the
    // property is itself the request.
    case CodecPropBmpFlip:
    case CodecPropBmpEncTopDown:
      return BmpEncoderFinish(self->core);
    case CodecPropBmpEncMode:
      if (size != 4) return CodecBadArgument;
      return BmpEncoderSetMode(self->core, GetWord(buffer));
    case CodecPropBmpEncMasks: {
      // Three 32-bit masks in the order red, green, blue. They are copied to a local array because
      // the caller's buffer need not be aligned for uint32_t.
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

// The new instance has no core yet: the caller must run its Open slot before rows can be read.
CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpDecoderComponent>(manager, outInstance, &kBmpDecoderSlots);
}
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpEncoderComponent>(manager, outInstance, &kBmpEncoderSlots);
}
