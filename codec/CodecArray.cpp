/*
 * Keeps a typeless list in one block: all elements have the same byte size, and the last index
 * alone says how many are in use. Append asks Grow for room, Grow picks a capacity and Reserve
 * reallocates, changing the data pointer and capacity only after it has succeeded. Insert is an
 * append followed by a Move into place. Growing may relocate the block, so element pointers taken
 * earlier must be fetched again.
 */
#include "codec/CodecArray.h"

#include <algorithm>
#include <climits>

namespace {

uint8_t* ElementAt(const CodecArray* a, int32_t index) {
  return a->data + static_cast<int64_t>(index) * a->elementSize;
}

// Steps count elements: a full array of 64 grows by 32 to 96, and one of 96 by 320 to 416.
int32_t GrowStep(int32_t capacity) {
  if (capacity <= 64) return 32;
  if (capacity <= 1024) return 320;
  if (capacity <= 5120) return 1024;
  if (capacity <= 20480) return 512;
  if (capacity <= 204800) return 128;
  return 32;
}

}  // namespace

CodecStatus CodecArrayCreate(uint32_t elementSize, CodecAllocator allocator, CodecArray** out) {
  if (out == nullptr || elementSize == 0 || elementSize % 4 != 0) return CodecBadArgument;
  auto* a = static_cast<CodecArray*>(CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(CodecArray))));
  if (a == nullptr) return CodecNoMemory;
  *a = CodecArray{nullptr, 0, -1, elementSize, allocator};
  *out = a;
  return CodecOk;
}

CodecStatus CodecArrayDestroy(CodecArray* array) {
  if (array == nullptr) return CodecBadArgument;
  CodecArrayClear(array);
  // The record holds the allocator that frees both blocks, so it goes last.
  CodecMemFree(array->allocator, array->data);
  CodecMemFree(array->allocator, array);
  return CodecOk;
}

CodecStatus CodecArrayReserve(CodecArray* array, int32_t capacity) {
  if (array == nullptr) return CodecBadArgument;
  // Zero is accepted only for an empty array and gives the block back; with elements stored it is
  // refused below.
  if (array->lastIndex < 0 && capacity == 0) {
    CodecMemFree(array->allocator, array->data);
    array->data = nullptr;
    array->capacity = 0;
    return CodecOk;
  }
  if (capacity <= 0 || capacity <= array->lastIndex) return CodecBadArgument;
  // Capacities are multiples of 8, so a request for 10 yields 16.
  const int64_t rounded = (int64_t{capacity} + 7) & ~int64_t{7};
  // A smaller request shrinks the block, except when the rounded size is no more than the element
  // count: 8 elements in room for 32 stay there after a request for 8.
  if (rounded <= array->lastIndex + 1 || rounded == array->capacity) return CodecOk;
  // Sizes in 64 bits: a capacity whose bytes a signed 32-bit size cannot name is out of memory.
  const int64_t bytes = rounded * array->elementSize;
  if (rounded > INT32_MAX || bytes > INT32_MAX) return CodecNoMemory;
  void* data = CodecMemRealloc(array->allocator, array->data, static_cast<int32_t>(bytes));
  if (data == nullptr) return CodecNoMemory;
  array->data = static_cast<uint8_t*>(data);
  array->capacity = static_cast<int32_t>(rounded);
  return CodecOk;
}

CodecStatus CodecArrayGrow(CodecArray* array, int32_t delta) {
  if (array == nullptr) return CodecBadArgument;
  const int64_t last = array->lastIndex;
  const int64_t cap = array->capacity;
  // A positive delta is added to the capacity, not to the count, once the free slots do not
  // suffice: with 30 of 32 used, a delta of 5 asks for 37 and gets 40.
  if (delta > 0) {
    if (last + delta < cap) return CodecOk;
    return CodecArrayReserve(array, static_cast<int32_t>(std::min<int64_t>(cap + delta, INT32_MAX)));
  }
  // Append passes -1 for one more element: with 31 of 32 used this returns at once, with all 32
  // used the step makes 64.
  if (delta < 0 && last - delta < cap) return CodecOk;
  const int64_t add = std::max<int64_t>(int64_t{delta} + 1, GrowStep(array->capacity));
  return CodecArrayReserve(array, static_cast<int32_t>(std::min<int64_t>(cap + add, INT32_MAX)));
}

