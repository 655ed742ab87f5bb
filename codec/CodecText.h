#pragma once
// Thin wrappers of the standard text routines, the version text of components and the words of the
// status codes.

#include <cstddef>
#include <cstdint>

#include "codec/CodecTypes.h"

int32_t CodecStrLen(const char* text);
char* CodecStrCat(char* target, const char* source);
char* CodecStrCopy(char* target, const char* source);
char* CodecStrNCopy(char* target, const char* source, int32_t count);
int32_t CodecStrNCompare(const char* first, const char* second, int32_t count);
int32_t CodecStrICompare(const char* first, const char* second);
uint32_t CodecStrToUL(const char* text, char** end, int32_t base);
const wchar_t* CodecWcsRChr(const wchar_t* text, wchar_t c);
int32_t CodecWcsICompare(const wchar_t* first, const wchar_t* second);

// Writes the decimal digits of `value` ("0" for zero) into `buffer`, cut to `size` bytes
// (no terminator is written); the number of bytes written.
int32_t CodecFormatUInt(uint32_t value, char* buffer, int32_t size);

// "major.minor.build" followed by "." and `text` when the text is not empty, always terminated.
// 2 for a null text or buffer or a size of 0; 9 when a number leaves no room for its separator and
// one more byte; 0 otherwise (the text is cut to the space left).
// A status code in a few words ("data cut short or malformed"); null for a code the framework does
// not produce itself.
const char* CodecStatusText(CodecStatus status);

CodecStatus CodecFormatVersion(uint32_t major, uint32_t minor, uint32_t build, const char* text, char* buffer,
                               int32_t size);
