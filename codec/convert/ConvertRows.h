#pragma once
// Row helpers of the converter's kernel groups: splitting and joining interleaved byte pairs.
// Each has a plain form and, where the processor has AVX2, a vector form chosen at start-up;
// both give the same bytes.

#include <cstdint>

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

// Diagnostics: use the plain forms on every thread (true) or the start-up choice (false).
// Returns the previous setting.
bool UsePlain(bool on);
// Whether the vector forms are in use.
bool VectorActive();

}  // namespace codec_rows
