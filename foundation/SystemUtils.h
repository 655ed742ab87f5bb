#pragma once
// System information and bounded path copies.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SystemInfo.h"

namespace MyApp {

uint32_t GetProcessorCount();

// 5.0 -> 1, 5.1 -> 2, 5.2 -> 3, 6.0 -> 4, 6.1 -> 5, 6.2 -> 6, any major version above 6 -> 6, else 0.
int32_t OSVersionLevelOf(uint32_t major, uint32_t minor);
// The level of the version the system answers as; 0 when it cannot be read.
int32_t GetOSVersionLevel();

// 2 under a 32-bit emulation layer, else 1 (this build is native 64-bit).
int32_t IsWow64();
bool IsNetworkConnected();
int64_t GetCurrentTime64();

// The first adapter's hardware address as "%02X-%02X-%02X-%02X-%02X-%02X"; without one, a number
// 0-9999 as "%04d" from the C random generator seeded with the current time.
std::string GetMacAddressText();
std::string MacAddressTextOf(const std::vector<plat::NetworkAdapter>& adapters);

// The message text of a result code; empty when there is none.
std::wstring FormatErrorText(uint32_t code);

// Bounded to 260 characters with the NUL: a source that does not fit leaves the destination empty
// and the answer false.
bool CopyPathString(wchar_t* destination, const wchar_t* source);
bool AppendPathString(wchar_t* destination, const wchar_t* source);

}  // namespace MyApp
