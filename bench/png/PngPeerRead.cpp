// The peer of the whole-process PNG benchmark: a plain libpng reader (its simplified interface,
// 8-bit RGB out) that writes the picture as a binary PPM. Usage: png_peer_read IN.png OUT.ppm
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_peer_read IN.png OUT.ppm\n");
    return 2;
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, argv[1])) return 1;
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return 1;
  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 1;
  std::fprintf(f, "P6\n%u %u\n255\n", img.width, img.height);
  const bool ok = std::fwrite(px.data(), 1, px.size(), f) == px.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