CodecStatus CodecArrayClear(CodecArray* array) {
  if (array == nullptr) return CodecBadArgument;
  array->lastIndex = -1;
  return CodecOk;
}

CodecStatus CodecArrayAppend(CodecArray* array, const void* element, int32_t* outIndex) {
  if (array == nullptr || element == nullptr) return CodecBadArgument;
  const CodecStatus status = CodecArrayGrow(array, -1);
  if (status != CodecOk) {
    if (outIndex != nullptr) *outIndex = -1;
    return status;
  }
  ++array->lastIndex;
  CodecMemCopy(ElementAt(array, array->lastIndex), element, static_cast<int32_t>(array->elementSize));
  if (outIndex != nullptr) *outIndex = array->lastIndex;
  return CodecOk;
}

CodecStatus CodecArrayInsert(CodecArray* array, int32_t index, const void* element) {
  if (array == nullptr || element == nullptr) return CodecBadArgument;
  if (index < 0 || index > array->lastIndex + 1) return CodecBadArgument;
  int32_t at = -1;
  const CodecStatus status = CodecArrayAppend(array, element, &at);
  if (status != CodecOk) return status;
  // The element is stored whenever 1 comes back, here and when the move below fails, so a caller
  // must not insert it again.
  if (index == at) return 1;
  int32_t moved = 0;
  if (CodecArrayMove(array, at, index, &moved) != CodecOk) return 1;
  return CodecOk;
}

CodecStatus CodecArrayRemove(CodecArray* array, int32_t index, int32_t count) {
  if (array == nullptr) return CodecBadArgument;
  if (index < 0 || index > array->lastIndex || count <= 0 ||
      int64_t{index} + count > int64_t{array->lastIndex} + 1) {
    return CodecBadArgument;
  }
  // The elements behind the gap slide down and the capacity stays: removing 2 at index 1 of 6
  // moves 3.
  const int32_t behind = array->lastIndex + 1 - (index + count);
  CodecMemMove(ElementAt(array, index), ElementAt(array, index + count),
               static_cast<int32_t>(int64_t{behind} * array->elementSize));
  array->lastIndex -= count;
  return CodecOk;
}

CodecStatus CodecArrayMove(CodecArray* array, int32_t from, int32_t to, int32_t* outMoved) {
  if (array == nullptr) return CodecBadArgument;
  // The target is the element's final index, and those in between shift by one: moving 0 to 2 in A
  // B C D gives B C A D.
  if (from == to || from < 0 || to < 0 || from > array->lastIndex || to > array->lastIndex) {
    return CodecBadArgument;
  }
  const auto size = static_cast<int32_t>(array->elementSize);
  // Allocated before anything shifts, so running out of memory leaves the order as it was.
  void* scratch = CodecMemAlloc(array->allocator, size);
  if (scratch == nullptr) return CodecNoMemory;
  CodecMemCopy(scratch, ElementAt(array, from), size);
  if (from < to) {
    CodecMemMove(ElementAt(array, from), ElementAt(array, from + 1), (to - from) * size);
  } else {
    CodecMemMove(ElementAt(array, to + 1), ElementAt(array, to), (from - to) * size);
  }
  CodecMemCopy(ElementAt(array, to), scratch, size);
  CodecMemFree(array->allocator, scratch);
  if (outMoved != nullptr) *outMoved = 1;
  return CodecOk;
}

CodecStatus CodecArrayIsValidIndex(const CodecArray* array, int32_t index, int32_t* outFlag) {
  if (array == nullptr || outFlag == nullptr) return CodecBadArgument;
  *outFlag = index >= 0 && index <= array->lastIndex ? 1 : 0;
  return CodecOk;
}

CodecStatus CodecArrayLastIndex(const CodecArray* array, int32_t* outIndex) {
  if (array == nullptr || outIndex == nullptr) return CodecBadArgument;
  *outIndex = array->lastIndex;
  return CodecOk;
}

CodecStatus CodecArrayCount(const CodecArray* array, int32_t* outCount) {
  if (array == nullptr || outCount == nullptr) return CodecBadArgument;
  *outCount = array->lastIndex + 1;
  return CodecOk;
}

CodecStatus CodecArrayAt(const CodecArray* array, int32_t index, void** outElement) {
  if (array == nullptr || outElement == nullptr) return CodecBadArgument;
  *outElement = index >= 0 && index <= array->lastIndex ? ElementAt(array, index) : nullptr;
  return CodecOk;
}
