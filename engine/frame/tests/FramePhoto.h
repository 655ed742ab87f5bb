// Test photos for the engine frame: the sample portrait decoded with djpeg, converted into the
// engine's packed and planar layouts, and its hand-placed 95-point outline.
#pragma once

#include <stdio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace framephoto {

struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // 3 bytes per pixel
};

inline std::string SamplePath(const char* name) {
  return std::string(LUMETRIX_TESTDATA) + "/../data/samples/" + name;
}

// Decodes a JPEG with djpeg (libjpeg-turbo-progs) into packed RGB; false with the reason.
inline bool ReadJpeg(const std::string& path, Rgb* out, std::string* why) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f || path.find('\'') != std::string::npos) {
    if (f) fclose(f);
    *why = path + " is missing";
    return false;
  }
  fclose(f);
  FILE* p = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) {
    *why = "djpeg cannot be started";
    return false;
  }
  int w = 0, h = 0, maxv = 0;
  if (fscanf(p, "P6 %d %d %d", &w, &h, &maxv) == 3 && fgetc(p) != EOF && w > 0 && h > 0 && maxv == 255) {
    out->w = w;
    out->h = h;
    out->px.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    if (fread(out->px.data(), 1, out->px.size(), p) != out->px.size()) out->px.clear();
  }
  if (pclose(p) != 0 || out->px.empty()) {
    *why = "djpeg could not decode " + path;
    return false;
  }
  return true;
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

// The program folder's default makeup models.
inline std::vector<uint8_t> MakeupModels() {
  return ReadBytes(std::string(LUMETRIX_TESTDATA) + "/../data/makeup_basic.dat");
}

// The 95 points of a whitespace-separated "x y" list with '#' comment lines.
inline std::vector<KVX_Point> ReadOutline(const std::string& path) {
  std::vector<KVX_Point> points;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return points;
  char line[256];
  while (fgets(line, sizeof(line), f)) {
    int x = 0, y = 0;
    if (line[0] != '#' && sscanf(line, "%d %d", &x, &y) == 2) points.push_back({x, y});
  }
  fclose(f);
  return points;
}

// A picture in one of the engine's layouts, planes owned here; width and height even.
struct Photo {
  std::vector<uint8_t> plane[3];
  KVX_Image image{};
};

inline uint8_t Luma(int r, int g, int b) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline uint8_t ChromaU(int r, int g, int b) {
  return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t ChromaV(int r, int g, int b) {
  return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// BT.601 studio range; chroma of each pixel pair (and, for 4:2:0, of each 2 x 2 block) from its
// first pixel. Formats: 0x501, 0x506, 0x601.
inline Photo Convert(const Rgb& in, uint32_t format) {
  Photo o;
  const int32_t w = in.w & ~1, h = in.h & ~1;
  auto px = [&](int32_t x, int32_t y, int k) { return in.px[(static_cast<size_t>(y) * in.w + x) * 3 + k]; };
  o.image.format = format;
  o.image.width = w;
  o.image.height = h;
  if (format == KVX_FMT_I420) {
    o.plane[0].resize(static_cast<size_t>(w) * h);
    o.plane[1].resize(static_cast<size_t>(w / 2) * (h / 2));
    o.plane[2].resize(o.plane[1].size());
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int r = px(x, y, 0), g = px(x, y, 1), b = px(x, y, 2);
        o.plane[0][static_cast<size_t>(y) * w + x] = Luma(r, g, b);
        if ((x | y) % 2 == 0) {
          o.plane[1][static_cast<size_t>(y / 2) * (w / 2) + x / 2] = ChromaU(r, g, b);
          o.plane[2][static_cast<size_t>(y / 2) * (w / 2) + x / 2] = ChromaV(r, g, b);
        }
      }
    }
    for (int i = 0; i < 3; ++i) o.image.plane[i] = o.plane[i].data();
    o.image.pitch[0] = w;
    o.image.pitch[1] = o.image.pitch[2] = w / 2;
    return o;
  }
  const bool swapped = format == KVX_FMT_YVYU_SWAP;
  o.plane[0].resize(static_cast<size_t>(w) * h * 2);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = o.plane[0].data() + static_cast<size_t>(y) * w * 2;
    for (int32_t x = 0; x < w; x += 2) {
      const int r = px(x, y, 0), g = px(x, y, 1), b = px(x, y, 2);
      const uint8_t y0 = Luma(r, g, b), y1 = Luma(px(x + 1, y, 0), px(x + 1, y, 1), px(x + 1, y, 2));
      const uint8_t u = ChromaU(r, g, b), v = ChromaV(r, g, b);
      uint8_t* p = row + 2 * x;
      if (swapped) {
        p[0] = y1, p[1] = v, p[2] = y0, p[3] = u;
      } else {
        p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
      }
    }
  }
  o.image.plane[0] = o.plane[0].data();
  o.image.pitch[0] = w * 2;
  return o;
}

}  // namespace framephoto
