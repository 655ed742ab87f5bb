#pragma once
// Entropy decoding of the JPEG decoder: the buffered byte source, the two-level Huffman lookups
// and the sequential and progressive block decoders.

#include <cstdint>

#include "codec/jpeg/JpegInternal.h"

namespace jpeg {

constexpr int32_t kLookAhead = 512;  // a block of any content fits in the look-ahead
constexpr int32_t kReaderSlack = 32;

// 576 entries: 256 first-level entries indexed by the next 8 bits, then second-level tables.
// Beside it, a table indexed by the next kFastBits bits that decodes a code together with its
// value bits in one step when both fit: bits 0-7 the bits taken (0: not in this table), 8-11 the
// run, bit 12 end of block, 16-31 the value.
constexpr int kFastBits = 11;
struct HuffLookup {
  uint16_t e[576];
  int32_t refs;
  int32_t fast[1 << kFastBits];
};

// Builds a lookup from 16 counts and their symbols: 0 or JpegBadArgument.
JpegStatus BuildHuffLookup(HuffLookup* t, const uint8_t* counts, const uint8_t* symbols, bool ac);

struct SharedIo {
  Io io;
  int64_t pos = -1;  // stream position after the last access by any reader (-1 unknown)
};

struct BitReader {
  SharedIo* io = nullptr;
  uint8_t* buf = nullptr;
  int32_t window = 0;
  int64_t bufOffset = 0;  // stream offset of buf[0]
  int32_t filled = 0;     // bytes held (with the appended FF D9 at the end)
  uint8_t* p = nullptr;
  int32_t unread = 8;
  bool end = false;
  int32_t marker = 0;    // pending marker met inside entropy-coded data
  bool lost = false;     // blocks are lost until the next restart
  int32_t interval = 0;  // restart interval in MCUs
  int32_t left = 0;
  int32_t expected = 0;
  int32_t ss = 0, se = 63, ah = 0, al = 0;
  int32_t eobrun = 0;
};

bool ReaderInit(BitReader& r, Memory& m, SharedIo* io, int32_t window);
void ReaderFree(BitReader& r, Memory& m);
// Positions the reader at a bit position in the stream: 0 or JpegBadData.
JpegStatus ReaderSeekBits(BitReader& r, int64_t bitPos);
// Moves the unread bytes to the front and reads more: 0 or JpegBadData when nothing can come.
JpegStatus ReaderRefill(BitReader& r);
inline int64_t ReaderBitPos(const BitReader& r) {
  return (r.bufOffset + (r.p - r.buf)) * 8 + 8 - r.unread;
}
inline void ReaderMaybeRefill(BitReader& r) {
  if (!r.end && r.p - r.buf >= r.window) ReaderRefill(r);
}
// One byte for segment parsing (end of data: JpegBadData).
JpegStatus ReaderByte(BitReader& r, uint8_t* b);
JpegStatus ReaderU16(BitReader& r, int32_t* v);
JpegStatus ReaderSkip(BitReader& r, int64_t count);
// Goes to the next byte boundary (over a stuffed zero after 0xFF).
void ReaderAlign(BitReader& r);

// Block decoding context.
struct BlockTables {
  const HuffLookup* dc;
  const HuffLookup* ac;
};

// Results of a block decoder beside JpegStatus: the block was lost (marker, overrun or corrupt
// code) but decoding can go on.
constexpr int32_t kBlockLost = 1;

// Sequential block: DC difference into pred, AC up to `limit` stored. *last gets the last nonzero
// zigzag position. Returns 0, kBlockLost or JpegBadData.
int32_t DecodeBaseline(BitReader& r, int16_t* block, const BlockTables& t, int16_t* pred, int32_t limit,
                       int32_t* last);
// The sequential blocks of one MCU with one bit accumulator across them (the reader's position is
// exact again at the MCU's end): lost[i] is 1 for a block lost as DecodeBaseline would lose it,
// after which the rest of the MCU is lost too, as it would be block by block.
struct McuBlock {
  int16_t* block;
  BlockTables tables;
  int16_t* pred;
};
void DecodeBaselineMcu(BitReader& r, const McuBlock* blocks, int32_t count, int32_t limit, int32_t* last,
                       uint8_t* lost);
int32_t DecodeDcFirst(BitReader& r, int16_t* block, const BlockTables& t, int16_t* pred);
int32_t DecodeDcRefine(BitReader& r, int16_t* block);
int32_t DecodeAcFirst(BitReader& r, int16_t* block, const BlockTables& t);
int32_t DecodeAcRefine(BitReader& r, int16_t* block, const BlockTables& t);

// Marker search from the current byte: 0 with *code, or JpegBadData at the end of data.
// `stamp` is set when the search starts on the hidden signature.
JpegStatus FindMarker(BitReader& r, int32_t* code, bool* stamp);

}  // namespace jpeg
