#include "foundation/GuidUtils.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/SystemInfo.h"

namespace MyApp {
namespace {

template <typename T>
T HexDigits(const wchar_t* text, int count) {
  if (!text) return 0;
  for (int i = 0; i < count; ++i)
    if (text[i] == L'\0') return 0;
  T value = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    uint32_t base;
    if (c <= '9')
      base = '0';
    else if (c <= 'Z')
      base = 55;
    else if (c <= 'z')
      base = 87;
    else
      continue;
    const uint32_t digit = (c - base) & 0xFFu;
    value = static_cast<T>(value + static_cast<T>(digit << (4 * (count - 1 - i))));
  }
  return value;
}

std::wstring Text(const char* format, const plat::GUID& g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::wstring out;
  for (const char* p = buf; *p; ++p) out.push_back(static_cast<wchar_t>(*p));
  return out;
}

}  // namespace

plat::HRESULT NewGuid(plat::GUID* out) {
  if (!out) return plat::E_FAIL;
  plat::GUID g;
  if (!plat::FillRandom(&g, sizeof g)) return plat::E_FAIL;
  g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);   // version 4
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  *out = g;
  return plat::S_OK;
}

std::wstring CreateGuidString() {
  plat::GUID g;
  if (plat::Failed(NewGuid(&g))) return std::wstring();
  return Text("%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g);
}

std::wstring FormatGuidString(const plat::GUID& guid) {
  return Text("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid);
}

bool FormatGuidString(const plat::GUID* guid, wchar_t* buffer, size_t capacity) {
  if (!guid || !buffer) return false;
  const std::wstring text = FormatGuidString(*guid);
  if (capacity < text.size() + 1) return false;
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void ParseGuidString(const wchar_t* text, plat::GUID* out) {
  if (!text || !*text || !out) return;
  // Tokens as wcstok gives them: runs of characters other than '-'.
  std::vector<std::wstring> tokens;
  std::wstring cur;
  for (const wchar_t* p = text;; ++p) {
    if (*p == L'-' || *p == L'\0') {
      if (!cur.empty()) tokens.push_back(cur), cur.clear();
      if (*p == L'\0') break;
    } else {
      cur.push_back(*p);
    }
  }
  auto from = [](const std::wstring& t, size_t at) { return at < t.size() ? t.c_str() + at : L""; };
  if (tokens.size() > 0) out->Data1 = HexToUInt32(tokens[0].c_str());
  if (tokens.size() > 1) out->Data2 = HexToUInt16(tokens[1].c_str());
  if (tokens.size() > 2) out->Data3 = HexToUInt16(tokens[2].c_str());
  if (tokens.size() > 3) {
    out->Data4[0] = HexToByte(from(tokens[3], 0));
    out->Data4[1] = HexToByte(from(tokens[3], 2));
  }
  if (tokens.size() > 4)
    for (size_t i = 0; i < 6; ++i) out->Data4[2 + i] = HexToByte(from(tokens[4], 2 * i));
}

uint32_t HexToUInt32(const wchar_t* text) {
  return HexDigits<uint32_t>(text, 8);
}
uint16_t HexToUInt16(const wchar_t* text) {
  return HexDigits<uint16_t>(text, 4);
}
uint8_t HexToByte(const wchar_t* text) {
  return HexDigits<uint8_t>(text, 2);
}

bool IsNullGuid(const plat::GUID* guid) {
  return !guid || *guid == plat::kNullGuid;
}

}  // namespace MyApp
