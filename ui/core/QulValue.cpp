/*
 * Stores a kind code beside a payload union, and the kind decides which union member is live. The
 * constructor and CopyFrom fill the payload, duplicating text and double arrays on the heap, and
 * FreePayload is the one place that gives them back. PayloadRef yields the pointer form that the
 * constructor and Equals read, so EqualsValue comes down to a call of Equals. ConvertTo and
 * FromText leave existing values alone and return a new one, or null.
 */
#include "ui/core/QulValue.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/StringUtils.h"

namespace PubQuillon {
namespace {

size_t DoublesOf(int32_t kind) {
  // Whatever is not a point counts as four doubles, so this has a meaning only for points (16
  // bytes) and rectangles (32 bytes).
  return kind == kKindPoint ? 2 : 4;
}

template <class C>
C* CopyText(const C* text) {
  // Null and empty text both become null. A stored string therefore has at least one character or
  // is a null pointer, and readers must expect the latter.
  if (!text || !*text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  C* copy = new (std::nothrow) C[n + 1];
  // The terminator is copied too: for "ab", n is 2 and three characters move.
  if (copy) std::memcpy(copy, text, (n + 1) * sizeof(C));
  return copy;
}

double* CopyDoubles(const double* src, size_t n) {
  // A failed allocation comes back as null instead of an exception; the callers turn that into an
  // empty value.
  double* copy = new (std::nothrow) double[n];
  if (copy) std::memcpy(copy, src, n * sizeof(double));
  return copy;
}

// Truncation toward zero to 32 bits; outside the range or NaN gives INT32_MIN.
int32_t DoubleToLong(double d) {
  // The bounds lie one outside the 32-bit range because truncation follows: 2147483647.9 still
  // becomes 2147483647. The negated form also catches NaN, which fails both comparisons; casting
  // such values would be undefined.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Truncation toward zero to 64 bits, then the low 32 bits; outside the 64-bit range or NaN gives 0.
uint32_t DoubleToDword(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  // Negative numbers wrap: -1.5 truncates to -1 and gives 0xFFFFFFFF, while 4294967297.0 gives 1.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

}  // namespace

QulValue::QulValue() = default;

QulValue::QulValue(int32_t kind, const void* payload) {
  // Without a payload the value stays empty, whatever kind was asked for.
  if (!payload) return;
  switch (kind) {
    case kKindBool:
    case kKindLong:
    case kKindDword:
      // The three 32-bit kinds share one cell, and a dword keeps its bit pattern when read as
      // signed.
      payload_.i = *static_cast<const int32_t*>(payload);
      kind_ = kind;
      break;
    case kKindDouble:
      payload_.d = *static_cast<const double*>(payload);
      kind_ = kind;
      break;
    case kKindWString:
      payload_.ws = CopyText(*static_cast<const wchar_t* const*>(payload));
      // The kind is set even when the copy is null, so a value made from empty text is a string
      // value with a null pointer.
      kind_ = kind;
      break;
    case kKindString:
      payload_.s = CopyText(*static_cast<const char* const*>(payload));
      kind_ = kind;
      break;
    case kKindPoint:
    case kKindRect:
      payload_.doubles = CopyDoubles(static_cast<const double*>(payload), DoublesOf(kind));
      // Unlike strings, a point or rectangle without its array is not allowed: the value stays
      // empty, and code that sees these kinds can count on the array.
      if (payload_.doubles) kind_ = kind;
      break;
    case kKindObject: {
      // The untyped pointer is read back as an Object pointer, so callers must pass it as Object*,
      // not as a derived type whose address may differ.
      auto* object = static_cast<Object*>(const_cast<void*>(payload));
      // Given another value instead of a plain object, this takes the object inside it, so object
      // values do not nest. A value of any other kind yields an empty one.
      if (auto* value = dynamic_cast<QulValue*>(object)) {
        object = value->kind_ == kKindObject ? value->payload_.object : nullptr;
      }
      if (object) {
        // This reference is the one FreePayload releases.
        object->AddRef();
        payload_.object = object;
        kind_ = kind;
      }
      break;
    }
    default:
      break;
  }
}

QulValue::~QulValue() {
  FreePayload();
}

void QulValue::FreePayload() {
  switch (kind_) {
    case kKindWString:
      delete[] payload_.ws;
      break;
    case kKindString:
      delete[] payload_.s;
      break;
    case kKindPoint:
    case kKindRect:
      delete[] payload_.doubles;
      break;
    case kKindObject:
      if (payload_.object) payload_.object->Release();
      break;
    default:
      break;
  }
  // Clearing the whole cell matters to CopyFrom, whose string and array cases assign only when the
  // source has a pointer and otherwise rely on finding null here.
  payload_.cell = 0;
  kind_ = kKindEmpty;
}

Object* QulValue::Clone() {
  auto* copy = new QulValue;
  if (copy) copy->CopyFrom(this);
  return copy;
}

void QulValue::CopyFrom(Object* source) {
  auto* src = dynamic_cast<QulValue*>(source);
  // Copying onto itself must stop here, since the next step frees the payload that would then be
  // read. A source of another class changes nothing.
  if (!src || src == this) return;
  FreePayload();
  kind_ = src->kind_;
  switch (src->kind_) {
    case kKindWString:
      if (src->payload_.ws) payload_.ws = CopyText(src->payload_.ws);
      break;
    case kKindString:
      if (src->payload_.s) payload_.s = CopyText(src->payload_.s);
      break;
    case kKindPoint:
    case kKindRect:
      if (src->payload_.doubles) payload_.doubles = CopyDoubles(src->payload_.doubles, DoublesOf(kind_));
      if (!payload_.doubles) kind_ = kKindEmpty;
      break;
    case kKindObject:
      // A copied object value holds a copy of the object.
      payload_.object = src->payload_.object ? src->payload_.object->Clone() : nullptr;
      if (!payload_.object) kind_ = kKindEmpty;
      break;
    default:
      // The numeric kinds need no case of their own: the 64-bit cell covers both the integer and
      // the double.
      payload_.cell = src->payload_.cell;
      break;
  }
}

int32_t QulValue::Get(int32_t kind, void* out) const {
  if (!out || kind != kind_ || kind_ == kKindEmpty) return 0;
  switch (kind_) {
    case kKindBool:
    case kKindLong:
    case kKindDword:
      *static_cast<int32_t*>(out) = payload_.i;
      return 1;
    case kKindDouble:
      *static_cast<double*>(out) = payload_.d;
      return 1;
    // The caller receives the stored pointer, not a copy. It lasts only as long as this value, and
    // it can be null although the result is 1.
    case kKindWString:
      *static_cast<const wchar_t**>(out) = payload_.ws;
      return 1;
    case kKindString:
      *static_cast<const char**>(out) = payload_.s;
      return 1;
    case kKindPoint:
    case kKindRect:
      if (!payload_.doubles) return 0;
      // The out buffer must have room for two doubles for a point and four for a rectangle.
      std::memcpy(out, payload_.doubles, DoublesOf(kind_) * sizeof(double));
      return 1;
    // The object goes out with a reference added, which the caller has to release.
    case kKindObject:
      *static_cast<Object**>(out) = AddRefed(payload_.object);
      return 1;
    default:
      return 0;
  }
}

const void* QulValue::PayloadRef() const {
  switch (kind_) {
    case kKindBool:
    case kKindLong:
    case kKindDword:
    case kKindDouble:
      // All union members start at the same address, so the address of the union serves the
      // integers and the double alike.
      return &payload_;
    case kKindWString:
      return &payload_.ws;
    case kKindString:
      return &payload_.s;
    case kKindPoint:
    case kKindRect:
      // Arrays and objects are passed as themselves, not by the address of the member as strings
      // are. The pointer is borrowed from this value.
      return payload_.doubles;
    case kKindObject:
      return payload_.object;
    default:
      return nullptr;
  }
}

int32_t QulValue::Equals(int32_t kind, const void* payload) const {
  if (!payload) return 0;
  switch (kind_) {
    case kKindBool:
    case kKindLong:
    case kKindDword:
      // The 32-bit kinds compare with each other by bits: long -1 equals dword 0xFFFFFFFF, and
      // bool 1 equals long 1.
      if (kind != kKindBool && kind != kKindLong && kind != kKindDword) return 0;
      return payload_.i == *static_cast<const int32_t*>(payload) ? 1 : 0;
    case kKindDouble: {
      if (kind != kKindDouble) return 0;
      // Bytes are compared, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with the
      // same bits.
      return std::memcmp(&payload_.d, payload, sizeof(double)) == 0 ? 1 : 0;
    }
    case kKindWString: {
      if (kind != kKindWString) return 0;
      const wchar_t* other = *static_cast<const wchar_t* const*>(payload);
      // A null string equals nothing, not even another null string.
      return payload_.ws && other && std::wcscmp(payload_.ws, other) == 0 ? 1 : 0;
    }
    case kKindString: {
      if (kind != kKindString) return 0;
      const char* other = *static_cast<const char* const*>(payload);
      return payload_.s && other && std::strcmp(payload_.s, other) == 0 ? 1 : 0;
    }
    case kKindPoint:
    case kKindRect:
      if (kind != kind_ || !payload_.doubles) return 0;
      return std::memcmp(payload_.doubles, payload, DoublesOf(kind_) * sizeof(double)) == 0 ? 1 : 0;
    case kKindObject:
      // Objects are equal by identity; their contents are not looked at.
      return kind == kKindObject && payload_.object == payload ? 1 : 0;
    default:
      return 0;
  }
}

int32_t QulValue::EqualsValue(const QulValue* other) const {
  if (!other) return 0;
  // An empty value has a null payload reference, so two empty values do not count as equal.
  return Equals(other->kind_, other->PayloadRef());
}

QulValue* QulValue::ConvertTo(int32_t kind) const {
  // The same kind gives a full copy, which for an object value means a clone of the object. The
  // cast only satisfies the signature, as Clone merely reads this value.
  if (kind == kind_) return static_cast<QulValue*>(const_cast<QulValue*>(this)->Clone());
  switch (kind) {
    case kKindBool:
      if (kind_ == kKindLong || kind_ == kKindDword) return MakeBool(NonZeroToBool(payload_.i));
      return nullptr;
    case kKindLong:
      // The bits are kept, so dword 0xFFFFFFFF becomes long -1; the opposite case below turns -1
      // back into 4294967295.
      if (kind_ == kKindDword) return MakeLong(payload_.i);
      if (kind_ == kKindDouble) return MakeLong(DoubleToLong(payload_.d));
      return nullptr;
    case kKindDword:
      if (kind_ == kKindLong) return MakeDword(payload_.u);
      if (kind_ == kKindDouble) return MakeDword(DoubleToDword(payload_.d));
      return nullptr;
    case kKindDouble:
      if (kind_ == kKindLong) return MakeDouble(static_cast<double>(payload_.i));
      // The unsigned member matters here: bits 0xFFFFFFFF give 4294967295.0, where the long case
      // gives -1.0.
      if (kind_ == kKindDword) return MakeDouble(static_cast<double>(payload_.u));
      return nullptr;
    default:
      return nullptr;
  }
}

QulValue* QulValue::FromText(int32_t kind, const wchar_t* text) {
  if (!text) return nullptr;
  switch (kind) {
    case kKindBool:
      return MakeBool(ParseBoolW(text));
    case kKindLong:
      return MakeLong(ParseLongW(text));
    case kKindDword:
      return MakeDword(ParseDwordW(text));
    case kKindDouble:
      return MakeDouble(ParseDoubleW(text));
    case kKindWString:
      // Empty text yields no value at all, rather than a string value holding null.
      if (!*text) return nullptr;
      return MakeWString(text);
    case kKindString: {
      if (!*text) return nullptr;
      const std::string narrow = MyApp::WideToAnsi(text);
      // The pointer is valid while the local string lives, which is long enough because the
      // constructor copies the text.
      const char* p = narrow.c_str();
      return new QulValue(kKindString, &p);
    }
    case kKindPoint: {
      // Zeroed first, so a coordinate the parser leaves untouched is 0. The constructor then reads
      // the structure as two consecutive doubles.
      DPOINT pt{};
      ParseDPointW(text, &pt);
      return new QulValue(kKindPoint, &pt);
    }
    case kKindRect: {
      DRect r{};
      ParseDRectW(text, &r);
      return new QulValue(kKindRect, &r);
    }
    default:
      return nullptr;
  }
}

}  // namespace PubQuillon
