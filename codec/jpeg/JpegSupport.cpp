// Memory blocks with the allocation hooks, stream access through the stream calls or the hook,
// and the constant tables.
#include <cmath>
#include <cstring>

#include "codec/CodecMemory.h"
#include "codec/CodecStream.h"
#include "codec/jpeg/JpegInternal.h"

namespace jpeg {

// The slot table exists only with an allocation hook and comes from CodecMemAlloc, not from the
// hook. Without a hook slots stays null, which sends MemAlloc and MemFree straight to
// CodecMemAlloc and CodecMemFree. False means the table could not be allocated.
bool MemoryInit(Memory& m, void* user, JpegAllocHook alloc, JpegFreeHook free) {
  m.user = user;
  m.alloc = alloc;
  m.free = free;
  m.slots = nullptr;
  if (alloc) {
    m.slots = static_cast<void**>(CodecMemAlloc(nullptr, int32_t(sizeof(void*) * kHookSlots)));
    if (!m.slots) return false;
    std::memset(m.slots, 0, sizeof(void*) * kHookSlots);
  }
  return true;
}

// Frees the slot table alone, not the blocks recorded in it. Hook blocks must go through MemFree
// first: once slots is null, MemFree cannot tell them apart and would pass them to CodecMemFree.
void MemoryDone(Memory& m) {
  CodecMemFree(nullptr, m.slots);
  m.slots = nullptr;
}

// Every block carries 16 spare bytes: the address handed out is the first 16-byte boundary inside
// it and the distance back to the block's start sits in the 4 bytes before that address.
void* MemAlloc(Memory& m, int64_t size, bool zero) {
  // Keeps size + 16 within int32_t; the largest size accepted is 0x7FFFFFEF. Zero is accepted too.
  if (size < 0 || size > 0x7FFFFFFF - 16) return nullptr;
  int32_t total = int32_t(size + 16);
  void* raw = nullptr;
  int slot = -1;
  if (m.alloc && m.slots) {
    for (int i = 0; i < kHookSlots; ++i)
      if (!m.slots[i]) {
        slot = i;
        break;
      }
    if (slot >= 0) raw = m.alloc(m.user, total);
  }
  // Reached without a hook, with every slot taken, or when the hook returned null. The slot goes
  // back to -1 so that the block is not recorded as the hook's and MemFree hands it to
  // CodecMemFree.
  if (!raw) {
    slot = -1;
    raw = CodecMemAlloc(nullptr, total);
  }
  if (!raw) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  // Adding 16 before rounding down puts the result 1 to 16 bytes past base: 0x1008 gives 0x1010
  // with back 8, 0x1000 gives 0x1010 with back 16. Room for the 4 bytes of back relies on a base
  // that is itself at least 4-byte aligned.
  uintptr_t aligned = (base + 16) & ~uintptr_t(15);
  uint8_t* p = reinterpret_cast<uint8_t*>(aligned);
  uint32_t back = uint32_t(aligned - base);
  std::memcpy(p - 4, &back, 4);
  if (slot >= 0) m.slots[slot] = p;
  if (zero) std::memset(p, 0, size_t(size));
  return p;
}

// Takes only addresses from MemAlloc with the same Memory, since back is read from the bytes
// before p. The slot search decides who gets the block: a recorded address belongs to the hook,
// any other goes to CodecMemFree.
void MemFree(Memory& m, void* p) {
  if (!p) return;
  uint8_t* q = static_cast<uint8_t*>(p);
  uint32_t back;
  std::memcpy(&back, q - 4, 4);
  void* raw = q - back;
  if (m.slots) {
    for (int i = 0; i < kHookSlots; ++i) {
      if (m.slots[i] == p) {
        m.slots[i] = nullptr;
        if (m.free) m.free(m.user, raw);
        return;
      }
    }
  }
  CodecMemFree(nullptr, raw);
}

// The argument record lives in this stack frame, so the hook may use it only during the call. A
// count of zero or less returns 0 without reaching hook or stream.
int32_t IoRead(const Io& io, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (io.hook) {
    JpegStreamIoArgs a{buffer, count};
    return io.hook(JpegStreamRead, io.stream, &a);
  }
  return CodecStreamRead(io.stream, buffer, count);
}

int32_t IoWrite(const Io& io, const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (io.hook) {
    JpegStreamIoArgs a{const_cast<void*>(buffer), count};
    return io.hook(JpegStreamWrite, io.stream, &a);
  }
  return CodecStreamWrite(io.stream, buffer, count);
}

int32_t IoFlush(const Io& io) {
  if (io.hook) return io.hook(JpegStreamFlush, io.stream, nullptr);
  return CodecStreamFlush(io.stream);
}

int32_t IoSeek(const Io& io, int32_t origin, int32_t offset) {
  if (io.hook) {
    JpegStreamSeekArgs a{origin, offset};
    return io.hook(JpegStreamSeek, io.stream, &a);
  }
  return CodecStreamSeek(io.stream, int16_t(origin), offset);
}

int32_t IoTell(const Io& io) {
  if (io.hook) return io.hook(JpegStreamTell, io.stream, nullptr);
  return CodecStreamTell(io.stream);
}

// ---- tables ---------------------------------------------------------------------------------
const uint8_t kZigzagToNatural[64 + 16] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
                                           63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

const uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry i is the number of codes of i + 1 bits. The counts must add up to the number of symbols,
// here 1 + 5 + 6 = 12, so the two tables change together.
const uint8_t kDcLumaCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcLumaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kDcChromaCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcChromaSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Each symbol holds a run of zero coefficients in the high four bits and the bit size of the next
// value in the low four: 0x21 is two zeros, then a 1-bit value. 0x00 ends the block and 0xf0
// stands for sixteen zeros.
const uint8_t kAcLumaCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumaSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t kAcChromaCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Indexed by three times the vertical EdgeState plus the horizontal one. A block at x = 16 in a
// width of 20, wholly inside vertically, has the horizontal state 1 and the vertical state 0:
// index 1, cut right. A state of 2 in either direction gives 4.
const uint8_t kEdgeMode[9] = {0, 1, 4, 2, 3, 4, 4, 4, 4};

namespace {

double Aan(int k) {
  const double pi = 3.14159265358979323846;
  return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16.0);
}

struct FactorTables {
  int16_t idct[4][64] = {};
  uint16_t fdct[64] = {};
  FactorTables() {
    static const int16_t half[16] = {16384, 20995, 15137, 7373, 20995, 26905, 19397, 9448,
                                     15137, 19397, 13985, 6811, 7373,  9448,  6811,  3318};
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        // The largest product, Aan(1) squared, gives 31521 and still fits int16_t; doubling 16384
        // would overflow.
        idct[0][u * 8 + v] = int16_t(std::lround(16384.0 * Aan(u) * Aan(v)));
        // The smallest product, Aan(7) squared, gives about 53809, which needs the unsigned type.
        fdct[u * 8 + v] = uint16_t(std::lround(4096.0 / (Aan(u) * Aan(v))));
      }
    // Spreads the 4 x 4 table over rows of 8: half[4] (u = 1, v = 0) lands at index 8. Entries not
    // written stay 0 from the member initialiser.
    for (int u = 0; u < 4; ++u)
      for (int v = 0; v < 4; ++v) idct[1][u * 8 + v] = half[u * 4 + v];
    idct[2][0] = 16384;
    idct[2][1] = 14846;
    idct[2][8] = 14846;
    idct[2][9] = 13452;
    idct[3][0] = 64;
  }
};

// Built on the first call, an initialisation that C++ makes thread-safe. The pointers that
// IdctFactors and FdctScale hand out point into this object and must not be freed.
const FactorTables& Factors() {
  static const FactorTables t;
  return t;
}

}  // namespace

const int16_t* IdctFactors(int32_t shift) {
  return Factors().idct[shift & 3];
}
const uint16_t* FdctScale() {
  return Factors().fdct;
}

}  // namespace jpeg
