// The raw image source component.

#include "codec/RawImageSource.h"

#include <algorithm>
#include <cstring>

#include "codec/CodecSession.h"
#include "codec/CodecText.h"
#include "codec/convert/RowFormat.h"

namespace {

// A component is handled through a pointer to base, and Self casts that pointer back, so base has
// to stay the first member. The struct is zero-filled raw memory rather than a constructed object,
// which means new fields must be valid when all their bytes are zero.
struct RawImageSource {
  CodecComponent base;
  CodecManager* manager;
  void* core;  // unused: the image is the core
  // Borrowed, not owned: RawClose leaves it alone, so the image or strip array must outlive its
  // use here. In strip mode it points to the first of stripCount records.
  const CodecImage* source;
  int32_t stripCount;
  bool stripMode;
  int32_t width;
  int32_t height;
  int32_t bits;
  // Carries the allocator that RawClose needs to free the component itself.
  CodecSessionMem* mem;
  CodecRect region;
};

RawImageSource* Self(CodecComponent* c) {
  return reinterpret_cast<RawImageSource*>(c);
}

// Keeps a pointer to the caller's image and copies its size and depth into the component. The
// format is checked first, so a refused image leaves the previous state untouched. The region
// starts out as the whole picture.
CodecStatus RawOpen(CodecComponent* c, void* argument) {
  if (c == nullptr || argument == nullptr) return CodecBadArgument;
  RawImageSource* self = Self(c);
  const auto* image = static_cast<const CodecImage*>(argument);
  int32_t bits = 0;
  const CodecStatus status = CodecPixelFormatLayout(image->format, nullptr, nullptr, &bits, nullptr);
  if (status != CodecOk) return status;
  self->source = image;
  self->stripCount = 1;
  self->stripMode = false;
  self->width = image->width;
  self->height = image->height;
  self->bits = bits;
  self->region = CodecRect{0, 0, image->width, image->height};
  return CodecOk;
}

CodecStatus RawClose(CodecComponent* c) {
  if (c == nullptr) return CodecBadArgument;
  CodecSessionMem* mem = Self(c)->mem;
  // The allocator is read out before mem is destroyed, because the component's own block still has
  // to go back to it afterwards.
  const CodecAllocator allocator = mem != nullptr ? mem->allocator : nullptr;
  CodecSessionMemDestroy(mem);
  CodecMemFree(allocator, c);
  return CodecOk;
}

CodecStatus RawGetId(CodecComponent*, uint32_t* outId) {
  if (outId == nullptr) return CodecBadArgument;
  *outId = CodecIdRawImageSource;
  return CodecOk;
}

CodecStatus RawGetVersion(CodecComponent*, int32_t* major, int32_t* minor, int32_t* build, char* text,
                          int32_t textSize) {
  if (major != nullptr) *major = 2;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 2;
  if (text != nullptr) CodecFormatVersion(2, 0, 2, "01252007", text, textSize);
  return CodecOk;
}

// Answers are built in a local word array and copied out at the end. Each case fixes the exact
// size it accepts, at most the 16 bytes of words, so the shared copy cannot run past either side.
CodecStatus RawGetProperty(CodecComponent* c, uint16_t id, void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr) return CodecBadArgument;
  RawImageSource* self = Self(c);
  int32_t words[4];
  switch (id) {
    case CodecPropDelivery:
      if (size != 4) return CodecBadArgument;
      words[0] = CodecDeliveryBands;
      break;
    case CodecPropImageSize:
    case CodecPropOutputSize:
      if (size != 8) return CodecBadArgument;
      words[0] = self->width;
      words[1] = self->height;
      break;
    case CodecPropBitsPerPixel:
      if (size != 4) return CodecBadArgument;
      words[0] = self->bits;
      break;
    case CodecPropSourceRegion:
      if (size != 16) return CodecBadArgument;
      std::memcpy(words, &self->region, 16);
      break;
    case CodecPropNativeRowFormat:
      // The format is read from the source itself, so this query fails until an image or a strip
      // array has been set.
      if (size != 4 || self->source == nullptr) return CodecBadArgument;
      words[0] = CodecRowFormatOfCode(self->source->format);
      break;
    default:
      return CodecBadArgument;
  }
  std::memcpy(buffer, words, static_cast<size_t>(size));
  return CodecOk;
}

CodecStatus RawSetProperty(CodecComponent* c, uint16_t id, const void* buffer, int32_t size) {
  if (c == nullptr || buffer == nullptr || size < 4) return CodecBadArgument;
  RawImageSource* self = Self(c);
  switch (id) {
    case CodecPropSourceRegion: {
      if (size != 16) return CodecBadArgument;
      CodecRect r;
      std::memcpy(&r, buffer, 16);
      // Only the outer edges are checked here. A region with no width or height is accepted, and
      // RawProcess then copies nothing for it.
      if (r.left < 0 || r.top < 0 || r.right > self->width || r.bottom > self->height)
        return CodecBadArgument;
      self->region = r;
      return CodecOk;
    }
    case CodecPropOutputSize: {
      if (size != 8) return CodecBadArgument;
      int32_t s[2];
      std::memcpy(s, buffer, 8);
      // There is no scaling, so the one size accepted is the size the image already has.
      return (s[0] == self->width && s[1] == self->height) ? CodecOk : CodecUnsupported;
    }
    case CodecPropDelivery:
    case CodecPropImageSize:
    case CodecPropBitsPerPixel:
      return CodecUnsupported;
    case CodecPropRawStrips: {
      if (size % static_cast<int32_t>(sizeof(CodecImage)) != 0) return CodecBadArgument;
      // The array is kept by address, not copied, so the caller's buffer must stay alive and
      // unchanged while rows are read. Width, height, depth and region remain those set by RawOpen
      // and describe all strips together.
      self->source = static_cast<const CodecImage*>(buffer);
      self->stripCount = size / static_cast<int32_t>(sizeof(CodecImage));
      self->stripMode = true;
      return CodecOk;
    }
    default:
      return CodecBadArgument;
  }
}

