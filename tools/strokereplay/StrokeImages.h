#pragma once
// Image files of the stroke tool, through the application's image file facade: 8-bit masks and
// 24-bit pictures as tightly packed rows.
#include <cstdint>
#include <string>
#include <vector>

namespace strokereplay {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;        // 1 mask, 3 colour (bytes B, G, R)
  std::vector<uint8_t> bytes;  // rows without padding
};

// Any file the codecs read; a mask file is read as colour and its green channel kept.
bool LoadPicture(const std::string& path, int32_t channels, Picture* out, std::string* error);
// In the format of the path's extension (PNG for the tool's outputs).
bool SavePicture(const std::string& path, const Picture& picture, std::string* error);

}  // namespace strokereplay
