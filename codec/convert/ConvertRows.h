#pragma once
// Row helpers of the converter's kernel groups: splitting and joining interleaved byte pairs.
// Each has a plain form and, where the processor has AVX2, a vector form chosen at start-up;
// both give the same bytes.

#include <cstdint>
#include <vector>

namespace codec_rows {

// a[i] = src[2i], b[i] = src[2i + 1] for i < n.
void Deinterleave(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n);
// dst[2i] = a[i], dst[2i + 1] = b[i] for i < n.
void Interleave(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t n);
// dst[2i] = src[2i + 1], dst[2i + 1] = src[2i] for i < n (src and dst do not overlap).
void SwapPairs(const uint8_t* src, uint8_t* dst, int32_t n);
// dst[i] = src[2i] for i < n.
void EvenBytes(const uint8_t* src, uint8_t* dst, int32_t n);
// dst[i] = src[n - 1 - i] for i < n (src and dst do not overlap).
void Reverse(const uint8_t* src, uint8_t* dst, int32_t n);
// a[i] = src[4i + 1], b[i] = src[4i + 3] for i < n (the U and V bytes of packed Y0 U Y1 V).
void PackedChroma(const uint8_t* src, uint8_t* a, uint8_t* b, int32_t n);

// dst[3i + k] = src[4i + k] for k < 3, i < n (four-byte pixels to three-byte ones).
void DropFourth(const uint8_t* src, uint8_t* dst, int32_t n);

// dst[2i] = src[2(n - 1 - i)], dst[2i + 1] = src[2(n - 1 - i) + 1] for i < n: byte pairs in reverse
// order (src and dst do not overlap).
void ReversePairs(const uint8_t* src, uint8_t* dst, int32_t n);

// out[i] = s[index[i]] for i < n, planned once for many rows: each run of 16 indices that spans
// fewer than 16 bytes (and whose window ends before `end`, the bytes readable from s) is read as one
// 16-byte window and a shuffle.
struct BytePicker {
  std::vector<int32_t> index;
  std::vector<int32_t> window;  // per run of 16: its first byte, or -1 to read byte by byte
  std::vector<uint8_t> order;   // per run: 16 offsets into the window
};
BytePicker MakeBytePicker(const int32_t* index, int32_t n, int32_t end);
void PickBytes(const BytePicker& picker, const uint8_t* s, uint8_t* out);

// Diagnostics: use the plain forms on every thread (true) or the start-up choice (false).
// Returns the previous setting.
bool UsePlain(bool on);
// Whether the vector forms are in use.
bool VectorActive();

}  // namespace codec_rows
