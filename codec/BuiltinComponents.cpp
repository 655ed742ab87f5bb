// The built-in BMP, PNG and TIFF components.

#include "codec/BuiltinComponents.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "codec/CodecSession.h"
#include "codec/CodecText.h"
#include "codec/bmp/BmpDecoder.h"
#include "codec/bmp/BmpEncoder.h"
#include "codec/convert/RowFormat.h"
#include "codec/png/PngDecoder.h"
#include "codec/png/PngEncoder.h"
#include "codec/tiff/TiffCodec.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Shared pieces.

struct Version {
  int32_t major, minor, build;
  const char* date;
};

// The lookup is repeated for each allocation and each free, so the manager has to outlive its
// components. When the service is not available the result is a null allocator, which Create and
// Release both hand on to the memory calls in the same way.
CodecAllocator AllocatorOf(CodecManager* manager) {
  CodecAllocator allocator = nullptr;
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, sizeof(allocator)) != CodecOk)
    allocator = nullptr;
  return allocator;
}

// Builds one component as a zero-filled block. No constructor runs, so T must stay plain data,
// with a `base` and a `manager` member. The zero fill matters later: a null `core` is how Close,
// Process and most property setters tell that Open has not produced a core yet. On failure
// *outInstance is left untouched.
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

// Counterpart of Create: gives the block back through the manager stored in it, and no destructor
// runs. Whatever `core` points to must be closed before this call, because the only pointer to it
// goes away with the block.
template <typename T>
void Release(T* self) {
  CodecMemFree(AllocatorOf(self->manager), self);
}

// Each output is optional, so a caller can ask for the numbers alone or for the text alone by
// passing null for the rest.
CodecStatus WriteVersion(const Version& v, int32_t* major, int32_t* minor, int32_t* build, char* text,
                         int32_t textSize) {
  if (major != nullptr) *major = v.major;
  if (minor != nullptr) *minor = v.minor;
  if (build != nullptr) *build = v.build;
  if (text != nullptr) {
    CodecFormatVersion(static_cast<uint32_t>(v.major), static_cast<uint32_t>(v.minor),
                       static_cast<uint32_t>(v.build), v.date, text, textSize);
  }
  return CodecOk;
}

CodecStatus WriteId(uint32_t id, uint32_t* outId) {
  if (outId == nullptr) return CodecBadArgument;
  *outId = id;
  return CodecOk;
}

// A 4-byte answer into a caller buffer of `size` bytes; 2 when it does not fit.
CodecStatus PutWord(void* buffer, int32_t size, int32_t value) {
  // A larger buffer is accepted and only its first 4 bytes are written. Callers that insist on
  // exactly 4 bytes check that themselves first. The copy goes through memcpy because the caller's
  // buffer need not be aligned for an int32_t.
  if (size < 4) return CodecBadArgument;
  std::memcpy(buffer, &value, 4);
  return CodecOk;
}

// Writes 8 bytes without any check, so each caller has to compare the size with 8 first.
void PutPair(void* buffer, int32_t a, int32_t b) {
  const int32_t pair[2] = {a, b};
  std::memcpy(buffer, pair, 8);
}

// Reads 4 bytes unchecked; the property setters test the size before they come here.
int32_t GetWord(const void* buffer) {
  int32_t v = 0;
  std::memcpy(&v, buffer, 4);
  return v;
}

// Palette row formats by bit count: with a palette 22..25, without 26..29.
CodecStatus IndexedRowFormat(int32_t bits, bool palette, int32_t* out) {
  // Four bits give 24 with a palette and 28 without. A bit count outside 1, 2, 4 and 8 still sets
  // *out, to 0, because the property getters copy the format to the caller whether or not this
  // succeeded.
  switch (bits) {
    case 1:
      *out = palette ? 22 : 26;
      return CodecOk;
    case 2:
      *out = palette ? 23 : 27;
      return CodecOk;
    case 4:
      *out = palette ? 24 : 28;
      return CodecOk;
    case 8:
      *out = palette ? 25 : 29;
      return CodecOk;
    default:
      *out = 0;
      return CodecNotFound;
  }
}

// The 40-byte header an encoder core is opened with.
BitmapInfoHeader EncoderHeader(const CodecEncodeParams& p) {
  // Value initialisation zeroes the fields that are not set below, such as the image size and the
  // colour counts.
  BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = p.width;
  h.biHeight = p.height;
  h.biPlanes = 1;
  const int32_t bits = CodecRowFormatBits(static_cast<CodecRowFormat>(p.rowFormat));
  h.biBitCount = static_cast<uint16_t>(bits);
  // 3 is BI_BITFIELDS, which means that three colour masks come after the header. That is why
  // EncOpen writes masks for a 16-bit BMP right after opening the core. Other depths use 0, plain
  // uncompressed rows.
  h.biCompression = bits == 16 ? 3u : 0u;
  h.biXPelsPerMeter = p.resolutionX;
  h.biYPelsPerMeter = p.resolutionY;
  return h;
}

// A palette buffer must hold every entry an indexed encoder core reads (2^bits of 4 bytes).
bool PaletteFits(int32_t bits, int32_t size) {
  // With 1 bit the buffer must have 4 << 1 = 8 bytes, with 8 bits 4 << 8 = 1024. Depths outside 1
  // to 8 have no indexed palette to cover, so one 4-byte entry is enough; this also keeps the
  // shift below within range. A component that has not been opened has 0 bits and takes this
  // branch.
  if (bits < 1 || bits > 8) return size >= 4;
  return size >= (4 << bits);
}

