#pragma once
// GUID creation, text forms and parsing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Guid.h"
#include "platform/Result.h"

namespace MyApp {

// A new random (version 4) GUID; E_FAIL for a null out-parameter or when the system gives no random bytes.
plat::HRESULT NewGuid(plat::GUID* out);

// A new GUID as 32 upper-case hex digits without separators; empty when creation fails.
std::wstring CreateGuidString();

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (36 characters, upper case).
std::wstring FormatGuidString(const plat::GUID& guid);
// The same into a caller buffer of `capacity` characters (37 needed); nothing is written when the
// GUID or the buffer is null or the buffer is too small.
bool FormatGuidString(const plat::GUID* guid, wchar_t* buffer, size_t capacity);

// Reads the dashed form (no braces). Tokens are split at '-'; a missing token leaves its fields as
// they were. Nothing happens for null or empty text or a null GUID. The text is not changed.
void ParseGuidString(const wchar_t* text, plat::GUID* out);

// The first 8, 4 or 2 characters as hex, most significant first; 0 when the text is shorter.
// No validation: each character adds ((c - base) & 0xFF) at its position, base '0' up to '9',
// 55 up to 'Z' and 87 up to 'z'; characters above 'z' add nothing; sums wrap.
uint32_t HexToUInt32(const wchar_t* text);
uint16_t HexToUInt16(const wchar_t* text);
uint8_t HexToByte(const wchar_t* text);

bool IsNullGuid(const plat::GUID* guid);

}  // namespace MyApp
