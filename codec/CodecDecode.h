#pragma once
// The decode loop: pumps rows out of a decoder session into the caller's planes, either row by
// row (or band by band) through the session's row bridge, or, for a JPEG decoder working by
// region, band after band through a general converter that also shrinks and resamples.

#include <cstdint>

#include "codec/CodecSession.h"

// A progress callback that asks a decode to stop ends it with this status. It is kept by the
// public decode calls' status narrowing.
constexpr CodecStatus CodecCancelled = CodecStatus1008;

// Band buffer: three planes in one heap block.
struct CodecBandSize {
  int32_t width;
  int32_t rows;
};

// The plain road: 5 without session or component.
CodecStatus CodecSessionReadRows(CodecSession* session, uint8_t* const planes[3], const int32_t pitches[3],
                                 int32_t* firstRow, int32_t* rowCount);
// The region road (the plain road when the session is not in region mode); the row count out is
// the region height on success.
CodecStatus CodecSessionDecodeRegion(CodecSession* session, uint8_t* const planes[3],
                                     const int32_t pitches[3], int32_t* firstRow, int32_t* rowCount);
CodecStatus CodecSessionPrepareRows(CodecSession* session, int32_t rows);
void CodecSessionApplyPalette(CodecSession* session);
// Shift 0-3 at which a source of `source` size is decoded for a `target` size.
void CodecChooseReduction(const int32_t imageSize[2], const int32_t sourceSize[2],
                          const int32_t targetSize[2], int32_t reducedSize[2], uint32_t* shift);
// Mode 8 (automatic) becomes 2 when the source has over 1.25 times the target's pixels, else 1.
CodecStatus CodecChooseInterpolation(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                     int32_t* mode);
// 3 for a row format without a band layout; 4 when memory runs out. The block is filled with 0xFF.
CodecStatus CodecBandBufferAlloc(CodecBandSize size, int32_t* outRows, uint8_t* planes[3], int32_t pitches[3],
                                 CodecRowFormat rowFormat);
void CodecBandBufferFree(uint8_t* planes[3]);
// Component region and output size back to 16 x 16 (region mode stays on).
CodecStatus CodecSessionResetRegion(CodecSession* session);
