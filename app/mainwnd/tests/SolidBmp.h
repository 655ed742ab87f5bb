#pragma once
// A 640x480 24-bit BMP of one colour: a photo every program of ours opens (the command line takes BMP),
// for the hand-over test and the start-up benchmark.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace apptest {

inline void WriteSolidBmp(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
  const int w = 640, h = 480, stride = w * 3;
  std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * h);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(stride * h));
  for (size_t i = 54; i + 2 < file.size(); i += 3) {
    file[i] = b;
    file[i + 1] = g;
    file[i + 2] = r;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace apptest
