#pragma once
// Resumable zlib/deflate decoder for PNG image data. It can stop at any bit when input runs out or
// the output is full and carries on at the next call. The output of every call must be the
// caller's next bytes; a 32 KB window keeps the history that earlier calls produced.

#include <cstdint>

// One code-table entry: op 0 literal; 16 + n base with n extra bits; 96 end of block; 64 invalid;
// 1..15 link to a sub-table of op index bits at entry `val` from the root table.
struct PngCode {
  uint8_t op;
  uint8_t bits;
  uint16_t val;
};
static_assert(sizeof(PngCode) == 4);

enum PngInflateMode : uint32_t {
  PngInflHeader = 0,
  PngInflType,
  PngInflStored,
  PngInflCopy,
  PngInflTable,
  PngInflLenLens,
  PngInflCodeLens,
  PngInflLen,
  PngInflLenExt,
  PngInflDist,
  PngInflDistExt,
  PngInflMatch,
  PngInflLit,
  PngInflCheck,
  PngInflDone,
  PngInflBad,
};

constexpr int32_t kPngCodeSpace = 2048;

struct PngInflateState {
  const uint8_t* nextIn;
  uint32_t availIn;
  uint32_t totalIn;
  uint8_t* nextOut;
  uint32_t availOut;
  uint32_t totalOut;
  uint32_t have;  // code lengths read so far
  uint32_t mode;
  uint32_t last;
  uint32_t check;  // running Adler-32 of the output
  uint32_t hold;
  uint32_t bits;
  uint32_t length;
  uint32_t offset;
  uint32_t extra;
  uint32_t ncode;
  uint32_t nlen;
  uint32_t lenbits;
  const PngCode* lencode;
  uint32_t ndist;
  uint32_t distbits;
  const PngCode* distcode;
  PngCode* next;
  uint16_t lens[320];
  uint16_t work[288];
  PngCode codes[kPngCodeSpace];
  uint32_t wbits;
  uint32_t wsize;
  uint32_t whave;
  uint32_t wnext;
  uint8_t* window;  // 32768 bytes, owned by the caller
};

constexpr int32_t kPngInflateOk = 0;
constexpr int32_t kPngInflateEnd = 1;
constexpr int32_t kPngInflateStateError = -2;
constexpr int32_t kPngInflateDataError = -3;
constexpr int32_t kPngInflateNoProgress = -5;

// 0 progress (or stopped for input/output), 1 end of stream (trailer read and its Adler-32
// matched), -2 bad state, -3 data error (including a checksum mismatch), -5 no progress.
int32_t PngInflate(PngInflateState* state);
// -2 for a null state, else 0. The window contents are left as they are.
int32_t PngInflateReset(PngInflateState* state);
// kind 0 code-length code (root 7), 1 literal/length (root 8), 2 distance (root 8); lengths in
// state->lens starting at `first`, `count` of them. 0 ok, -1 over-subscribed or incomplete,
// 1 table space exhausted.
int32_t PngInflateBuildTable(PngInflateState* state, int32_t kind, uint32_t first, uint32_t count,
                             const PngCode** table, uint32_t* rootBits);