// ---------------------------------------------------------------------------------------------
// BMP decoder.

struct BmpDecoderComponent {
  // Must stay the first member. Callers hold a pointer to `base`, and BmpDec casts that same
  // address back to the whole struct.
  CodecComponent base;
  CodecManager* manager;
  BmpDecoder* core;
  CodecStream* stream;
  int32_t outWidth, outHeight;
  int32_t flip;
  // Becomes 1 at the first Process call that has usable arguments and is not reset. From then on
  // BmpDecSetProperty refuses changes, so output size and row order cannot shift between rows.
  int32_t started;
  int32_t width, height;
  uint32_t bits;
};
constexpr Version kBmpVersion{2, 0, 2, "01252007"};

// Valid only for a pointer that came out of Create<BmpDecoderComponent>. The cast checks nothing,
// so a component of another kind would be read with the wrong layout.
BmpDecoderComponent* BmpDec(CodecComponent* c) {
  return reinterpret_cast<BmpDecoderComponent*>(c);
}

// The argument is the stream itself. The header is read once for size and depth, then the core is
// opened on the same stream. The component's own fields are filled in only after both steps
// succeed.
CodecStatus BmpDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  int32_t w = 0, h = 0, bits = 0;
  CodecStatus status = BmpReadHeaderInfo(stream, &w, &h, &bits);
  if (status != CodecOk) return status;
  // The header probe has used the stream, so it goes back to byte 0 before the core reads it. The
  // bitmap therefore has to begin at the start of the stream, whereas the PNG and TIFF decoders
  // work from the position they are given.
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

// The component is released even when closing the core fails. The returned status reports the
// core's result, but the pointer must not be used again in either case.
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

// Picks the row format that matches the file's own pixels. For 16 and 32 bits the depth is not
// enough and the colour masks decide. If the masks cannot be read, the last choice of each group
// is used (32 or 37) and the result is still CodecOk.
CodecStatus BmpNativeRowFormat(BmpDecoderComponent* self, int32_t* out) {
  uint32_t m[3] = {0, 0, 0};
  switch (self->bits) {
    case 24:
      *out = 2;
      return CodecOk;
    case 16:
      // 0xF800, 0x07E0 and 0x001F are 5, 6 and 5 bits from the top down, which gives format 5.
      // 0x0F00, 0x00F0 and 0x000F are three 4-bit fields, which gives 17. Any other layout, such
      // as 5-5-5 with 0x7C00 on top, ends as 32.
      if (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0xF800 && m[1] == 0x07E0 &&
          m[2] == 0x001F) {
        *out = 5;
      } else if (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0x0F00 && m[1] == 0x00F0 &&
                 m[2] == 0x000F) {
        *out = 17;
      } else {
        *out = 32;
      }
      return CodecOk;
    case 32:
      *out = (BmpDecoderGetMasks(self->core, m) == CodecOk && m[0] == 0xFF000000u && m[1] == 0x00FF0000u &&
              m[2] == 0x0000FF00u)
                 ? 34
                 : 37;
      return CodecOk;
    case 2:
      *out = 23;  // a 2-bit bitmap always carries a palette
      return CodecOk;
    default:
      // The palette flag is fixed to true, so 1, 4 and 8 bits give 22, 24 and 25. Other depths
      // give format 0 and CodecNotFound.
      return IndexedRowFormat(static_cast<int32_t>(self->bits), true, out);
  }
}

