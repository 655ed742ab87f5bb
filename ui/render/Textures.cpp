#include "ui/render/Textures.h"

#include <vector>

namespace PubQuillon {

const uint8_t* GetMulDiv255Table() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(511 * 256);
    for (int i = -255; i <= 255; ++i)
      for (int j = 0; j < 256; ++j)
        t[static_cast<size_t>((i + 255) * 256 + j)] = static_cast<uint8_t>((i * j + 127) / 255);
    return t;
  }();
  return table.data() + 255 * 256;
}

std::unique_ptr<plat::GraphicsSurface> CreateTextureFromDib(plat::GraphicsDevice* device,
                                                            const DibDescriptor& dib, int32_t flags) {
  if (!device || !dib.pixels || dib.width <= 0 || dib.height <= 0) return nullptr;
  if (dib.bitCount != 24 && dib.bitCount != 32) return nullptr;
  const int64_t rowBytes = static_cast<int64_t>(dib.width) * (dib.bitCount / 8);
  if (dib.stride < rowBytes) return nullptr;
  const int32_t border = (flags & kTextureNoBorder) ? 0 : 1;
  const int64_t w = static_cast<int64_t>(dib.width) + 2 * border,
                h = static_cast<int64_t>(dib.height) + 2 * border;
  const int32_t limit = device->GetInfo().maxSurfaceSize;
  if (w > limit || h > limit) return nullptr;
  std::vector<uint8_t> out(static_cast<size_t>(w * h * 4), 0);  // the border stays transparent black
  const uint8_t* table = GetMulDiv255Table();
  for (int32_t y = 0; y < dib.height; ++y) {
    const int32_t memoryRow = (flags & kTextureTopDown) ? y : dib.height - 1 - y;
    const uint8_t* src = dib.pixels + static_cast<int64_t>(memoryRow) * dib.stride;
    uint8_t* dst = &out[static_cast<size_t>(((y + border) * w + border) * 4)];
    for (int32_t x = 0; x < dib.width; ++x, dst += 4) {
      if (dib.bitCount == 24) {
        const uint8_t* p = src + x * 3;
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
        dst[3] = 255;
        continue;
      }
      const uint8_t* p = src + x * 4;
      const uint8_t a = p[3];
      if (flags & kTexturePremultiplied) {
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      } else {
        const uint8_t* row = table + a * 256;
        dst[0] = row[p[0]];
        dst[1] = row[p[1]];
        dst[2] = row[p[2]];
      }
      dst[3] = a;
    }
  }
  return device->CreateSurfaceFromPixels(static_cast<int32_t>(w), static_cast<int32_t>(h), out.data(),
                                         static_cast<int32_t>(w * 4));
}

}  // namespace PubQuillon
