#pragma once
// Colour lookup tables of the general converter: YUV to RGB (24/32-bit and 16-bit targets),
// RGB to YUV, and the luma/chroma range table between limited and full range YUV.
// Tables are built once per conversion pass; kernels only index them.

#include <cstdint>

namespace codec_tables {

// Colour-space codes of YUV and grey images.
constexpr uint32_t kBt601Limited = 0x10001;
constexpr uint32_t kBt601Full = 0x10002;
constexpr uint32_t kBt709Limited = 0x20001;
constexpr uint32_t kBt709Full = 0x20002;

// Any code other than the four known ones is treated as BT.601 limited range.
uint32_t NormalizeColourSpace(uint32_t cs);
inline bool IsLimitedRange(uint32_t cs) {
  return (NormalizeColourSpace(cs) & 1u) != 0;
}

struct YuvToRgbCoefficients {
  int32_t ky, kvr, kvg, kub, kug, orr, og, ob;
};
struct RgbToYuvCoefficients {
  // Stored as ten words: the eight coefficients with kc twice and a trailing zero.
  int32_t yr, yg, yb, ur, ug, kc, kc2, vg, vb, zero;
};

const YuvToRgbCoefficients& YuvToRgbSet(uint32_t colourSpace);
const RgbToYuvCoefficients& RgbToYuvSet(uint32_t colourSpace);

// YUV to RGB, 24- and 32-bit targets: 1280-byte clamp table then T_Y, T_U, T_V.
constexpr uint32_t kYuvRgb24Bytes = 4352;
constexpr uint32_t kYuvRgb24IndexY = 320, kYuvRgb24IndexU = 576, kYuvRgb24IndexV = 832;
// YUV to RGB, 16-bit targets: 480-byte clamp tables (5-bit then 6-bit) then T_Y, T_U, T_V.
constexpr uint32_t kYuvRgb16Bytes = 3552;
constexpr uint32_t kYuvRgb16IndexY = 120, kYuvRgb16IndexU = 376, kYuvRgb16IndexV = 632;
// RGB to YUV: eight tables of 256 entries.
constexpr uint32_t kRgbYuvBytes = 8192;
// Range table: 256 luma bytes then 256 chroma bytes.
constexpr uint32_t kRangeBytes = 512;

// Fills a table of kYuvRgb24Bytes bytes (4-byte aligned storage).
void BuildYuvToRgb24(uint8_t* table, uint32_t sourceColourSpace);
// Fills a table of kYuvRgb16Bytes bytes; depths are the target's R, G, B channel depths.
void BuildYuvToRgb16(uint8_t* table, uint32_t sourceColourSpace, uint32_t depthR, uint32_t depthG,
                     uint32_t depthB);
void BuildRgbToYuv(uint8_t* table, uint32_t targetColourSpace);
// Range change from the source's range to the target's; the identity when both have the same range.
void BuildRange(uint8_t* table, uint32_t sourceColourSpace, uint32_t targetColourSpace);

// Pixel forming, shared by every kernel.
struct YuvRgbView {
  const uint8_t* clamp;  // clamp table (start of the colour table)
  const int32_t* ty;
  const int32_t* tu;
  const int32_t* tv;
};
inline YuvRgbView MakeYuvRgbView(const uint8_t* table, uint32_t indexU, uint32_t indexV, uint32_t indexY) {
  const int32_t* words = reinterpret_cast<const int32_t*>(table);
  return YuvRgbView{table, words + indexY, words + indexU, words + indexV};
}
// Raw sums before clamping (table index of r, g and b).
inline int32_t YuvRawR(const YuvRgbView& t, uint8_t y, uint8_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(t.tv[v]) + static_cast<uint32_t>(t.ty[y])) >> 20;
}
inline int32_t YuvRawG(const YuvRgbView& t, uint8_t y, uint8_t u, uint8_t v) {
  uint32_t lo = (static_cast<uint32_t>(t.tu[u]) + static_cast<uint32_t>(t.tv[v])) << 16;
  return static_cast<int32_t>(lo + static_cast<uint32_t>(t.ty[y])) >> 20;
}
inline int32_t YuvRawB(const YuvRgbView& t, uint8_t y, uint8_t u) {
  return static_cast<int32_t>(static_cast<uint32_t>(t.tu[u]) + static_cast<uint32_t>(t.ty[y])) >> 20;
}

struct RgbYuvView {
  const int32_t* t;  // eight tables of 256 entries
};
inline uint8_t RgbToY(const RgbYuvView& v, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((v.t[r] + v.t[256 + g] + v.t[512 + b]) >> 16);
}
inline uint8_t RgbToU(const RgbYuvView& v, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((v.t[1280 + b] + v.t[768 + r] + v.t[1024 + g]) >> 16);
}
inline uint8_t RgbToV(const RgbYuvView& v, uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((v.t[1792 + b] + v.t[1280 + r] + v.t[1536 + g]) >> 16);
}

}  // namespace codec_tables
