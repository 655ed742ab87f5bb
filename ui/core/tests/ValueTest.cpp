// Typed values: construction, strict reads, equality, conversions and markup text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/core/QulValue.h"

namespace {

using namespace PubQuillon;

// Wraps the raw constructor so the returned Ref owns the new value. The payload is an address: a
// number's own address, the address of a string pointer variable, or the object pointer itself for
// kKindObject.
Ref<QulValue> V(int32_t kind, const void* payload) {
  return Adopt(new QulValue(kind, payload));
}

TEST(Values, ConstructionPerKind) {
  const int32_t i = 7;
  const double d = 2.5;
  const wchar_t* empty = L"";
  const wchar_t* text = L"abc";
  const double rect[4] = {1, 2, 3, 4};
  EXPECT_EQ(V(kKindLong, nullptr)->GetKind(), kKindEmpty);
  // 42 matches no kind, so the payload is ignored and the value comes out empty, just as a null
  // payload does above.
  EXPECT_EQ(V(42, &i)->GetKind(), kKindEmpty);
  EXPECT_EQ(V(kKindDouble, &d)->GetKind(), kKindDouble);
  auto e = V(kKindWString, &empty);
  EXPECT_EQ(e->GetKind(), kKindWString);
  // The non-null start shows that a successful read of an empty string writes null over the
  // caller's pointer, rather than leaving it alone.
  const wchar_t* got = L"unchanged";
  EXPECT_EQ(e->GetWString(&got), 1);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(e->EqualsValue(V(kKindWString, &empty).Get()), 0);  // empty strings never equal
  auto t = V(kKindWString, &text);
  EXPECT_EQ(t->GetWString(&got), 1);
  EXPECT_NE(got, text);  // its own copy
  EXPECT_EQ(std::wcscmp(got, L"abc"), 0);
  double out[4] = {};
  EXPECT_EQ(V(kKindRect, rect)->Get(kKindRect, out), 1);
  EXPECT_EQ(out[3], 4.0);
}

// Follows one object's reference count: 1 when made, 2 once held wraps it, 3 once again wraps it
// too, and 1 after both are dropped.
TEST(Values, ObjectPayloads) {
  auto object = Make<Object>();
  auto held = V(kKindObject, object.Get());
  EXPECT_EQ(object->GetRefCount(), 2);
  // Made from an object value: takes the object it holds; from another kind: empty.
  auto again = V(kKindObject, static_cast<Object*>(held.Get()));
  EXPECT_EQ(again->GetKind(), kKindObject);
  EXPECT_EQ(object->GetRefCount(), 3);
  const int32_t two = 2;
  auto longValue = V(kKindLong, &two);
  EXPECT_EQ(V(kKindObject, static_cast<Object*>(longValue.Get()))->GetKind(), kKindEmpty);
  EXPECT_EQ(V(kKindObject, nullptr)->GetKind(), kKindEmpty);
  Object* got = nullptr;
  EXPECT_EQ(held->GetObject(&got), 1);
  EXPECT_EQ(got, object.Get());
  // GetObject hands out a counted reference that the caller must give back; without this Release
  // the final count would be 2, not 1.
  got->Release();
  EXPECT_EQ(held->EqualsValue(again.Get()), 1);
  // A clone holds a clone of the object: not equal.
  Ref<QulValue> copy = Adopt(static_cast<QulValue*>(held->Clone()));
  EXPECT_EQ(copy->GetKind(), kKindObject);
  EXPECT_EQ(copy->EqualsValue(held.Get()), 0);
  again = nullptr;
  held = nullptr;
  // copy is still alive here, so a count of 1 also proves that the clone keeps no reference to the
  // original object.
  EXPECT_EQ(object->GetRefCount(), 1);
}

TEST(Values, StrictReads) {
  const uint32_t dw = 5;
  auto v = V(kKindDword, &dw);
  // 99 is a marker: a refused read must return 0 and also leave the output as it was.
  int32_t out = 99;
  EXPECT_EQ(v->Get(kKindLong, &out), 0);
  EXPECT_EQ(out, 99);
  EXPECT_EQ(v->Get(kKindDword, nullptr), 0);
  uint32_t u = 0;
  EXPECT_EQ(v->GetDword(&u), 1);
  EXPECT_EQ(u, 5u);
  // Reading never converts, so a Dword has to become a separate Long value before GetLong accepts
  // it.
  Ref<QulValue> asLong = Adopt(v->ConvertTo(kKindLong));
  ASSERT_TRUE(asLong);
  EXPECT_EQ(asLong->GetLong(&out), 1);
  EXPECT_EQ(out, 5);
  // An empty value has nothing to read, so even asking for its own kind fails.
  EXPECT_EQ(Make<QulValue>()->Get(kKindEmpty, &out), 0);
}

TEST(Values, Equality) {
  const int32_t one = 1;
  const double zero = 0.0, negZero = -0.0, nan = std::nan("");
  // Bool, Long and Dword compare equal across kinds when their 32-bit payloads match.
  EXPECT_EQ(V(kKindBool, &one)->EqualsValue(V(kKindLong, &one).Get()), 1);
  EXPECT_EQ(V(kKindLong, &one)->EqualsValue(V(kKindDword, &one).Get()), 1);
  // Doubles behave as if compared by their stored bits: 0.0 and -0.0 differ, while a NaN equals
  // the same NaN. The == operator would give the opposite answer in both cases.
  EXPECT_EQ(V(kKindDouble, &zero)->EqualsValue(V(kKindDouble, &negZero).Get()), 0);
  EXPECT_EQ(V(kKindDouble, &nan)->EqualsValue(V(kKindDouble, &nan).Get()), 1);
  EXPECT_EQ(V(kKindDouble, &zero)->EqualsValue(nullptr), 0);
  const double p1[2] = {1, 2}, p2[2] = {1, 2}, p3[2] = {-0.0, 2}, p4[2] = {0.0, 2};
  EXPECT_EQ(V(kKindPoint, p1)->EqualsValue(V(kKindPoint, p2).Get()), 1);
  EXPECT_EQ(V(kKindPoint, p3)->EqualsValue(V(kKindPoint, p4).Get()), 0);
  const double r1[4] = {1, 2, 0, 0};
  // The rectangle starts with the same two numbers as the point, yet the differing kind alone
  // makes them unequal.
  EXPECT_EQ(V(kKindPoint, p1)->EqualsValue(V(kKindRect, r1).Get()), 0);
  const char* a = "Key";
  const char* b = "key";
  EXPECT_EQ(V(kKindString, &a)->EqualsValue(V(kKindString, &a).Get()), 1);
  EXPECT_EQ(V(kKindString, &a)->EqualsValue(V(kKindString, &b).Get()), 0);
  EXPECT_EQ(Make<QulValue>()->EqualsValue(Make<QulValue>().Get()), 0);
}

TEST(Values, Conversions) {
  struct Case {
    // Picks the source field: fromDouble is used for kKindDouble, fromInt for the other kinds.
    int32_t from;
    double fromDouble;
    int32_t fromInt;
    int32_t to;
    bool made;
    double want;  // read in the target's kind
  };
  // Double to Long cuts toward zero, so -3.9 gives -3, and out-of-range or NaN input gives
  // -2147483648. Double to Dword keeps the low 32 bits: -1.0 becomes 4294967295 and 4294967296.0
  // becomes 0. Rows with made set to false expect a null result.
  const Case cases[] = {
      {kKindDouble, 3.9, 0, kKindLong, true, 3},
      {kKindDouble, -3.9, 0, kKindLong, true, -3},
      {kKindDouble, 3e10, 0, kKindLong, true, -2147483648.0},
      {kKindDouble, std::nan(""), 0, kKindLong, true, -2147483648.0},
      {kKindDouble, -1.0, 0, kKindDword, true, 4294967295.0},
      {kKindDouble, 4294967296.0, 0, kKindDword, true, 0},
      {kKindDouble, 1e30, 0, kKindDword, true, 0},
      {kKindDword, 0, -1, kKindDouble, true, 4294967295.0},
      {kKindLong, 0, -1, kKindDouble, true, -1.0},
      {kKindDword, 0, static_cast<int32_t>(0x80000000u), kKindLong, true, -2147483648.0},
      {kKindLong, 0, 3, kKindBool, true, 1},
      {kKindDword, 0, 0, kKindBool, true, 0},
      {kKindBool, 0, 1, kKindLong, false, 0},
      {kKindDouble, 1.0, 0, kKindBool, false, 0},
      {kKindLong, 0, 1, kKindWString, false, 0},
  };
  for (const Case& c : cases) {
    auto src = c.from == kKindDouble ? V(kKindDouble, &c.fromDouble) : V(c.from, &c.fromInt);
    Ref<QulValue> got = Adopt(src->ConvertTo(c.to));
    ASSERT_EQ(static_cast<bool>(got), c.made) << c.from << "->" << c.to;
    if (!got) continue;
    EXPECT_EQ(got->GetKind(), c.to);
    double value = 0;
    if (c.to == kKindDouble) {
      got->GetDouble(&value);
    } else {
      int32_t i = 0;
      got->Get(c.to, &i);
      // The bits were read into a signed variable; going through uint32_t makes 0xFFFFFFFF compare
      // as 4294967295 instead of -1.
      value = c.to == kKindDword ? static_cast<double>(static_cast<uint32_t>(i)) : i;
    }
    EXPECT_EQ(value, c.want) << c.from << "->" << c.to << " " << c.fromDouble << " " << c.fromInt;
  }
  const wchar_t* s = L"x";
  Ref<QulValue> same = Adopt(V(kKindWString, &s)->ConvertTo(kKindWString));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->EqualsValue(V(kKindWString, &s).Get()), 1);
}

