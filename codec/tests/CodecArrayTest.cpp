/*
 * Checks the CodecArray calls on arrays of 4-byte integers: growth, editing, lookup and the
 * refusal of bad arguments. Filled builds an array by appending, a test edits it, and Contents
 * reads it back through the count and lookup calls for comparison with a plain vector. An array
 * from Filled belongs to the test, which ends its life with CodecArrayDestroy.
 */
#include "codec/CodecArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Contents(CodecArray* a) {
  int32_t count = 0;
  CodecArrayCount(a, &count);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i) {
    void* p = nullptr;
    CodecArrayAt(a, i, &p);
    out.push_back(*static_cast<int32_t*>(p));
  }
  return out;
}

CodecArray* Filled(std::initializer_list<int32_t> values) {
  CodecArray* a = nullptr;
  // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this function
  // returns a pointer.
  EXPECT_EQ(CodecArrayCreate(4, nullptr, &a), CodecOk);
  for (int32_t v : values) EXPECT_EQ(CodecArrayAppend(a, &v, nullptr), CodecOk);
  return a;
}

TEST(CodecArray, AppendGrowsByTheStepTable) {
  CodecArray* a = Filled({});
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 6000; ++i) {
    int32_t index = -2;
    ASSERT_EQ(CodecArrayAppend(a, &i, &index), CodecOk);
    ASSERT_EQ(index, i);
    // A capacity is recorded only when it changes, so 6000 appends shrink to the growth steps: +32
    // up to 96, +320 up to 1056, +1024 up to 5152, then +512.
    if (capacities.empty() || capacities.back() != a->capacity) capacities.push_back(a->capacity);
  }
  EXPECT_EQ(capacities,
            (std::vector<int32_t>{32, 64, 96, 416, 736, 1056, 2080, 3104, 4128, 5152, 5664, 6176}));
  void* p = nullptr;
  CodecArrayAt(a, 5999, &p);
  EXPECT_EQ(*static_cast<int32_t*>(p), 5999);
  CodecArrayDestroy(a);
}

TEST(CodecArray, InsertRemoveMove) {
  CodecArray* a = Filled({10, 20, 30});
  const int32_t first = 5;
  EXPECT_EQ(CodecArrayInsert(a, 0, &first), 0);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{5, 10, 20, 30}));
  const int32_t last = 40;
  // Index 4 equals the count and is still a legal position: the value goes to the end and the call
  // returns 1, not the 0 of an insert in front of other elements.
  EXPECT_EQ(CodecArrayInsert(a, 4, &last), 1);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{5, 10, 20, 30, 40}));
  EXPECT_EQ(CodecArrayInsert(a, 6, &last), CodecBadArgument);
  EXPECT_EQ(CodecArrayInsert(a, -1, &last), CodecBadArgument);

  int32_t moved = 0;
  // The target is the index the element has after the move: 5 leaves slot 0, the others close up,
  // and it ends in slot 3.
  EXPECT_EQ(CodecArrayMove(a, 0, 3, &moved), CodecOk);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 20, 30, 5, 40}));
  EXPECT_EQ(CodecArrayMove(a, 4, 1, nullptr), CodecOk);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 40, 20, 30, 5}));
  EXPECT_EQ(CodecArrayMove(a, 2, 2, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecArrayMove(a, 0, 5, nullptr), CodecBadArgument);
  CodecArrayDestroy(a);

  a = Filled({0, 1, 2, 3});
  EXPECT_EQ(CodecArrayRemove(a, 1, 2), CodecOk);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(CodecArrayRemove(a, 1, 2), CodecBadArgument);
  EXPECT_EQ(CodecArrayRemove(a, 0, 0), CodecBadArgument);
  EXPECT_EQ(CodecArrayRemove(a, 2, 1), CodecBadArgument);
  CodecArrayDestroy(a);
}

TEST(CodecArray, IndexChecksAndArguments) {
  CodecArray* a = Filled({1, 2, 3});
  // A non-null start value, so the null seen afterwards must come from the call: an index out of
  // range gives CodecOk and a null element.
  void* p = &p;
  EXPECT_EQ(CodecArrayAt(a, -1, &p), CodecOk);
  EXPECT_EQ(p, nullptr);
  p = &p;
  EXPECT_EQ(CodecArrayAt(a, 3, &p), CodecOk);
  EXPECT_EQ(p, nullptr);
  int32_t flag = -1;
  CodecArrayIsValidIndex(a, 2, &flag);
  EXPECT_EQ(flag, 1);
  CodecArrayIsValidIndex(a, 3, &flag);
  EXPECT_EQ(flag, 0);
  int32_t lastIndex = 0;
  CodecArrayLastIndex(a, &lastIndex);
  EXPECT_EQ(lastIndex, 2);
  EXPECT_EQ(CodecArrayClear(a), CodecOk);
  CodecArrayLastIndex(a, &lastIndex);
  EXPECT_EQ(lastIndex, -1);
  EXPECT_EQ(a->capacity, 32);  // data stays allocated
  EXPECT_EQ(CodecArrayReserve(a, 0), CodecOk);
  EXPECT_EQ(a->capacity, 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(CodecArrayReserve(a, -3), CodecBadArgument);
  EXPECT_EQ(CodecArrayReserve(a, 5), CodecOk);
  EXPECT_EQ(a->capacity, 8);
  CodecArrayDestroy(a);

  CodecArray* b = nullptr;
  EXPECT_EQ(CodecArrayCreate(6, nullptr, &b), CodecBadArgument);
  EXPECT_EQ(CodecArrayCreate(0, nullptr, &b), CodecBadArgument);
  EXPECT_EQ(CodecArrayCreate(4, nullptr, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecArrayCount(nullptr, &flag), CodecBadArgument);
  EXPECT_EQ(CodecArrayDestroy(nullptr), CodecBadArgument);
}

}  // namespace
