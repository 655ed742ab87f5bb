/*
 * Answers the small questions the component templates share: which allocator to use, how a value
 * goes into or out of a property buffer, and whether arguments are complete. The functions keep no
 * state of their own. For an encoder, EncoderHeader turns the parameters into the header its core
 * is opened with, and the bit count taken from that header later decides through PaletteFits
 * whether a palette buffer is large enough.
 */
#include "codec/ComponentSupport.h"

#include "codec/CodecText.h"
#include "codec/convert/RowFormat.h"

namespace codec_component {

CodecAllocator AllocatorOf(CodecManager* manager) {
  CodecAllocator allocator = nullptr;
  // After a failed query the pointer is reset, so nothing left in it can be mistaken for an
  // allocator.
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, sizeof(allocator)) != CodecOk)
    allocator = nullptr;
  return allocator;
}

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

CodecStatus PutWord(void* buffer, int32_t size, int32_t value) {
  if (size < 4) return CodecBadArgument;
  std::memcpy(buffer, &value, 4);
  return CodecOk;
}

void PutPair(void* buffer, int32_t a, int32_t b) {
  const int32_t pair[2] = {a, b};
  std::memcpy(buffer, pair, 8);
}

int32_t GetWord(const void* buffer) {
  int32_t v = 0;
  std::memcpy(&v, buffer, 4);
  return v;
}

// SetProperty receives its buffer as const, yet a row-format offer is answered in that same
// buffer, so it must point to writable memory.
void RewriteFormat(const void* buffer, int32_t format) {
  std::memcpy(const_cast<void*>(buffer), &format, 4);
}

CodecStatus IndexedRowFormat(int32_t bits, bool palette, int32_t* out) {
  switch (bits) {
    case 1:
      *out = palette ? CodecRowIndex1 : CodecRowGrey1;
      return CodecOk;
    case 2:
      *out = palette ? CodecRowIndex2 : CodecRowGrey2;
      return CodecOk;
    case 4:
      *out = palette ? CodecRowIndex4 : CodecRowGrey4;
      return CodecOk;
    case 8:
      *out = palette ? CodecRowIndex8 : CodecRowGrey8;
      return CodecOk;
    default:
      *out = 0;
      return CodecNotFound;
  }
}

// Checks the argument pointers only, not the individual plane addresses inside planes.
bool HasRowTargets(const CodecDecodeRowArgs* args) {
  return args != nullptr && args->planes != nullptr && args->pitches != nullptr &&
         args->rowCount != nullptr && args->firstRow != nullptr;
}

BitmapInfoHeader EncoderHeader(const CodecEncodeParams& p) {
  BitmapInfoHeader h{};
  h.biSize = kBitmapInfoHeaderSize;
  h.biWidth = p.width;
  h.biHeight = p.height;
  h.biPlanes = 1;
  const int32_t bits = CodecRowFormatBits(static_cast<CodecRowFormat>(p.rowFormat));
  h.biBitCount = static_cast<uint16_t>(bits);
  // In a bitmap header, uncompressed 16-bit pixels mean a 5-5-5 split, so 16-bit rows are marked
  // as bit fields to allow others such as 5-6-5.
  h.biCompression = bits == 16 ? kBitmapCompressionBitFields : kBitmapCompressionNone;
  h.biXPelsPerMeter = p.resolutionX;
  h.biYPelsPerMeter = p.resolutionY;
  return h;
}

bool PaletteFits(int32_t bits, int32_t size) {
  // Depths outside 1 to 8 have no indexed entries to count, so one 4-byte word is enough.
  // Otherwise 4 bits need 4 << 4 = 64 bytes and 8 bits need 1024.
  if (bits < 1 || bits > 8) return size >= 4;
  return size >= (4 << bits);
}

}  // namespace codec_component