// Answers from the fields saved at Open where it can and asks the core for the rest. Ids that are
// known but not offered give CodecUnsupported, while unknown ids give CodecBadArgument, so a
// caller can tell the two apart.
CodecStatus BmpDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  switch (id) {
    case 0x0001:
      return PutWord(buffer, size, 2);
    case 0x0002:
      if (size == 8) PutPair(buffer, self->width, self->height);
      return CodecOk;
    case 0x1000: {
      int32_t bytes = 0;
      // A null destination asks the core for the palette's byte count without copying anything. A
      // caller uses this answer to size the buffer for 0x1001.
      const CodecStatus status = BmpDecoderGetPalette(self->core, nullptr, &bytes);
      if (status != CodecOk) return status;
      return PutWord(buffer, size, bytes);
    }
    case 0x1001: {
      int32_t bytes = 0;
      CodecStatus status = BmpDecoderGetPalette(self->core, nullptr, &bytes);
      if (status != CodecOk) return status;
      // The needed size is fetched first and compared here, because the copy below is not told how
      // large the caller's buffer is.
      if (size < bytes) return CodecBufferTooSmall;
      return BmpDecoderGetPalette(self->core, buffer, &bytes);
    }
    case 0x1002:
    case 0x1006:
      return CodecUnsupported;
    case 0x1005:
      return PutWord(buffer, size, static_cast<int32_t>(self->bits));
    case 0x1007:
      if (size == 8) PutPair(buffer, self->outWidth, self->outHeight);
      return CodecOk;
    case 0x1008: {
      if (size < 4) return CodecBadArgument;
      int32_t format = 0;
      const CodecStatus status = BmpNativeRowFormat(self, &format);
      // Copied before the status is looked at, so after a failure the caller finds format 0 in the
      // buffer and not an old value. The two cases after this one write only on success.
      std::memcpy(buffer, &format, 4);
      return status;
    }
    case 0x100E:
      return PutWord(buffer, size, self->bits == 32 ? 1 : 0);
    case 0x1201: {
      if (size < 4) return CodecBadArgument;
      int32_t value = 0;
      const CodecStatus status = BmpDecoderIsTopDown(self->core, &value);
      if (status == CodecOk) std::memcpy(buffer, &value, 4);
      return status;
    }
    case 0x1202: {
      if (size < 12) return CodecBadArgument;
      uint32_t masks[3];
      const CodecStatus status = BmpDecoderGetMasks(self->core, masks);
      if (status == CodecOk) std::memcpy(buffer, masks, 12);
      return status;
    }
    case 0x1203:
      return PutWord(buffer, size, self->flip);
    case 0x1204: {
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

// Settings are accepted between Open and the first Process call; outside that window the answer is
// CodecRefused, even for an unknown id. The first group of ids can be read but not set, or is not
// offered at all.
CodecStatus BmpDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr) return CodecBadArgument;
  BmpDecoderComponent* self = BmpDec(c);
  if (self->core == nullptr || self->started != 0) return CodecRefused;
  if (buffer == nullptr || size < 4) return CodecBadArgument;
  switch (id) {
    case 0x0001:
    case 0x0002:
    case 0x1002:
    case 0x1005:
    case 0x1006:
    case 0x1008:
    case 0x1201:
    case 0x1202:
    case 0x1204:
      return CodecUnsupported;
    case 0x1007: {
      if (size != 8) return CodecBadArgument;
      int32_t wh[2];
      std::memcpy(wh, buffer, 8);
      // The core may change both numbers, so the size it leaves in `wh`, not the requested one, is
      // what the component remembers and gives back.
      const CodecStatus status = BmpDecoderSetProperty(self->core, &wh[0], &wh[1]);
      if (status != CodecOk) return status;
      // The size is in/out: the caller reads back what was settled on.
      std::memcpy(const_cast<void*>(buffer), wh, 8);
      self->outWidth = wh[0];
      self->outHeight = wh[1];
      return CodecOk;
    }
    case 0x1203:
      return BmpDecoderToggleFlip(self->core, GetWord(buffer));
    default:
      return CodecBadArgument;
  }
}

// Hands the whole request to the core in one call and uses only the first plane. Pitches are not
// needed here, which is why this check is looser than HasRowTargets.
CodecStatus BmpDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  BmpDecoderComponent* self = BmpDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (args == nullptr || args->planes == nullptr || args->rowCount == nullptr || args->firstRow == nullptr) {
    return CodecBadArgument;
  }
  // Set before the read, so the settings stay locked even if this first read fails.
  self->started = 1;
  // rowCount is passed twice: by value as the number of rows wanted, and by address as the place
  // for the core's answer.
  return BmpDecoderReadRows(self->core, args->planes[0], *args->rowCount, args->firstRow, args->rowCount);
}

// The entries are matched to the slots by position. A change in the order of the slot struct has
// to be repeated in each table of this kind.
const CodecComponentSlots kBmpDecoderSlots = {BmpDecOpen,       BmpDecClose,       BmpDecGetId,
                                              BmpDecGetVersion, BmpDecGetProperty, BmpDecSetProperty,
                                              BmpDecProcess};

// ---------------------------------------------------------------------------------------------
// PNG decoder.

struct PngDecoderComponent {
  // Must stay first, for the same cast as in the BMP decoder.
  CodecComponent base;
  CodecManager* manager;
  PngDecoder* core;
  CodecStream* stream;
  // A cache of the core's output size. Open clears it; reading property 0x1007 fills both values,
  // and Process fetches the height itself if it is still 0.
  int32_t outWidth, outHeight;
  // The image's own size, 0 until property 0x0002 is read. Setting the output size depends on
  // these values and triggers that read when needed.
  int32_t width, height;
  // The row position handed to the core. It carries over from one Process call to the next, so an
  // image can be read in several batches.
  int32_t row;
  CodecRowFormat nativeRowFormat;
};
constexpr Version kPngDecoderVersion{0, 1, 0, "00000000"};

PngDecoderComponent* PngDec(CodecComponent* c) {
  return reinterpret_cast<PngDecoderComponent*>(c);
}

// Allocation callback for the PNG core. Zero and negative sizes give null; without the test a
// negative size would turn into a huge size_t. The component block itself comes from the manager's
// allocator, so the two kinds of memory must not be mixed.
void* HeapAlloc(int32_t size) {
  return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}
void HeapFree(void* block) {
  std::free(block);
}

// Queries the core for one 4-byte value; status 0 means success. *out is written on failure as
// well, so callers check the status before they use it.
int32_t PngQuery(PngDecoder* core, uint32_t query, int32_t* out) {
  uint32_t v = 0;
  const int32_t status = PngDecoderGetProperty(core, query, &v, nullptr);
  *out = static_cast<int32_t>(v);
  return status;
}

// Combines the bit depth with the bitmap header. 16, 24 and 32 bits map directly; for lower depths
// a non-zero biClrUsed means a palette. An 8-bit image with 256 colours gives 25, and one with
// none gives 29.
CodecStatus PngNativeRowFormat(PngDecoderComponent* self, int32_t* out) {
  int32_t bits = 0;
  BitmapInfoHeader header{};
  int32_t status = PngQuery(self->core, PngPropBitCount, &bits);
  if (status == 0) status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
  if (status != 0) {
    *out = 0;
    return status;
  }
  switch (bits) {
    case 16:
      *out = 30;
      return CodecOk;
    case 24:
      *out = 2;
      return CodecOk;
    case 32:
      *out = 37;
      return CodecOk;
    default:
      return IndexedRowFormat(bits, header.biClrUsed != 0, out);
  }
}

