#pragma once
// What the system tells about itself: the Windows-numbered version it answers as, network adapters
// and network presence, and random bytes. (The processor count is in platform/Thread.h.)

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The operating-system version in the Windows numbering that callers compare against. This
// system answers as a current desktop release (10.0), newer than every version callers test for.
struct OsVersion {
  uint32_t major;
  uint32_t minor;
};
bool GetOsVersion(OsVersion& out);

// A network adapter with a 6-byte hardware address (loopback and all-zero addresses are left out).
struct NetworkAdapter {
  std::string name;
  int32_t index = 0;
  std::array<uint8_t, 6> address{};
};
// The adapters in interface-index order, read from `sysClassNet` (the kernel's /sys/class/net).
std::vector<NetworkAdapter> ListNetworkAdapters(const std::string& sysClassNet = "/sys/class/net");

// True when an interface other than loopback is up, running and has an IPv4 or IPv6 address.
bool IsNetworkAlive();

// Fills `size` bytes from the kernel's random source; false when it cannot.
bool FillRandom(void* bytes, size_t size);

// Whether the process's standard error goes to a terminal (where a progress bar may be drawn).
bool StandardErrorIsTerminal();

}  // namespace plat
