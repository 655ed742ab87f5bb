/*
 * Checks the adapter list against a made-up folder laid out like Linux's /sys/class/net, and the
 * random source by comparing two draws. Because the folder is passed in, the result does not
 * depend on the machine's own adapters.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/tests/TempDir.h"

namespace {

using plat::test::TempDir;

void FakeAdapter(const TempDir& root, const std::string& name, int type, int index, const std::string& mac) {
  const std::string dir = root / name;
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/type") << type << "\n";
  std::ofstream(dir + "/ifindex") << index << "\n";
  std::ofstream(dir + "/address") << mac << "\n";
}

TEST(SystemInfo, AdaptersComeInIndexOrderWithoutLoopbackOrEmptyAddresses) {
  TempDir net;
  FakeAdapter(net, "lo", 772, 1, "00:00:00:00:00:00");
  // Created before eth0 but with the higher index, so it must come out second.
  FakeAdapter(net, "wlan0", 1, 3, "a4:5e:60:0b:1c:2d");
  FakeAdapter(net, "eth0", 1, 2, "00:1A:2b:3C:4d:5E");
  FakeAdapter(net, "tun0", 65534, 4, "00:00:00:00:00:00");
  // "zz" is not hexadecimal, so the entry is dropped.
  FakeAdapter(net, "odd", 1, 5, "zz:1a:2b:3c:4d:5e");
  const auto list = plat::ListNetworkAdapters(net.path());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "eth0");
  EXPECT_EQ(list[0].address, (std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(list[1].name, "wlan0");
  EXPECT_TRUE(plat::ListNetworkAdapters(net / "nothing-here").empty());
}

TEST(SystemInfo, RandomBytes) {
  uint8_t a[32] = {};
  uint8_t b[32] = {};
  ASSERT_TRUE(plat::FillRandom(a, sizeof a));
  ASSERT_TRUE(plat::FillRandom(b, sizeof b));
  // Two honest draws of 32 bytes match with a chance of 1 in 2^256.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