// Declared ahead because PngDecOpen uses both property functions to set up the default output
// format.
CodecStatus PngDecGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size);
CodecStatus PngDecSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size);

CodecStatus PngDecOpen(CodecComponent* c, void* argument) {
  if (c == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  auto* stream = static_cast<CodecStream*>(argument);
  self->stream = stream;
  const int32_t position = CodecStreamTell(stream);
  // Seeking to the position just read does not move the stream. It makes sure that the stream can
  // report its place and seek before the core relies on it.
  if (position < 0 || CodecStreamSeek(stream, CodecSeekStart, position) != 0) return CodecStreamError;
  // The record lives on the stack and is handed over by address for this one call. It gives the
  // core its stream and the pair of heap callbacks.
  const PngDecoderOpenRecord record{stream, HeapAlloc, HeapFree};
  const int32_t status = PngDecoderOpen(&self->core, &record);
  if (status != 0) return PngDecoderFailureStatus(self->core, status);
  self->outWidth = 0;
  self->outHeight = 0;
  self->row = 0;
  int32_t format = 0;
  const CodecStatus formatStatus = PngDecGetProperty(c, 0x1008, &format, 4);
  if (formatStatus != CodecOk) return formatStatus;
  // Makes the native format the output format where the setter knows it. A 24-bit image gives
  // format 2, which is accepted. An 8-bit palette image gives 25, which the setter answers with
  // CodecUnsupported; that result is ignored on purpose of the flow here, and Open succeeds with
  // the core's own output mode.
  PngDecSetProperty(c, 0x0003, &format, 4);
  return CodecOk;
}

CodecStatus PngDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  PngDecoderComponent* self = PngDec(c);
  // The core is passed by address, unlike in the BMP and TIFF decoders. The test is needed because
  // a component may be closed without ever having been opened.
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
  // The size must be exactly 4, which is stricter than PutWord. On failure the buffer is left as
  // it was.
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
    case 0x0001:
      return PutWord(buffer, size, 1);
    case 0x0002:
    case 0x1007: {
      if (size != 8) return CodecBadArgument;
      // Both ids run the same code: 0x0002 asks for the size of the image, 0x1007 for the size of
      // the output. The answer is also stored in the component, and PngDecSetProperty relies on
      // that side effect when it needs the image size.
      const bool image = id == 0x0002;
      int32_t w = 0, h = 0;
      int32_t status = PngQuery(self->core, image ? PngPropWidth : PngPropOutputWidth, &w);
      if (status == 0) status = PngQuery(self->core, image ? PngPropHeight : PngPropOutputHeight, &h);
      if (status != 0) return status;
      PutPair(buffer, w, h);
      (image ? self->width : self->outWidth) = w;
      (image ? self->height : self->outHeight) = h;
      return CodecOk;
    }
    case 0x1000: {
      if (size != 4) return CodecBadArgument;
      BitmapInfoHeader header{};
      const int32_t status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
      if (status != 0) return status;
      // The number is a count of palette entries, and 0x1001 needs four bytes for each of them.
      return PutWord(buffer, size, static_cast<int32_t>(header.biClrUsed));
    }
    case 0x1001: {
      BitmapInfoHeader header{};
      const int32_t status = PngDecoderGetProperty(self->core, PngPropBitmapHeader, &header, nullptr);
      if (status != 0) return status;
      // Limited to 256 entries, so the needed size is at most 1024 bytes and the product cannot
      // overflow. With 16 colours the buffer must hold 64 bytes. A negative size counts as 0
      // below; cast directly to unsigned it would pass as a very large buffer.
      const uint32_t entries = header.biClrUsed > 256 ? 256 : header.biClrUsed;
      if (static_cast<uint32_t>(size < 0 ? 0 : size) < entries * 4) return CodecBufferTooSmall;
      return PngDecoderGetProperty(self->core, PngPropColorTable, buffer, nullptr);
    }
    case 0x1002:
    case 0x1006:
      return CodecUnsupported;
    case 0x1005:
      return PngWordAnswer(self->core, PngPropBitCount, buffer, size);
    case 0x1008: {
      if (size < 4) return CodecBadArgument;
      int32_t format = 0;
      const CodecStatus status = PngNativeRowFormat(self, &format);
      std::memcpy(buffer, &format, 4);
      // Remembered only after success, while the caller's buffer above receives the value in both
      // cases.
      if (status == CodecOk) self->nativeRowFormat = format;
      return status;
    }
    case 0x100E:
    case 0x1402:
      return PngWordAnswer(self->core, PngPropTransparency, buffer, size);
    case 0x1204:
      if (size != 40) return CodecBadArgument;
      return PngDecoderGetProperty(self->core, PngPropBitmapHeader, buffer, nullptr);
    case 0x1401:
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
    case 0x0003: {
      if (size != 4) return CodecBadArgument;
      uint32_t mode = 0;
      // Translates row formats into the core's own output mode numbers. The two numberings differ:
      // 6 becomes mode 4 and 37 becomes mode 3. Formats without a mode are refused before the core
      // is touched.
      switch (GetWord(buffer)) {
        case 1:
          mode = 1;
          break;
        case 2:
          mode = 2;
          break;
        case 5:
          mode = 5;
          break;
        case 6:
          mode = 4;
          break;
        case 37:
          mode = 3;
          break;
        default:
          return CodecUnsupported;
      }
      return PngDecoderSetProperty(self->core, PngPropOutputMode, &mode, nullptr);
    }
    case 0x0001:
    case 0x0002:
    case 0x1000:
    case 0x1001:
    case 0x1002:
    case 0x1005:
    case 0x1006:
    case 0x1008:
      return CodecUnsupported;
    case 0x1007: {
      if (size != 8) return CodecBadArgument;
      // The divisions below need the image size. Reading 0x0002 stores it in the component; the
      // local pair only serves as the required buffer and is not used afterwards.
      if (self->width <= 0 || self->height <= 0) {
        int32_t wh[2];
        const CodecStatus status = PngDecGetProperty(c, 0x0002, wh, 8);
        if (status != CodecOk) return status;
      }
      int32_t req[2];
      std::memcpy(req, buffer, 8);
      const double W = self->width, H = self->height;
      int32_t w = req[0], h = req[1];
      // Keeps the image's proportions by treating the request as a box and following the side with
      // the smaller scale. For a 400 x 200 image and a request of 100 x 100 the scales are 0.25
      // and 0.5, so the height becomes 200 * 0.25 = 50. For 300 x 50 they are 0.75 and 0.25, and
      // the width becomes 100. H and W are doubles, so these are not integer divisions.
      if (h / H > w / W) {
        h = RoundHalfUp(H * (w / W));
      } else {
        w = RoundHalfUp(W * (h / H));
      }
      // A very flat image can round to nothing: 1000 x 10 asked for at 20 x 10 gives a height of
      // 0.2, which rounds to 0 and is raised to 1. This also keeps zero or negative values out of
      // the unsigned conversion below.
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
      int32_t status = PngDecoderSetProperty(self->core, PngPropOutputWidth, &uw, nullptr);
      if (status == 0) status = PngDecoderSetProperty(self->core, PngPropOutputHeight, &uh, nullptr);
      if (status != 0) return status;
      int32_t settled[2];
      // Reads back what the core settled on, which also refreshes outWidth and outHeight for
      // Process. The caller's buffer then receives that size, so it has to be writable even though
      // the parameter is const.
      const CodecStatus read = PngDecGetProperty(c, 0x1007, settled, 8);
      if (read != CodecOk) return read;
      std::memcpy(const_cast<void*>(buffer), settled, 8);
      return CodecOk;
    }
    default:
      return CodecBadArgument;
  }
}

