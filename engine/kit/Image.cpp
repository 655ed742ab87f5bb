/*
 * Describes pixel arrays through two header kinds and converts between them, so that kernels can
 * work on a MatrixHeader whichever kind they were given. The first field tells the kinds apart: an
 * image starts with its tag, a matrix with a signature in its upper 16 bits. The creation
 * functions share Describe, which computes the row step and rejects sizes whose byte count would
 * not fit, before memory is requested.
 */
#include "engine/kit/Image.h"

int32_t TypeElemSize(int32_t typeCode) {
  static constexpr int32_t kDepthBytes[8] = {1, 1, 2, 4, 4, 8, 8, 0};
  if (typeCode < 0 || typeCode > 31) return 0;
  return kDepthBytes[typeCode & 7] * TypeChannels(typeCode);
}

int32_t DepthCode(uint32_t depth) {
  // The index is bits / 4, plus one for signed data, which separates depths of equal width: 32-bit
  // float gives 8 and 32-bit signed gives 9. Unsigned 16-bit gives 4, which has no case and ends
  // as -1.
  uint32_t index = ((depth & ~DEPTH_SIGN) / 4) & 63;
  index += (depth & DEPTH_SIGN) ? 1 : 0;
  switch (index) {
    case 2:
      return CODE_8U;
    case 3:
      return CODE_8S;
    case 5:
      return CODE_16S;
    case 9:
      return CODE_32S;
    case 8:
      return CODE_32F;
    case 16:
      return CODE_64F;
    case 17:
      return CODE_64S;
    default:
      return -1;
  }
}

int32_t ImageStep(uint32_t depth, int32_t width, int32_t channels) {
  // Rounds up to whole 32-bit words: 5 pixels of 3 channels at 8 bits are 120 bits, so 4 words or
  // 16 bytes.
  int64_t bits = static_cast<int64_t>(depth & ~DEPTH_SIGN) * width * channels;
  return static_cast<int32_t>((bits + 31) / 32 * 4);
}

bool IsImageHeader(const void* arr) {
  return arr && static_cast<const ImageHeader*>(arr)->tag == IMAGE_TAG;
}

bool IsMatrixHeader(const void* arr) {
  return arr && (static_cast<const MatrixHeader*>(arr)->type & MATRIX_SIGNATURE_MASK) == MATRIX_SIGNATURE;
}

uint64_t ImageGetSize(const void* arr) {
  if (IsImageHeader(arr)) {
    auto* im = static_cast<const ImageHeader*>(arr);
    // The cast through uint32_t stops a negative width from sign-extending into the height half.
    return static_cast<uint32_t>(im->width) | static_cast<uint64_t>(static_cast<uint32_t>(im->height)) << 32;
  }
  if (IsMatrixHeader(arr)) {
    auto* m = static_cast<const MatrixHeader*>(arr);
    return static_cast<uint32_t>(m->cols) | static_cast<uint64_t>(static_cast<uint32_t>(m->rows)) << 32;
  }
  return 0;
}

MatrixHeader* MatrixInitHeader(MatrixHeader* matrix, int32_t rows, int32_t cols, int32_t typeCode, void* data,
                               int32_t step) {
  if (!matrix || rows <= 0 || cols <= 0 || (typeCode & 7) == 7) return nullptr;
  typeCode &= static_cast<int32_t>(MATRIX_TYPE_MASK);
  int64_t minStep64 = static_cast<int64_t>(cols) * TypeElemSize(typeCode);
  if (minStep64 > INT32_MAX) return nullptr;
  // A single row has no next row to step to, so its step is stored as 0 and it counts as
  // contiguous.
  int32_t minStep = rows == 1 ? 0 : static_cast<int32_t>(minStep64);
  int32_t stored = minStep;
  // Both 0 and 0x7FFFFFFF ask for the tightly packed step.
  if (step != 0 && step != 0x7FFFFFFF) {
    if (step < minStep64) return nullptr;
    stored = rows == 1 ? 0 : step;
  }
  // Contiguous means no padding between rows: 5 one-byte columns in several rows with step 8 do
  // not get the flag, with step 5 they do.
  matrix->type = MATRIX_SIGNATURE | static_cast<uint32_t>(typeCode) |
                 (stored == minStep ? static_cast<uint32_t>(MATRIX_CONTINUOUS) : 0u);
  matrix->step = stored;
  matrix->reference = 0;
  matrix->data = static_cast<uint8_t*>(data);
  matrix->rows = rows;
  matrix->cols = cols;
  return matrix;
}

