// The makeup model file the program ships (data/makeup_basic.dat), read whole for the effect tests;
// empty when it cannot be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace makeuptest {

inline std::vector<uint8_t> ShippedModels() {
  const std::string path = std::string(LUMETRIX_TESTDATA) + "/../data/makeup_basic.dat";
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace makeuptest