TEST(Values, FromText) {
  auto readInt = [](int32_t kind, const wchar_t* text) {
    Ref<QulValue> v = Adopt(QulValue::FromText(kind, text));
    // -77 stays in place when no value is made or the read fails, which tells those cases apart
    // from a parsed 0.
    int32_t out = -77;
    if (v) v->Get(kind, &out);
    return out;
  };
  EXPECT_EQ(readInt(kKindBool, L"TRUE"), 1);
  // An unknown word still makes a Bool, holding 0; a rejected text would have returned -77.
  EXPECT_EQ(readInt(kKindBool, L"yes"), 0);
  EXPECT_EQ(readInt(kKindBool, L"2"), 1);
  EXPECT_EQ(readInt(kKindLong, L"#ff"), 255);
  // A Long stops at its largest value, while the Dword below takes the full 32 bits of the same
  // text.
  EXPECT_EQ(readInt(kKindLong, L"#FFFFFFFF"), 2147483647);
  EXPECT_EQ(static_cast<uint32_t>(readInt(kKindDword, L"#FFFFFFFF")), 0xFFFFFFFFu);
  // Empty text makes no string value, whereas for a Double it makes 0.0, as checked at the end.
  EXPECT_EQ(QulValue::FromText(kKindWString, L""), nullptr);
  EXPECT_EQ(QulValue::FromText(kKindString, L""), nullptr);
  EXPECT_EQ(QulValue::FromText(kKindObject, L"x"), nullptr);
  EXPECT_EQ(QulValue::FromText(kKindLong, nullptr), nullptr);
  Ref<QulValue> narrow = Adopt(QulValue::FromText(kKindString, L"\u00e9t\u00e9"));
  const char* n = nullptr;
  ASSERT_EQ(narrow->GetString(&n), 1);
  // Narrow text is UTF-8: the three characters become five bytes, since each accented letter takes
  // two.
  EXPECT_STREQ(n, "\xc3\xa9t\xc3\xa9");
  Ref<QulValue> rect = Adopt(QulValue::FromText(kKindRect, L"1,2"));
  // The nines prove that the two numbers absent from the text are really written as 0.
  double r[4] = {9, 9, 9, 9};
  ASSERT_EQ(rect->Get(kKindRect, r), 1);
  EXPECT_EQ(r[1], 2.0);
  EXPECT_EQ(r[2], 0.0);
  double d = 0;
  Ref<QulValue> dbl = Adopt(QulValue::FromText(kKindDouble, L""));
  EXPECT_EQ(dbl->GetDouble(&d), 1);
  EXPECT_EQ(d, 0.0);
}

}  // namespace
