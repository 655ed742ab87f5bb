#pragma once
// The one value type of the framework: a kind code and a payload, never changed after construction.
// Strings, points and rectangles are owned copies; an object payload is held with a reference. Typed
// reads need exactly the stored kind; the only conversions are the numeric ones of ConvertTo.

#include <cstdint>

#include "ui/core/MarkupValue.h"
#include "ui/core/MemoryAllocator.h"
#include "ui/core/Object.h"

namespace PubQuillon {

enum QulValueKind : int32_t {
  kKindEmpty = 0,
  kKindBool = 1,
  kKindLong = 2,
  kKindDword = 3,
  kKindDouble = 4,
  kKindWString = 5,
  kKindString = 6,
  kKindPoint = 7,
  kKindRect = 8,
  kKindObject = 9,
};

// Payload references given to the constructor and to Equals: a pointer to the 32-bit integer (kinds
// 1-3), to the double (4), to the string pointer (5, 6), to two or four doubles (7, 8), or the object
// itself (9).
class QulValue : public Object, public MemAlloBase<QulValue> {
 public:
  using MemAlloBase<QulValue>::operator new;
  using MemAlloBase<QulValue>::operator delete;

  QulValue();
  QulValue(int32_t kind, const void* payload);
  ~QulValue() override;

  Object* Clone() override;
  void CopyFrom(Object* source) override;

  int32_t GetKind() const { return kind_; }
  // 1 when the out-parameter is given and the kind is the stored one.
  int32_t Get(int32_t kind, void* out) const;
  int32_t GetBool(int32_t* out) const { return Get(kKindBool, out); }
  int32_t GetLong(int32_t* out) const { return Get(kKindLong, out); }
  int32_t GetDword(uint32_t* out) const { return Get(kKindDword, out); }
  int32_t GetDouble(double* out) const { return Get(kKindDouble, out); }
  int32_t GetWString(const wchar_t** out) const { return Get(kKindWString, out); }
  int32_t GetString(const char** out) const { return Get(kKindString, out); }
  int32_t GetObject(Object** out) const { return Get(kKindObject, out); }

  int32_t Equals(int32_t kind, const void* payload) const;
  int32_t EqualsValue(const QulValue* other) const;
  // A new value (one reference) or null.
  QulValue* ConvertTo(int32_t kind) const;
  static QulValue* FromText(int32_t kind, const wchar_t* text);

  // The payload reference of this value, in the form the constructor takes (null for kind 0).
  const void* PayloadRef() const;
  // Convenience constructors (one reference for the caller, null when the pool is exhausted).
  static QulValue* MakeLong(int32_t v) { return new QulValue(kKindLong, &v); }
  static QulValue* MakeDword(uint32_t v) { return new QulValue(kKindDword, &v); }
  static QulValue* MakeBool(int32_t v) { return new QulValue(kKindBool, &v); }
  static QulValue* MakeDouble(double v) { return new QulValue(kKindDouble, &v); }
  static QulValue* MakeWString(const wchar_t* v) { return new QulValue(kKindWString, &v); }
  static QulValue* MakeObject(Object* v) { return new QulValue(kKindObject, v); }

 private:
  void FreePayload();

  int32_t kind_ = kKindEmpty;
  union {
    int32_t i;
    uint32_t u;
    double d;
    wchar_t* ws;
    char* s;
    double* doubles;
    Object* object;
    uint64_t cell;
  } payload_{};
};

inline MemoryAllocator<QulValue>* GetQulValuePool() {
  return MemoryAllocator<QulValue>::Get();
}

}  // namespace PubQuillon
