#include "foundation/SystemUtils.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "foundation/PathUtils.h"
#include "platform/Result.h"
#include "platform/Thread.h"

namespace MyApp {

uint32_t GetProcessorCount() {
  return plat::ProcessorCount();
}

int32_t OSVersionLevelOf(uint32_t major, uint32_t minor) {
  if (major > 6) return 6;
  if (major == 5 && minor <= 2) return static_cast<int32_t>(minor) + 1;
  if (major == 6 && minor <= 2) return static_cast<int32_t>(minor) + 4;
  return 0;
}

int32_t GetOSVersionLevel() {
  plat::OsVersion v{};
  if (!plat::GetOsVersion(v)) return 0;
  return OSVersionLevelOf(v.major, v.minor);
}

int32_t IsWow64() {
  return 1;
}

bool IsNetworkConnected() {
  return plat::IsNetworkAlive();
}

int64_t GetCurrentTime64() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string MacAddressTextOf(const std::vector<plat::NetworkAdapter>& adapters) {
  char buf[32];
  if (!adapters.empty()) {
    const auto& a = adapters.front().address;
    std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return buf;
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::snprintf(buf, sizeof buf, "%04d", std::rand() % 10000);
  return buf;
}

std::string GetMacAddressText() {
  return MacAddressTextOf(plat::ListNetworkAdapters());
}

std::wstring FormatErrorText(uint32_t code) {
  struct Entry {
    uint32_t code;
    const wchar_t* text;
  };
  static const Entry kTexts[] = {
      {0, L"The operation completed successfully.\r\n"},
      {2, L"The system cannot find the file specified.\r\n"},
      {3, L"The system cannot find the path specified.\r\n"},
      {5, L"Access is denied.\r\n"},
      {8, L"Not enough memory resources are available to process this command.\r\n"},
      {static_cast<uint32_t>(plat::E_NOTIMPL), L"Not implemented\r\n"},
      {static_cast<uint32_t>(plat::E_NOINTERFACE), L"No such interface supported\r\n"},
      {static_cast<uint32_t>(plat::E_POINTER), L"Invalid pointer\r\n"},
      {static_cast<uint32_t>(plat::E_ABORT), L"Operation aborted\r\n"},
      {static_cast<uint32_t>(plat::E_FAIL), L"Unspecified error\r\n"},
      {static_cast<uint32_t>(plat::E_UNEXPECTED), L"Catastrophic failure\r\n"},
      {static_cast<uint32_t>(plat::E_ACCESSDENIED), L"Access is denied.\r\n"},
      {static_cast<uint32_t>(plat::E_HANDLE), L"The handle is invalid.\r\n"},
      {static_cast<uint32_t>(plat::E_OUTOFMEMORY),
       L"Not enough memory resources are available to complete this operation.\r\n"},
      {static_cast<uint32_t>(plat::E_INVALIDARG), L"The parameter is incorrect.\r\n"},
  };
  for (const auto& e : kTexts)
    if (e.code == code) return e.text;
  return std::wstring();
}

bool CopyPathString(wchar_t* destination, const wchar_t* source) {
  if (!destination) return false;
  if (!source || std::wcslen(source) >= kMaxPath) {
    destination[0] = L'\0';
    return false;
  }
  std::wcscpy(destination, source);
  return true;
}

bool AppendPathString(wchar_t* destination, const wchar_t* source) {
  if (!destination) return false;
  const size_t have = wcsnlen(destination, kMaxPath);
  if (!source || have >= kMaxPath || have + std::wcslen(source) >= kMaxPath) {
    destination[0] = L'\0';
    return false;
  }
  std::wcscat(destination, source);
  return true;
}

}  // namespace MyApp