// A decoder's Process needs planes, pitches and both row counters.
bool HasRowTargets(const CodecDecodeRowArgs* args) {
  return args != nullptr && args->planes != nullptr && args->pitches != nullptr &&
         args->rowCount != nullptr && args->firstRow != nullptr;
}

// Reads the wanted rows one core call at a time and moves through the first plane by its pitch. A
// failing row ends the loop, and rows read before it stay in the caller's buffer.
CodecStatus PngDecProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecRefused;
  PngDecoderComponent* self = PngDec(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  if (!HasRowTargets(args)) return CodecBadArgument;
  // Happens when nobody has asked for the output size yet. The wrap test on the next line needs
  // the real height, since with 0 it would reset the row at each call.
  if (self->outHeight <= 0) PngQuery(self->core, PngPropOutputHeight, &self->outHeight);
  if (self->row >= self->outHeight) self->row = 0;  // the next pass of an interlaced image
  uint8_t* row = args->planes[0];
  int32_t status = 0;
  for (int32_t i = 0; i < *args->rowCount; ++i) {
    status = PngDecoderReadRows(self->core, &row, nullptr, &self->row);
    if (status != 0) break;
    *args->firstRow = self->row;
    ++self->row;
    row += args->pitches[0];
  }
  return PngDecoderFailureStatus(self->core, status);
}

const CodecComponentSlots kPngDecoderSlots = {PngDecOpen,       PngDecClose,       PngDecGetId,
                                              PngDecGetVersion, PngDecGetProperty, PngDecSetProperty,
                                              PngDecProcess};

// ---------------------------------------------------------------------------------------------
// TIFF decoder.

struct TiffDecoderComponent {
  // Must stay first, because TiffDec casts the address of `base` to the whole struct.
  CodecComponent base;
  CodecManager* manager;
  TiffDecoder* core;
  CodecStream* stream;
  int32_t outWidth, outHeight;
  int32_t width, height;
  // Bits per pixel after the reduction made in TiffDecOpen, not necessarily the depth in the file.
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
  const int32_t position = CodecStreamTell(stream);
  const CodecStatus opened = TiffDecoderOpen(stream, &self->core);
  // A failed open ends here only if it left no core. If there is one, the info query below decides
  // whether Open goes on.
  if (opened != CodecOk && self->core == nullptr) return opened;
  TiffImageInfo info{};
  const CodecStatus status = TiffDecoderGetInfo(self->core, &info);
  if (status != CodecOk) return status;
  self->width = info.width;
  self->height = info.height;
  // Depths above 32 are halved, so 16-bit samples count as 8-bit ones: 48 becomes 24 and 64
  // becomes 32. The row format and the answer to 0x100E follow from this value.
  self->bits = info.bitsPerPixel > 32 ? info.bitsPerPixel / 2 : info.bitsPerPixel;
  self->outWidth = info.width;
  self->outHeight = info.height;
  // Puts the stream back where the caller had it, after the core has read its headers. `position`
  // was taken before the open for this purpose, and a stream that could not report it fails here.
  if (position < 0 || CodecStreamSeek(stream, CodecSeekStart, position) != 0) return CodecStreamError;
  return CodecOk;
}

