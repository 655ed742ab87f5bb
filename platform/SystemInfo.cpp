#include "platform/SystemInfo.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace plat {

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

namespace {

bool ReadLine(const std::string& file, std::string& out) {
  std::ifstream in(file);
  if (!in) return false;
  std::getline(in, out);
  return !in.bad();
}

bool ParseInt(const std::string& text, int64_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str()) return false;
  out = v;
  return true;
}

bool ParseMac(const std::string& text, std::array<uint8_t, 6>& out) {
  if (text.size() < 17) return false;
  for (size_t i = 0; i < 6; ++i) {
    unsigned v = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i * 3 + k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (i < 5 && text[i * 3 + 2] != ':') return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return text.size() == 17 || text[17] == '\n' || text[17] == ' ';
}

constexpr int64_t kLoopbackType = 772;  // ARPHRD_LOOPBACK

}  // namespace

bool GetOsVersion(OsVersion& out) {
  out = {10, 0};
  return true;
}

std::vector<NetworkAdapter> ListNetworkAdapters(const std::string& sysClassNet) {
  std::vector<NetworkAdapter> list;
  DIR* dir = opendir(sysClassNet.c_str());
  if (!dir) return list;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string base = sysClassNet + "/" + name + "/";
    std::string text;
    int64_t type = 0;
    int64_t index = 0;
    if (!ReadLine(base + "type", text) || !ParseInt(text, type) || type == kLoopbackType) continue;
    if (!ReadLine(base + "ifindex", text) || !ParseInt(text, index)) continue;
    NetworkAdapter a;
    if (!ReadLine(base + "address", text) || !ParseMac(text, a.address)) continue;
    if (std::all_of(a.address.begin(), a.address.end(), [](uint8_t b) { return b == 0; })) continue;
    a.name = name;
    a.index = static_cast<int32_t>(index);
    list.push_back(std::move(a));
  }
  closedir(dir);
  std::sort(list.begin(), list.end(), [](const NetworkAdapter& x, const NetworkAdapter& y) {
    return x.index != y.index ? x.index < y.index : x.name < y.name;
  });
  return list;
}

bool IsNetworkAlive() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool alive = false;
  for (ifaddrs* p = list; p && !alive; p = p->ifa_next) {
    if (!p->ifa_addr) continue;
    const unsigned flags = p->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    const int family = p->ifa_addr->sa_family;
    alive = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return alive;
}

bool FillRandom(void* bytes, size_t size) {
  auto* p = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace plat
