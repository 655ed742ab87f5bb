// Image and matrix headers of the engine's container kit.
//
// Kernels take either header kind as an untyped "array" and look at it through ImageToMatrix.
#pragma once

#include <cstdint>

// Image header (tag 32). depth is bits per channel, bit 31 set for signed data.
struct ImageHeader {
  int32_t tag;
  int32_t width;
  int32_t height;
  uint32_t depth;
  int32_t channels;
  int32_t step;  // bytes per row, padded to 4
  uint8_t* data;
};
static_assert(sizeof(ImageHeader) == 32);

// Matrix header; type = 0x42420000 | 0x200 when the rows are contiguous | type code.
struct MatrixHeader {
  uint32_t type;
  int32_t step;  // bytes per row, 0 for a single row
  intptr_t reference;
  uint8_t* data;
  int32_t rows;
  int32_t cols;
};
static_assert(sizeof(MatrixHeader) == 32);

enum : int32_t { IMAGE_TAG = 32 };
enum : uint32_t {
  MATRIX_SIGNATURE = 0x42420000u,
  MATRIX_SIGNATURE_MASK = 0xFFFF0000u,
  MATRIX_CONTINUOUS = 0x200u,
  MATRIX_TYPE_MASK = 0x1Fu,
};

// Image depths.
enum : uint32_t {
  DEPTH_SIGN = 0x80000000u,
  DEPTH_8U = 8,
  DEPTH_8S = DEPTH_SIGN | 8,
  DEPTH_16S = DEPTH_SIGN | 16,
  DEPTH_32S = DEPTH_SIGN | 32,
  DEPTH_32F = 32,
  DEPTH_64F = 64,
};

// Depth codes; type code = depth code + 8 * (channels - 1).
enum : int32_t {
  CODE_8U = 0,
  CODE_8S = 1,
  CODE_16S = 2,
  CODE_32S = 3,
  CODE_32F = 4,
  CODE_64F = 5,
  CODE_64S = 6,
};

constexpr int32_t TypeCode(int32_t depthCode, int32_t channels) {
  return depthCode + 8 * (channels - 1);
}
constexpr int32_t TypeDepth(int32_t typeCode) {
  return typeCode & 7;
}
constexpr int32_t TypeChannels(int32_t typeCode) {
  return (typeCode >> 3) + 1;
}

// Bytes per element of a type code 0-31 (0 for codes without a depth).
int32_t TypeElemSize(int32_t typeCode);

// Depth code of an image depth, -1 when it has none.
int32_t DepthCode(uint32_t depth);

// Row bytes of an image: rows padded to 4 bytes.
int32_t ImageStep(uint32_t depth, int32_t width, int32_t channels);

bool IsImageHeader(const void* arr);
bool IsMatrixHeader(const void* arr);

// width | height << 32 of an image, cols | rows << 32 of a matrix; 0 for null or anything else.
uint64_t ImageGetSize(const void* arr);

// Null when matrix is null, rows or cols <= 0, or the low three bits of typeCode are all set; a step
// other than 0 and 0x7FFFFFFF must be at least the minimum.
MatrixHeader* MatrixInitHeader(MatrixHeader* matrix, int32_t rows, int32_t cols, int32_t typeCode, void* data,
                               int32_t step);

// A matrix with data as it stands; an image with pixels and a known depth code through the caller's
// matrix; null for anything else. status (when given) is set to 0.
MatrixHeader* ImageToMatrix(const void* arr, MatrixHeader* matrix, int32_t* status);

inline int32_t MatrixTypeCode(const MatrixHeader& m) {
  return static_cast<int32_t>(m.type & MATRIX_TYPE_MASK);
}

// ---------------------------------------------------------------------------------------------------
// Image creation; size = width | height << 32.

struct FlatStorage;
struct MemMgr;

// Header and rows in one StorageAlloc block; clear zero-fills it. Null when it cannot be had.
ImageHeader* ImageCreate(uint64_t size, uint32_t depth, int32_t channels, FlatStorage* flat, bool clear);
// The same layout from AlignedCalloc; released with AlignedFree.
ImageHeader* ImageCreateAligned(uint64_t size, uint32_t depth, int32_t channels, MemMgr* mgr);
// A header over caller-owned rows.
ImageHeader* ImageCreateHeader(uint64_t size, uint32_t depth, int32_t channels, void* data, FlatStorage* flat,
                               bool clear);