CodecStatus TiffDecClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  TiffDecoderComponent* self = TiffDec(c);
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
    case 0x0001:
    case 0x1002:
    case 0x1006:
      return CodecUnsupported;
    case 0x0002:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->width, self->height);
      return CodecOk;
    case 0x1000:
      // No palette bytes are announced, and accordingly 0x1001 succeeds without writing anything.
      return PutWord(buffer, size, 0);
    case 0x1001:
      return CodecOk;
    case 0x1005: {
      if (size != 4) return CodecOk;
      BitmapInfoHeader header{};
      // Takes the depth from the core's header and not from self->bits, which may have been
      // halved.
      const CodecStatus status = TiffDecoderGetProperty(self->core, &header);
      if (status != CodecOk) return status;
      return PutWord(buffer, size, header.biBitCount);
    }
    case 0x1007:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->outWidth, self->outHeight);
      return CodecOk;
    case 0x1008: {
      if (size < 4) return CodecBadArgument;
      int32_t entries = 0;
      // A null destination asks just for the number of colour map entries. A non-zero count
      // selects the palette variant for depths up to 8.
      const CodecStatus status = TiffDecoderGetColorMap(self->core, nullptr, &entries);
      if (status != CodecOk) return status;
      int32_t format = 0;
      CodecStatus result = CodecOk;
      switch (self->bits) {
        case 16:
          format = 30;
          break;
        case 24:
          format = 1;
          break;
        case 32:
          format = 36;
          break;
        default:
          result = IndexedRowFormat(self->bits, entries != 0, &format);
          break;
      }
      // Reached with format 0 as well, when the depth has no matching format; `result` then
      // carries CodecNotFound.
      std::memcpy(buffer, &format, 4);
      return result;
    }
    case 0x1009:
      if (size != 4) return CodecBadArgument;
      return PutWord(buffer, size, 0);
    case 0x100E:
      if (size != 4) return CodecBadArgument;
      return PutWord(buffer, size, self->bits > 24 ? 1 : 0);
    case 0x1204:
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
    case 0x0001:
    case 0x0002:
    case 0x1000:
    case 0x1001:
    case 0x1002:
    case 0x1005:
    case 0x1006:
    case 0x1008:
      return CodecUnsupported;
    case 0x1007: {
      if (size != 8) return CodecBadArgument;
      int32_t wh[2];
      std::memcpy(wh, buffer, 8);
      const CodecStatus status = TiffDecoderSetProperty(self->core, &wh[0], &wh[1]);
      if (status != CodecOk) return status;
      // The core may have adjusted the pair. The settled size is kept here, and a caller gets it
      // by reading 0x1007.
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
  for (int32_t i = 0; i < *args->rowCount; ++i) {
    int32_t index = 0, delivered = 0;
    status = TiffDecoderReadRows(self->core, row, 1, &index, &delivered);
    if (status != CodecOk) break;
    // The index of the first row of the batch is reported once. If that row already fails,
    // *firstRow keeps the caller's value.
    if (i == 0) *args->firstRow = index;
    // Summed apart from *rowCount, which is still the loop's limit. The total replaces it only
    // after the loop, so after a failure the caller sees how many rows did arrive.
    total += delivered;
    row += args->pitches[0];
  }
  *args->rowCount = total;
  return status;
}

const CodecComponentSlots kTiffDecoderSlots = {TiffDecOpen,       TiffDecClose,       TiffDecGetId,
                                               TiffDecGetVersion, TiffDecGetProperty, TiffDecSetProperty,
                                               TiffDecProcess};

// ---------------------------------------------------------------------------------------------
// Encoders.

template <typename Core>
struct EncoderComponent {
  // Must stay first for the cast in Enc, whichever core type the template is used with.
  CodecComponent base;
  CodecManager* manager;
  Core* core;
  CodecStream* stream;
  int32_t width, height;
  int32_t rowSize;  // BMP: bytes of one file row
  // Taken from the row format at Open. The palette setters use it to work out how large a palette
  // buffer must be.
  int32_t bits;
};
using BmpEncoderComponent = EncoderComponent<BmpEncoder>;
using PngEncoderComponent = EncoderComponent<PngEncoder>;
using TiffEncoderComponent = EncoderComponent<TiffEncoder>;

// The core type is not checked at run time. It is right because each slot table uses one core type
// throughout and is paired with the matching component type at creation.
template <typename Core>
EncoderComponent<Core>* Enc(CodecComponent* c) {
  return reinterpret_cast<EncoderComponent<Core>*>(c);
}

