/*
 * Converts between PNG pixels, handled as premultiplied B, G, R, A, and the editor's plain R, G, B
 * planes with an optional fourth for transparency: reading undoes the premultiplication, writing
 * applies it again.
 */
#include "tools/filterhost/PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Graphics.h"
#include "platform/Text.h"

namespace filterhost {

bool ReadPicture(const std::string& path, HostImage* image) {
  std::vector<uint8_t> bgra;
  if (!plat::ReadPng(path, &image->width, &image->height, &bgra)) return false;
  bool opaque = true;
  for (size_t i = 3; i < bgra.size(); i += 4) opaque = opaque && bgra[i] == 255;
  image->planes = opaque ? 3 : 4;
  image->pixels.resize(static_cast<size_t>(image->width) * image->height * image->planes);
  for (size_t i = 0, o = 0; i < bgra.size(); i += 4, o += image->planes) {
    const int a = bgra[i + 3];
    for (int k = 0; k < 3; ++k) {
      const int v = bgra[i + 2 - k];
      // Rounded division that undoes the premultiplying: v 64 at a 128 gives (16320 + 64) / 128 =
      // 128. An alpha of 0 would divide by zero, and a v above a would pass 255.
      image->pixels[o + k] = static_cast<uint8_t>(a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a));
    }
    if (!opaque) image->pixels[o + 3] = static_cast<uint8_t>(a);
  }
  return true;
}

bool WritePicture(const std::string& path, const HostImage& image) {
  std::vector<uint8_t> bgra(static_cast<size_t>(image.width) * image.height * 4);
  for (size_t o = 0, i = 0; o < bgra.size(); o += 4, i += image.planes) {
    const int a = image.planes == 4 ? image.pixels[i + 3] : 255;
    // Rounds to nearest: 128 at a 128 gives 16511 / 255 = 64, which ReadPicture turns back into
    // 128.
    for (int k = 0; k < 3; ++k) bgra[o + 2 - k] = static_cast<uint8_t>((image.pixels[i + k] * a + 127) / 255);
    bgra[o + 3] = static_cast<uint8_t>(a);
  }
  std::string png;
  return plat::EncodePng(image.width, image.height, bgra.data(), image.width * 4, &png) &&
         plat::WriteFileAtomically(plat::Utf8ToWide(path), png);
}

}  // namespace filterhost
