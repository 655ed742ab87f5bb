#pragma once
// The 16-byte GUID record (interface and class ids, photo and style ids).

#include <cstdint>
#include <cstring>

namespace plat {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is a 16-byte record");

inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
  return !(a == b);
}

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;

constexpr GUID kNullGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace plat