// The core's open function is a template argument, so each instantiation is a plain function that
// fits into a slot table without any extra pointer in the component.
template <typename Core, CodecStatus (*OpenCore)(CodecStream*, const BitmapInfoHeader*, Core**)>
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
  // Rounds a row up to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits; 120 + 31 = 151,
  // shifted right by 5 is 4, times 4 is 16 bytes: 15 of pixels and 1 of padding. The product is
  // formed in 64 bits so that a large width does not overflow before the shift.
  self->rowSize =
      static_cast<int32_t>(((static_cast<int64_t>(header.biBitCount) * params->width + 31) >> 5) << 2);
  if (status != CodecOk) return status;
  // Has to be resolved at compile time, because the mask call takes a BmpEncoder and would not
  // compile for the other cores.
  if constexpr (std::is_same_v<Core, BmpEncoder>) {
    if (header.biBitCount == 16) {
      // The default is 5-5-5. Format 6 switches to 5-6-5 and format 33 to three 4-bit fields. The
      // header promised masks for 16 bits, so they are written here, before any row can follow.
      uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
      if (params->rowFormat == 6) {
        masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
      } else if (params->rowFormat == 33) {
        masks[0] = 0x0F00, masks[1] = 0x00F0, masks[2] = 0x000F;
      }
      return BmpEncoderWriteMasks(self->core, masks);
    }
  }
  return CodecOk;
}

// As with the BMP decoder, the component is gone after this call even if the core reports an
// error, for instance while finishing its output.
template <typename Core, CodecStatus (*CloseCore)(Core*)>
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

template <typename Core>
CodecStatus EncGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  switch (id) {
    case 0x0001:
      if (size != 4) return CodecBadArgument;
      return PutWord(buffer, size, 2);
    case 0x0002:
      if (size != 8) return CodecBadArgument;
      PutPair(buffer, self->width, self->height);
      return CodecOk;
    case 0x2001:
    case 0x2002:
    case 0x2003:
      return CodecUnsupported;
    case 0x2201:
    case 0x2202:
    case 0x2203:
    case 0x2204:
      // These ids belong to the BMP encoder, where they can be set but not read. For the other
      // encoders they are unknown, hence the different status.
      if constexpr (std::is_same_v<Core, BmpEncoder>) return CodecUnsupported;
      return CodecBadArgument;
    default:
      return CodecBadArgument;
  }
}

// Format properties work in both directions: the caller proposes a format and finds the accepted
// one in the same 4 bytes. The memory behind the const pointer therefore has to be writable.
void RewriteFormat(const void* buffer, int32_t format) {
  std::memcpy(const_cast<void*>(buffer), &format, 4);
}

CodecStatus BmpEncSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  auto* self = Enc<BmpEncoder>(c);
  switch (id) {
    case 0x2001:
      if (size <= 0 || !PaletteFits(self->bits, size)) return CodecBadArgument;
      return BmpEncoderSetPalette(self->core, static_cast<const uint8_t*>(buffer));
    case 0x2002: {
      if (size != 4) return CodecBadArgument;
      int32_t format = GetWord(buffer);
      // Of the 8-bit formats only 29 gets past this line; 25, the palette variant, is refused. The
      // caller's buffer is not changed in that case.
      if (format == 18 || format == 25 || (CodecRowFormatBits(format) == 8 && format != 29))
        return CodecUnsupported;
      // Asked before the core exists as well.
      const CodecStatus status = BmpEncoderCheckPixelFormat(&format);
      // Written back whatever the status, so the buffer holds what the check left in `format`.
      RewriteFormat(buffer, format);
      return status;
    }
    case 0x2003:
      return CodecUnsupported;
    // Both ids finish the file. The value in the buffer is not read, but the pointer must still be
    // non-null to get this far.
    case 0x1203:
    case 0x2203:
      return BmpEncoderFinish(self->core);
    case 0x2201:
      if (size != 4) return CodecBadArgument;
      return BmpEncoderSetMode(self->core, GetWord(buffer));
    case 0x2202: {
      if (size < 12) return CodecBadArgument;
      uint32_t masks[3];
      std::memcpy(masks, buffer, 12);
      return BmpEncoderWriteMasks(self->core, masks);
    }
    case 0x2204:
      if (size < 4) return CodecBadArgument;
      return BmpEncoderSetFlag(self->core, GetWord(buffer));
    default:
      return CodecBadArgument;
  }
}

CodecStatus PngEncSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr || size < 4) return CodecBadArgument;
  auto* self = Enc<PngEncoder>(c);
  switch (id) {
    case 0x2001:
      if (!PaletteFits(self->bits, size)) return CodecBadArgument;
      return PngEncoderSetProperty(self->core, static_cast<const uint8_t*>(buffer));
    case 0x2002: {
      if (size != 4) return CodecBadArgument;
      int32_t format = GetWord(buffer);
      // Formats 34 to 36 are turned into 37. Formats 2, 22 to 29 and 37 are kept, and everything
      // else becomes 2, so a proposal of 5 comes back as 2. The answer is CodecOk each time, which
      // means the caller must read the buffer to learn the format its rows need. No core is used,
      // so this works before Open.
      if (format == 34 || format == 35 || format == 36) {
        format = 37;
      } else if (!(format == 2 || (format >= 22 && format <= 29) || format == 37)) {
        format = 2;
      }
      RewriteFormat(buffer, format);
      return CodecOk;
    }
    default:
      return CodecBadArgument;
  }
}

