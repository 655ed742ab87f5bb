#pragma once
// A growable array of fixed-size elements stored by value, back to back. Pointers into it stay
// valid until it grows, shrinks or is destroyed. No lock of its own.

#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

struct CodecArray {
  uint8_t* data;
  int32_t capacity;   // elements the data can hold
  int32_t lastIndex;  // -1 when empty
  uint32_t elementSize;
  CodecAllocator allocator;
};

// Every call gives 2 for a null array or out pointer.
CodecStatus CodecArrayCreate(uint32_t elementSize, CodecAllocator allocator, CodecArray** out);
CodecStatus CodecArrayDestroy(CodecArray* array);
CodecStatus CodecArrayReserve(CodecArray* array, int32_t capacity);
CodecStatus CodecArrayGrow(CodecArray* array, int32_t delta);
CodecStatus CodecArrayClear(CodecArray* array);
CodecStatus CodecArrayAppend(CodecArray* array, const void* element, int32_t* outIndex);
// 0 when the element was moved to `index`, 1 when it stays last.
CodecStatus CodecArrayInsert(CodecArray* array, int32_t index, const void* element);
CodecStatus CodecArrayRemove(CodecArray* array, int32_t index, int32_t count);
CodecStatus CodecArrayMove(CodecArray* array, int32_t from, int32_t to, int32_t* outMoved);
CodecStatus CodecArrayIsValidIndex(const CodecArray* array, int32_t index, int32_t* outFlag);
CodecStatus CodecArrayLastIndex(const CodecArray* array, int32_t* outIndex);
CodecStatus CodecArrayCount(const CodecArray* array, int32_t* outCount);
// Null for an invalid index; the status is still 0.
CodecStatus CodecArrayAt(const CodecArray* array, int32_t index, void** outElement);
