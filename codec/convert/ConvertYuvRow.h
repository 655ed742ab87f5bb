#pragma once
// One row of planar YUV to packed 24-bit B, G, R (or R, G, B) through the converter's colour
// table, at unit step: the inner loop of the 24-bit group's copy kernel. The AVX2 form is chosen
// at start-up when the processor has it and gives the plain form's bytes exactly.

#include <cstddef>
#include <cstdint>

#include "codec/convert/ConverterTables.h"

namespace codec_yuvrow {

struct YuvRow {
  uint8_t* dst;      // count x 3 bytes
  const uint8_t* y;  // the row's first luma sample
  const uint8_t* u;  // the chroma sample of the first pixel (with a halved row: of the pair)
  const uint8_t* v;
  int32_t count;   // pixels
  int32_t halved;  // 1: each chroma sample serves two pixels, the first pixel starting a pair
  bool rgbOrder;   // R first; else B first
  // A second row of the same chroma (the two luma rows of a 4:2:0 chroma row), or null.
  uint8_t* dst2 = nullptr;
  const uint8_t* y2 = nullptr;
  // Bytes from one chroma sample to the next: 1, or 2 for the interleaved pairs of a two-plane
  // image (with halved chroma only; u and v then address the U and V byte of the first pair).
  int32_t chromaStep = 1;
};

using YuvRowFn = void (*)(const YuvRow& row, const codec_tables::YuvRgbView& t);

void YuvRowPlain(const YuvRow& row, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
YuvRowFn YuvRowAvx2();
// The form the converter uses: AVX2 when present, else the plain one.
extern const YuvRowFn kYuvRow;

// One row of YUV (or two rows sharing their chroma) to 5-6-5 words through the converter's 16-bit
// colour table, at unit step: the undithered words of the 16-bit group's pixel forming. The AVX2
// form gives the plain form's words exactly for any table (it checks its premises itself).
struct Yuv565Row {
  uint8_t* dst;  // count x 2 bytes
  const uint8_t* y;
  const uint8_t* u;  // as in YuvRow
  const uint8_t* v;
  int32_t count;
  int32_t halved;
  uint32_t shiftR, shiftB;  // the red and blue fields' shifts (11 and 0, or 0 and 11); green at 5
  uint8_t* dst2 = nullptr;
  const uint8_t* y2 = nullptr;
  int32_t chromaStep = 1;
};
using Yuv565Fn = void (*)(const Yuv565Row& row, const codec_tables::YuvRgbView& t);

void Yuv565RowPlain(const Yuv565Row& row, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
Yuv565Fn Yuv565RowAvx2();
extern const Yuv565Fn kYuv565Row;

// Two rows of 2 x 2 blocks into dithered 5-6-5 words: each block's chroma the halved sample of
// its columns (both rows take the same chroma row), the dither errors carried through each block
// top-left, top-right, bottom-left, bottom-right and the blocks left to right (`carry`: red, green
// and blue, in and out). Does whole runs of 16 columns from the start and returns how many columns
// it did (0 where its premises do not hold); the rest is the caller's.
// What the 5-6-5 block kernels check of a colour table (their premises, and whether the chroma
// tables are one of the four colour spaces'), worked out once for the rows of a band.
struct Table565 {
  bool lanes = false;
  bool linear = false;
  uint32_t chroma[8] = {};
};
Table565 Check565(const codec_tables::YuvRgbView& t);

struct Yuv565BlockRows {
  uint8_t* dst0;  // count x 2 bytes each
  uint8_t* dst1;
  const uint8_t* y0;
  const uint8_t* y1;
  const uint8_t* u;  // as in YuvRow, halved
  const uint8_t* v;
  int32_t count;
  int32_t chromaStep;
  uint32_t shiftR, shiftB;
  int32_t* carry;
  const Table565* checked = nullptr;  // the table's checks made once; null: made on this call
  // The turned pairs only: how many pairs of rows one call converts, each the last's fields moved
  // on by these (luma rows, chroma rows, out words); every pair gives the same count, so more than
  // one pair only for a count of whole 16s (dithered, no columns are left between the pairs).
  int32_t rowPairs = 1;
  std::ptrdiff_t lumaNext = 0, chromaNext = 0, outNext = 0;
  // The turned pairs only, rowPairs a multiple of 4: with `turned` set, every four pairs go out
  // turned, column i's four words (the first pair's first) as 16 bytes at turned + i * turnedColumn,
  // the next four pairs 16 bytes on; `out` is then room for four pairs' words (4 x count) and
  // outNext is not used.
  uint8_t* turned = nullptr;
  std::ptrdiff_t turnedColumn = 0;
};
using Dither565Fn = int32_t (*)(const Yuv565BlockRows& rows, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
Dither565Fn Dither565BlocksAvx2();

// The same blocks for a target turned by a quarter, whose rows take the two source rows' pixels of
// a column side by side: out[i] holds column i's upper word (low half) and lower word (high half).
// Undithered with a null `carry`; dithered, the errors carried through each block top-right,
// bottom-right, top-left, bottom-left (a turn by 270 degrees) and the blocks left to right.
// dst0 and dst1 are not used.
using TurnedPairsFn = int32_t (*)(const Yuv565BlockRows& rows, uint32_t* out,
                                  const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
TurnedPairsFn TurnedPairsAvx2();

// Scaled rows into 5-6-5: each pixel's chroma terms (the 16-bit table's entries of its U and V)
// laid out once as 16-bit lanes for every row that shares them (Terms565: 80 lanes for every whole
// 16 pixels), then rows of luma samples through them (Words565), the plain form's words exactly.
using Terms565Fn = void (*)(const int32_t* tu, const int32_t* tv, int32_t count, int16_t* lanes);
struct Words565Row {
  uint8_t* dst;  // count x 2 bytes
  const uint8_t* y;
  const int32_t* tu;  // each pixel's terms, or null: then through the table from u and v
  const int32_t* tv;
  const int16_t* lanes;  // Terms565's of tu and tv
  int32_t count;
  uint32_t shiftR, shiftB;
  // Dithered: the errors carried from pixel to pixel along the row (red, green, blue; in and out).
  int32_t* carry = nullptr;
  const uint8_t* u = nullptr;  // each pixel's chroma bytes, where tu and tv are null
  const uint8_t* v = nullptr;
  const Table565* checked = nullptr;  // the table's checks made once; null: made on this call
  // More rows through the same chroma: `rows` rows, each one's y and dst those of the one before
  // moved on by yNext and dstNext bytes (dithered, the carry running on from row to row).
  int32_t rows = 1;
  std::ptrdiff_t yNext = 0, dstNext = 0;
};
using Words565Fn = void (*)(const Words565Row& row, const codec_tables::YuvRgbView& t);

void Terms565Plain(const int32_t* tu, const int32_t* tv, int32_t count,
                   int16_t* lanes);  // nothing to lay out
void Words565Plain(const Words565Row& row, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2 (the two go together).
Terms565Fn Terms565Avx2();
Words565Fn Words565Avx2();
extern const Terms565Fn kTerms565;
extern const Words565Fn kWords565;

// Scaled rows into 24-bit: each pixel's chroma (one U and V byte a pixel) laid out once as 16-bit
// lanes for every row that shares it (ChromaLanes: 80 lanes for every whole 16 pixels), then rows
// of luma through them (LanesRow: a full-chroma YuvRow whose u and v are those bytes, and the
// lanes made of them), the row converter's bytes exactly.
using ChromaLanesFn = void (*)(const uint8_t* u, const uint8_t* v, int32_t count,
                               const codec_tables::YuvRgbView& t, int16_t* lanes);
using LanesRowFn = void (*)(const YuvRow& row, const int16_t* lanes, const codec_tables::YuvRgbView& t);
void ChromaLanesPlain(const uint8_t* u, const uint8_t* v, int32_t count, const codec_tables::YuvRgbView& t,
                      int16_t* lanes);  // nothing to lay out
void LanesRowPlain(const YuvRow& row, const int16_t* lanes, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2 (the two go together).
ChromaLanesFn ChromaLanesAvx2();
LanesRowFn LanesRowAvx2();
extern const ChromaLanesFn kChromaLanes;
extern const LanesRowFn kLanesRow;
// The 5-6-5 rows' lanes (Terms565's) from each pixel's chroma bytes; nothing without AVX2.
extern const ChromaLanesFn kChromaLanes565;
// The same for a table checked once (Check565): arithmetic terms wherever the check found the
// chroma tables straight lines, however short the row; nothing without AVX2.
using CheckedLanesFn = void (*)(const uint8_t* u, const uint8_t* v, int32_t count,
                                const codec_tables::YuvRgbView& t, const Table565& checked, int16_t* lanes);
extern const CheckedLanesFn kChromaLanes565Checked;

// One row of packed Y0 U Y1 V (the first pixel starting a pair) to 24-bit B, G, R (or R, G, B),
// the same bytes as the planar row converter on the row taken apart.
struct YuyvRow {
  uint8_t* dst;        // count x 3 bytes
  const uint8_t* src;  // the first pair's Y0
  int32_t count;       // pixels
  bool rgbOrder;       // R first; else B first
};
using YuyvRowFn = void (*)(const YuyvRow& row, const codec_tables::YuvRgbView& t);

void YuyvRowPlain(const YuyvRow& row, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
YuyvRowFn YuyvRowAvx2();
extern const YuyvRowFn kYuyvRow;

// Two rows of packed B, G, R to 4:2:0 planes, four pixels (two chroma samples) a step; each
// chroma sample from the bottom-right pixel of its 2 x 2 block, through the RGB to YUV tables.
struct Bgr420Rows {
  const uint8_t* s0;  // top row, count x 3 bytes
  const uint8_t* s1;  // bottom row
  uint8_t* y0;        // count luma bytes of each row
  uint8_t* y1;
  uint8_t* u;  // count / 2 chroma bytes
  uint8_t* v;
  int32_t count;  // pixels, a multiple of 4
};
using Bgr420Fn = void (*)(const Bgr420Rows& rows, const codec_tables::RgbYuvView& t);

void Bgr420Plain(const Bgr420Rows& rows, const codec_tables::RgbYuvView& t);
// Null when the processor lacks AVX2.
Bgr420Fn Bgr420Avx2();
extern const Bgr420Fn kBgr420;

// One row of packed B, G, R to 4:2:2 planes, two pixels (one chroma sample) a step; each chroma
// sample from the second pixel of its pair, through the RGB to YUV tables.
struct Bgr422Row {
  const uint8_t* src;  // count x 3 bytes
  uint8_t* y;          // count luma bytes
  uint8_t* u;          // count / 2 chroma bytes
  uint8_t* v;
  int32_t count;  // pixels, even
};
using Bgr422Fn = void (*)(const Bgr422Row& row, const codec_tables::RgbYuvView& t);

void Bgr422Plain(const Bgr422Row& row, const codec_tables::RgbYuvView& t);
// Null when the processor lacks AVX2.
Bgr422Fn Bgr422Avx2();
extern const Bgr422Fn kBgr422;

// One row of packed B, G, R to full-resolution Y, U and V rows, every sample from its own pixel,
// through the RGB to YUV tables.
struct Bgr444Row {
  const uint8_t* src;  // count x 3 bytes
  uint8_t* y;          // count bytes each
  uint8_t* u;
  uint8_t* v;
  int32_t count;
};
using Bgr444Fn = void (*)(const Bgr444Row& row, const codec_tables::RgbYuvView& t);

void Bgr444Plain(const Bgr444Row& row, const codec_tables::RgbYuvView& t);
// Null when the processor lacks AVX2.
Bgr444Fn Bgr444Avx2();
extern const Bgr444Fn kBgr444;

// One row of packed 24-bit RGB (any byte order of 8-bit channels) to packed Y0 U Y1 V, the chroma of
// each pair from its second pixel, through the RGB to YUV tables.
struct RgbYuyvRow {
  const uint8_t* src;  // count x 3 bytes
  uint8_t* dst;        // count x 2 bytes
  int32_t count;       // pixels, even
  int32_t at[3];       // byte of R, G and B inside a pixel
};
using RgbYuyvFn = void (*)(const RgbYuyvRow& row, const codec_tables::RgbYuvView& t);

void RgbYuyvPlain(const RgbYuyvRow& row, const codec_tables::RgbYuvView& t);
// Null when the processor lacks AVX2.
RgbYuyvFn RgbYuyvAvx2();
extern const RgbYuyvFn kRgbYuyv;

}  // namespace codec_yuvrow
