#pragma once
// Pieces shared by the JPEG decoder and encoder: memory with the optional allocation hooks,
// stream access, constant tables, the inverse DCTs with their dequantisation multipliers.

#include <cstdint>

#include "codec/jpeg/JpegCodecCore.h"

namespace jpeg {

// ---- markers (the byte after 0xFF) ------------------------------------------------------------
constexpr int32_t kMarkerSof0 = 0xC0;  // baseline frame
constexpr int32_t kMarkerSof1 = 0xC1;  // extended sequential frame
constexpr int32_t kMarkerSof2 = 0xC2;  // progressive frame
constexpr int32_t kMarkerDht = 0xC4;
constexpr int32_t kMarkerRst0 = 0xD0;  // RST0 .. RST7 = 0xD0 .. 0xD7
constexpr int32_t kMarkerRst7 = 0xD7;
constexpr int32_t kMarkerSoi = 0xD8;
constexpr int32_t kMarkerEoi = 0xD9;
constexpr int32_t kMarkerSos = 0xDA;
constexpr int32_t kMarkerDqt = 0xDB;
constexpr int32_t kMarkerDnl = 0xDC;
constexpr int32_t kMarkerDri = 0xDD;
constexpr int32_t kMarkerApp0 = 0xE0;  // APP0 .. APP15 = 0xE0 .. 0xEF
constexpr int32_t kMarkerApp15 = 0xEF;
constexpr int32_t kMarkerCom = 0xFE;

// ---- memory ---------------------------------------------------------------------------------
constexpr int kHookSlots = 18;

struct Memory {
  void* user = nullptr;
  JpegAllocHook alloc = nullptr;
  JpegFreeHook free = nullptr;
  void** slots = nullptr;  // live blocks of the hook (kHookSlots), only with a hook
};

bool MemoryInit(Memory& m, void* user, JpegAllocHook alloc, JpegFreeHook free);
void MemoryDone(Memory& m);
// 16-byte aligned; cleared when `zero`. Null when out of memory or for a bad size.
void* MemAlloc(Memory& m, int64_t size, bool zero = true);
void MemFree(Memory& m, void* p);

// ---- stream access --------------------------------------------------------------------------
struct Io {
  CodecStream* stream = nullptr;
  JpegStreamHook hook = nullptr;
};
int32_t IoRead(const Io& io, void* buffer, int32_t count);
int32_t IoWrite(const Io& io, const void* buffer, int32_t count);
int32_t IoFlush(const Io& io);
int32_t IoSeek(const Io& io, int32_t origin, int32_t offset);  // 0 on success
int32_t IoTell(const Io& io);

// ---- tables ---------------------------------------------------------------------------------
extern const uint8_t kZigzagToNatural[64 + 16];  // extra entries map to 63
extern const uint8_t kLumaQuant[64];             // natural order
extern const uint8_t kChromaQuant[64];
extern const uint8_t kDcLumaCounts[16];
extern const uint8_t kDcLumaSymbols[12];
extern const uint8_t kDcChromaCounts[16];
extern const uint8_t kDcChromaSymbols[12];
extern const uint8_t kAcLumaCounts[16];
extern const uint8_t kAcLumaSymbols[162];
extern const uint8_t kAcChromaCounts[16];
extern const uint8_t kAcChromaSymbols[162];
// Dequantisation factors of scale shift s (natural order; entries the scale never reads are 0).
const int16_t* IdctFactors(int32_t shift);
// Forward DCT output scaling 4096 / (a_u a_v), natural order.
const uint16_t* FdctScale();

// ---- forward DCT (the encoder's) ---------------------------------------------------------------
// Coefficients of one block (natural order) quantised by mult and, with rounding on, bias: the
// plain routine, and two blocks of samples one byte apart by the routine the encoder uses for them
// (vectorised where the processor allows, with the plain routine's results).
void ForwardDctPlain(int16_t* out, const uint8_t* src, int32_t stride, const uint16_t* mult,
                     const uint16_t* bias, int32_t rounding);
void ForwardDctPair(int16_t* outA, int16_t* outB, const uint8_t* a, int32_t strideA, const uint8_t* b,
                    int32_t strideB, const uint16_t* multA, const uint16_t* multB, const uint16_t* biasA,
                    const uint16_t* biasB, int32_t rounding);

// ---- Huffman coding (the encoder's) ---------------------------------------------------------
// Bit k set when zigzag position k (1 to 63) of a block (natural order) holds a nonzero value:
// the plain routine and the one the encoder uses (vectorised where the processor allows).
uint64_t ZigzagAcMaskPlain(const int16_t* block);
uint64_t ZigzagAcMaskFast(const int16_t* block);

// ---- inverse DCT ----------------------------------------------------------------------------
// Writes (8 >> s) x (8 >> s) samples at `out` (step between samples, stride between rows; with
// rowDouble every row is written twice, to consecutive rows). Clears every coefficient read.
using IdctFn = void (*)(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult,
                        int32_t rowDouble, int32_t last);
extern const IdctFn kIdct[4];
// The plain 8 x 8 routine (the routine table may hold a vectorised one with the same results).
extern const IdctFn kIdct8Plain;
void RebuildMultipliers(int32_t* mult, const int16_t* quant, int32_t shift);
void GreyFill(uint8_t* out, int32_t step, int32_t stride, int32_t shift, int32_t rowDouble);

// Edge handling shared by decoder and encoder: 0 inside, 1 cut right, 2 cut bottom, 3 both,
// 4 wholly outside.
inline int EdgeState(int64_t pos, int64_t size) {
  return pos + 8 <= size ? 0 : (pos < size ? 1 : 2);
}
extern const uint8_t kEdgeMode[9];

// Writes an inverse-transformed block with the edge cut: visible columns and rows of the output.
void PutBlockClipped(uint8_t* out, int16_t* block, int32_t step, int32_t stride, const int32_t* mult,
                     int32_t shift, int32_t last, int32_t visCols, int32_t visRows, bool grey,
                     int32_t rowDouble);

}  // namespace jpeg