MatrixHeader* ImageToMatrix(const void* arr, MatrixHeader* matrix, int32_t* status) {
  if (status) *status = 0;
  if (IsMatrixHeader(arr)) {
    // A matrix is returned itself and the caller's header stays unfilled, so callers must use the
    // returned pointer rather than the header they passed in.
    auto* m = const_cast<MatrixHeader*>(static_cast<const MatrixHeader*>(arr));
    return m->data ? m : nullptr;
  }
  if (!IsImageHeader(arr)) return nullptr;
  auto* im = static_cast<const ImageHeader*>(arr);
  int32_t code = DepthCode(im->depth);
  if (!im->data || code < 0 || im->channels < 1 || im->channels > 4) return nullptr;
  return MatrixInitHeader(matrix, im->height, im->width, TypeCode(code, im->channels), im->data, im->step);
}

// ---------------------------------------------------------------------------------------------------

#include <cstring>

#include "engine/kit/Storage.h"

namespace {

// Header fields of an image of that size, or false when the size cannot be held.
bool Describe(uint64_t size, uint32_t depth, int32_t channels, ImageHeader* h, int64_t* bytes) {
  const int32_t w = static_cast<int32_t>(size & 0xFFFFFFFFu);
  const int32_t ht = static_cast<int32_t>(size >> 32);
  if (w < 0 || ht < 0 || channels < 1 || channels > 4) return false;
  const int64_t bits = static_cast<int64_t>(depth & ~DEPTH_SIGN) * w * channels;
  const int64_t step = (bits + 31) / 32 * 4;
  // The margin of 64 leaves room for the 32-byte header, so 32 + bytes still fits the int32 size
  // passed to StorageAlloc.
  if (step > INT32_MAX || step * ht > INT32_MAX - 64) return false;
  *h = ImageHeader{IMAGE_TAG, w, ht, depth, channels, static_cast<int32_t>(step), nullptr};
  *bytes = step * ht;
  return true;
}

}  // namespace

ImageHeader* ImageCreate(uint64_t size, uint32_t depth, int32_t channels, FlatStorage* flat, bool clear) {
  ImageHeader h;
  int64_t bytes;
  if (!Describe(size, depth, channels, &h, &bytes)) return nullptr;
  auto* block = static_cast<uint8_t*>(StorageAlloc(static_cast<int32_t>(32 + bytes), flat));
  if (!block) return nullptr;
  // Clearing has to come before the header is copied in, or it would wipe it.
  if (clear) std::memset(block, 0, static_cast<size_t>(32 + bytes));
  // Pixels follow directly after the 32-byte header, so header and rows share one lifetime.
  h.data = block + 32;
  std::memcpy(block, &h, sizeof h);
  return reinterpret_cast<ImageHeader*>(block);
}

ImageHeader* ImageCreateAligned(uint64_t size, uint32_t depth, int32_t channels, MemMgr* mgr) {
  ImageHeader h;
  int64_t bytes;
  if (!Describe(size, depth, channels, &h, &bytes)) return nullptr;
  auto* block = static_cast<uint8_t*>(AlignedCalloc(static_cast<size_t>(32 + bytes), mgr));
  if (!block) return nullptr;
  h.data = block + 32;
  std::memcpy(block, &h, sizeof h);
  return reinterpret_cast<ImageHeader*>(block);
}

ImageHeader* ImageCreateHeader(uint64_t size, uint32_t depth, int32_t channels, void* data, FlatStorage* flat,
                               bool clear) {
  ImageHeader h;
  int64_t bytes;
  // The size limits apply here too, although the rows belong to the caller; the byte count itself
  // goes unused.
  if (!Describe(size, depth, channels, &h, &bytes)) return nullptr;
  auto* block = static_cast<uint8_t*>(StorageAlloc(32, flat));
  if (!block) return nullptr;
  if (clear) std::memset(block, 0, 32);
  h.data = static_cast<uint8_t*>(data);
  std::memcpy(block, &h, sizeof h);
  return reinterpret_cast<ImageHeader*>(block);
}
