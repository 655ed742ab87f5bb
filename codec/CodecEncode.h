#pragma once
// The encode path: hands the caller's rows to an encoder session's component, converting them to
// the file's row format first when the two differ (by a luminance threshold for 24-bit rows
// written as 1-bit, otherwise by a general converter in bands of 32 rows).

#include <cstdint>

#include "codec/CodecSession.h"

// The caller's planes and pitches (3 each); *rowCount rows, top row first.
CodecStatus CodecSessionWriteRows(CodecSession* session, const uint8_t* const planes[3],
                                  const int32_t pitches[3], int32_t* rowCount);
// The encoder's Process on rows in the file's row format; 2 without a component.
CodecStatus CodecSessionWriteNative(CodecSession* session, const uint8_t* const planes[3],
                                    const int32_t pitches[3], int32_t* rowCount);