// Copies `rows` rows of one plane, walking down the strips.
void CopyPlane(const RawImageSource* self, int plane, int32_t firstRow, int32_t rows, int32_t offset,
               int32_t bytes, int32_t vertical, uint8_t* dst, int32_t dstPitch) {
  const int32_t strips = self->stripMode ? std::max(1, self->stripCount) : 1;
  // Rows per strip in this plane. With a height of 96 and 4 strips, the luma plane has 24 rows per
  // strip and a chroma plane with vertical 2 has 12.
  const int32_t bandRows = std::max(1, (self->height / strips) / vertical);
  // With 24 rows per strip, row 30 lies in strip 1 at its row 6. Without strips, the row number is
  // used directly on the single image.
  int32_t band = self->stripMode ? firstRow / bandRows : 0;
  int32_t row = self->stripMode ? firstRow % bandRows : firstRow;
  for (int32_t i = 0; i < rows; ++i) {
    // Crossing into the next strip restarts the row count, since every strip has its own plane
    // pointers and pitches.
    if (self->stripMode && row >= bandRows && band + 1 < strips) {
      ++band;
      row = 0;
    }
    const CodecImage& img = self->source[band];
    std::memcpy(dst, img.plane[plane] + static_cast<int64_t>(row) * img.pitch[plane] + offset,
                static_cast<size_t>(bytes));
    dst += dstPitch;
    ++row;
  }
}

// Copies the region's top rows into the caller's planes. No position is kept between calls, so
// each call starts again at the top of the region. The source's format gives the plane count and
// the chroma subsampling.
CodecStatus RawProcess(CodecComponent* c, void* rowArguments) {
  if (c == nullptr || rowArguments == nullptr) return CodecRefused;
  RawImageSource* self = Self(c);
  if (self->source == nullptr) return CodecRefused;
  const auto* args = static_cast<const CodecDecodeRowArgs*>(rowArguments);
  int32_t h = 1, v = 1, bits = 8, planes = 1;
  const CodecStatus status = CodecPixelFormatLayout(self->source->format, &h, &v, &bits, &planes);
  if (status != CodecOk) return status;
  const CodecRect r = self->region;
  // Never more rows than the caller has room for.
  int32_t rows = r.bottom - r.top;
  if (args->rowCount != nullptr) rows = std::min(rows, std::max(0, *args->rowCount));
  const int32_t width = r.right - r.left;
  // Bits are rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) >> 3 = 2 bytes. The
  // product is formed in 64 bits so a wide row cannot overflow it.
  const int32_t bytes0 = static_cast<int32_t>((static_cast<int64_t>(bits) * width + 7) >> 3);
  if (rows > 0 && width > 0) {
    CopyPlane(self, 0, r.top, rows, r.left * bits / 8, bytes0, 1, args->planes[0], args->pitches[0]);
    if (planes == 3) {
      // Chroma planes are smaller by h across and v down. With both at 2 and 8-bit samples, a 100
      // by 16 region copies 8 chroma rows of 50 bytes.
      const int32_t chromaRows = rows / v;
      const int32_t chromaBytes = static_cast<int32_t>((static_cast<int64_t>(bits) * (width / h) + 7) >> 3);
      for (int p = 1; p < 3; ++p) {
        if (chromaRows > 0 && chromaBytes > 0) {
          CopyPlane(self, p, r.top / v, chromaRows, (r.left / h) * bits / 8, chromaBytes, v, args->planes[p],
                    args->pitches[p]);
        }
      }
    }
  }
  if (args->firstRow != nullptr) *args->firstRow = r.top;
  // rowCount comes in as the caller's room and goes out as the rows copied, with 0 for an empty
  // region.
  if (args->rowCount != nullptr) *args->rowCount = std::max(0, rows);
  return CodecOk;
}

const CodecComponentSlots kRawSlots = {RawOpen,        RawClose,       RawGetId,  RawGetVersion,
                                       RawGetProperty, RawSetProperty, RawProcess};

}  // namespace

CodecStatus RawImageSourceComponentCreate(CodecManager* manager, CodecComponent** outInstance) {
  if (manager == nullptr || outInstance == nullptr) return CodecBadArgument;
  CodecAllocator allocator = nullptr;
  // A manager without an allocator service is accepted. The null allocator is then used alike for
  // allocating and freeing.
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, sizeof(allocator)) != CodecOk)
    allocator = nullptr;
  auto* self = static_cast<RawImageSource*>(CodecMemAlloc(allocator, sizeof(RawImageSource)));
  if (self == nullptr) return CodecNoMemory;
  // Zeroing leaves source null, which is how RawProcess recognises a component that has not been
  // opened.
  std::memset(self, 0, sizeof(*self));
  self->base.slots = &kRawSlots;
  self->manager = manager;
  self->mem = CodecSessionMemCreate(allocator);
  if (self->mem == nullptr) {
    CodecMemFree(allocator, self);
    return CodecNoMemory;
  }
  uint64_t ignored = 0;
  // Neither the result nor the value is looked at, so creation succeeds whatever the manager
  // answers.
  CodecGetService(manager, 0x92000001u, &ignored, sizeof(ignored));
  *outInstance = &self->base;
  return CodecOk;
}