CodecStatus TiffEncSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr || size < 4) return CodecBadArgument;
  auto* self = Enc<TiffEncoder>(c);
  switch (id) {
    case 0x2001:
      if (!PaletteFits(self->bits, size)) return CodecBadArgument;
      return TiffEncoderSetProperty(self->core, static_cast<const uint8_t*>(buffer));
    case 0x2002: {
      if (size != 4) return CodecBadArgument;
      int32_t format = GetWord(buffer);
      // 32-bit rows would be written as three samples a pixel (a garbled file): they are taken
      // as R, G, B like every other colour format.
      if (!(format == 1 || (format >= 22 && format <= 29))) format = 1;
      // The call succeeds even when the format was replaced: a proposal of 37 comes back as 1. The
      // caller has to deliver its rows in the format it reads back.
      RewriteFormat(buffer, format);
      return CodecOk;
    }
    case 0x2003:
      return CodecUnsupported;
    default:
      return CodecBadArgument;
  }
}

// One row per core call, moving by the first pitch; the rows taken are summed.
template <typename Core, CodecStatus (*WriteCore)(Core*, int32_t, int32_t, const uint8_t*, int32_t*)>
CodecStatus WriteRowByRow(Core* core, const CodecEncodeRowArgs& args) {
  const uint8_t* row = args.planes[0];
  int32_t total = 0;
  CodecStatus status = CodecOk;
  for (int32_t i = 0; i < *args.rowCount; ++i) {
    // Starts at 0 for each row, so a call that fails without reporting adds nothing. The sum is
    // taken before the status test, so rows that the core did report are counted even with an
    // error.
    int32_t written = 0;
    status = WriteCore(core, 0, 1, row, &written);
    total += written;
    if (status != CodecOk) break;
    row += args.pitches[0];
  }
  *args.rowCount = total;
  return status;
}

template <typename Core, CodecStatus (*WriteCore)(Core*, int32_t, int32_t, const uint8_t*, int32_t*)>
CodecStatus EncProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr) return CodecBadArgument;
  auto* self = Enc<Core>(c);
  if (self->core == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecEncodeRowArgs*>(rowArguments);
  if (args == nullptr || args->planes == nullptr || args->planes[0] == nullptr || args->pitches == nullptr ||
      args->rowCount == nullptr) {
    return CodecBadArgument;
  }
  if constexpr (std::is_same_v<Core, BmpEncoder>) {
    // When the caller's pitch equals the padded file row, the buffer is already laid out like the
    // file and goes over in one call. With 5 pixels of 24 bits that means a pitch of 16. Any other
    // pitch, say 20, takes the row-by-row path below, which steps over the extra bytes.
    if (args->pitches[0] == self->rowSize) {
      return BmpEncoderWriteRows(self->core, 0, *args->rowCount, args->planes[0], args->rowCount);
    }
  }
  return WriteRowByRow<Core, WriteCore>(self->core, *args);
}

constexpr Version kBmpEncoderVersion{2, 0, 2, "01252007"};
constexpr Version kPngEncoderVersion{2, 0, 2, "01252007"};
constexpr Version kTiffEncoderVersion{3, 8, 2, "09192008"};

// The version is a reference template parameter, so it must name an object with static storage,
// such as the constants above. This gives each encoder its own function without storing a version
// in the component.
template <const Version& V>
CodecStatus EncGetVersion(CodecComponent*, int32_t* a, int32_t* b, int32_t* d, char* t, int32_t n) {
  return WriteVersion(V, a, b, d, t, n);
}

// Every entry that depends on the core type must name the same one, and the table must go with the
// component type of that core in the create function below. The casts inside the slots would not
// notice a mismatch.
const CodecComponentSlots kBmpEncoderSlots = {EncOpen<BmpEncoder, BmpEncoderOpen>,
                                              EncClose<BmpEncoder, BmpEncoderClose>,
                                              EncGetId<CodecIdBmpEncoder>,
                                              EncGetVersion<kBmpEncoderVersion>,
                                              EncGetProperty<BmpEncoder>,
                                              BmpEncSetProperty,
                                              EncProcess<BmpEncoder, BmpEncoderWriteRows>};
const CodecComponentSlots kPngEncoderSlots = {EncOpen<PngEncoder, PngEncoderOpen>,
                                              EncClose<PngEncoder, PngEncoderClose>,
                                              EncGetId<CodecIdPngEncoder>,
                                              EncGetVersion<kPngEncoderVersion>,
                                              EncGetProperty<PngEncoder>,
                                              PngEncSetProperty,
                                              EncProcess<PngEncoder, PngEncoderWriteRows>};
const CodecComponentSlots kTiffEncoderSlots = {EncOpen<TiffEncoder, TiffEncoderOpen>,
                                               EncClose<TiffEncoder, TiffEncoderClose>,
                                               EncGetId<CodecIdTiffEncoder>,
                                               EncGetVersion<kTiffEncoderVersion>,
                                               EncGetProperty<TiffEncoder>,
                                               TiffEncSetProperty,
                                               EncProcess<TiffEncoder, TiffEncoderWriteRows>};

}  // namespace

// The create functions are where a component type meets its slot table. They only allocate; the
// stream and the core come in with the Open slot.
CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpDecoderComponent>(manager, outInstance, &kBmpDecoderSlots);
}
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<BmpEncoderComponent>(manager, outInstance, &kBmpEncoderSlots);
}
CodecStatus PngDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<PngDecoderComponent>(manager, outInstance, &kPngDecoderSlots);
}
CodecStatus PngEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<PngEncoderComponent>(manager, outInstance, &kPngEncoderSlots);
}
CodecStatus TiffDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<TiffDecoderComponent>(manager, outInstance, &kTiffDecoderSlots);
}
CodecStatus TiffEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  return Create<TiffEncoderComponent>(manager, outInstance, &kTiffEncoderSlots);
}
