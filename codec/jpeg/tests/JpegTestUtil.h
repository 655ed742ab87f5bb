#pragma once
// Helpers of the JPEG tests: synthetic photos, files made by cjpeg in a temporary folder, our
// decoder and libjpeg-turbo's raw-plane decoder side by side.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/CodecStream.h"
#include "codec/jpeg/JpegCodecCore.h"
#include "codec/tests/TestFiles.h"

namespace jpegtest {

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // R, G, B
};

// A photo-like picture: smooth gradients, a few hard edges and mild noise.
inline Rgb MakePhoto(int w, int h, uint32_t seed = 1) {
  Rgb img;
  img.w = w;
  img.h = h;
  img.px.resize(size_t(w) * h * 3);
  uint32_t s = seed * 2654435761u + 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      int n = int((s >> 16) & 15) - 8;
      int r = (x * 255) / (w > 1 ? w - 1 : 1);
      int g = (y * 255) / (h > 1 ? h - 1 : 1);
      int b = ((x / 7 + y / 5) & 1) ? 200 : 60;
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * h) / 10) {
        r = 255 - r;
        b = 128;
      }
      uint8_t* p = &img.px[(size_t(y) * w + x) * 3];
      auto c = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = c(r + n);
      p[1] = c(g + n);
      p[2] = c(b + n);
    }
  return img;
}

// One scratch folder per test process, removed with its files when the process ends.
inline std::string TempDir() {
  static const codectest::TempDir dir;
  return dir.path.string();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

inline void WritePpm(const std::string& path, const Rgb& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
  std::fwrite(img.px.data(), 1, img.px.size(), f);
  std::fclose(f);
}

// Runs cjpeg with the options on the picture; the JPEG bytes (empty on failure).
inline std::vector<uint8_t> Cjpeg(const Rgb& img, const std::string& options) {
  static int counter = 0;
  std::string base = TempDir() + "/img" + std::to_string(++counter);
  WritePpm(base + ".ppm", img);
  std::string cmd = "cjpeg " + options + " -outfile " + base + ".jpg " + base + ".ppm 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFile(base + ".jpg");
}

struct Planes {
  int n = 0;
  int w[3] = {}, h[3] = {};
  std::vector<uint8_t> p[3];
};

struct MemStream {
  CodecStream* s = nullptr;
  explicit MemStream(std::vector<uint8_t>& data)
      : s(CodecStreamOpenMemory(data.data(), int32_t(data.size()))) {}
  ~MemStream() {
    if (s) CodecStreamClose(s);
  }
};

// Plane sizes of our decoder at a scale: ceil(component size / scale).
inline void PlaneSizes(JpegDecoder* d, int scale, Planes& out) {
  int32_t wh[2], mcu[2], n;
  JpegDecoderGetProperty(d, JpegDecPropImageSize, wh, 8);
  JpegDecoderGetProperty(d, JpegDecPropMcuSize, mcu, 8);
  JpegDecoderGetProperty(d, JpegDecPropComponents, &n, 4);
  int32_t ratio[2];
  JpegDecoderGetProperty(d, JpegDecPropSampling, ratio, 8);
  out.n = n > 3 ? 3 : n;
  int hmax = mcu[0] / 8, vmax = mcu[1] / 8;
  for (int c = 0; c < out.n; ++c) {
    int hc = c == 0 ? hmax : hmax / ratio[0];
    int vc = c == 0 ? vmax : vmax / ratio[1];
    if (n == 1) hc = hmax, vc = vmax;
    int cw = (int64_t(wh[0]) * hc + hmax - 1) / hmax;
    int ch = (int64_t(wh[1]) * vc + vmax - 1) / vmax;
    out.w[c] = (cw + scale - 1) / scale;
    out.h[c] = (ch + scale - 1) / scale;
  }
}

// Decodes with our decoder through JpegDecoderReadRows in bands of `bandRows` rows (0: whole).
// Planes hold whole MCU rows plus a guard so that writes past the plane are noticed.
inline JpegStatus DecodeOurs(std::vector<uint8_t> data, int scale, Planes& out, int bandRows = 0,
                             int32_t bufferSize = 0) {
  MemStream ms(data);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  p.readerBufferSize = bufferSize;
  JpegDecoder* d = nullptr;
  JpegStatus st = JpegDecoderCreate(&d, &p);
  if (st) return st;
  int32_t sc = scale;
  st = JpegDecoderSetProperty(d, JpegDecPropScale, &sc, 4);
  if (st) {
    JpegDecoderDestroy(d);
    return st;
  }
  PlaneSizes(d, scale, out);
  int32_t wh[2], mcu[2];
  JpegDecoderGetProperty(d, JpegDecPropImageSize, wh, 8);
  JpegDecoderGetProperty(d, JpegDecPropMcuSize, mcu, 8);
  int mcuRows = (wh[1] + mcu[1] - 1) / mcu[1];
  // Work planes with room for whole MCU rows, filled with a marker value.
  std::vector<uint8_t> work[3];
  int32_t strides[3] = {};
  for (int c = 0; c < out.n; ++c) {
    strides[c] = out.w[c] + 16;
    work[c].assign(size_t(strides[c]) * (size_t(mcuRows + 1) * 16 + 16), 0xA5);
  }
  // Rows of the planes per MCU row at this scale.
  int32_t ratio[2];
  JpegDecoderGetProperty(d, JpegDecPropSampling, ratio, 8);
  int vmax = mcu[1] / 8;
  int perMcu[3];
  for (int c = 0; c < 3; ++c) {
    int vc = c == 0 || out.n == 1 ? vmax : vmax / ratio[1];
    perMcu[c] = (8 * vc) / scale;
  }
  int band = bandRows > 0 ? bandRows : wh[1];
  int done = 0, mcuDone = 0;
  JpegStatus worst = JpegOk;
  while (done < wh[1]) {
    uint8_t* planes[3] = {};
    for (int c = 0; c < out.n; ++c) planes[c] = work[c].data() + size_t(mcuDone) * perMcu[c] * strides[c];
    int32_t count = band;
    st = JpegDecoderReadRows(d, planes, strides, nullptr, &count);
    if (st && st != JpegBadData) {
      worst = st;
      break;
    }
    if (st) worst = st;
    if (count <= 0) break;
    done += count;
    mcuDone += (count + mcu[1] - 1) / mcu[1];
  }
  for (int c = 0; c < out.n; ++c) {
    out.p[c].resize(size_t(out.w[c]) * out.h[c]);
    for (int y = 0; y < out.h[c]; ++y)
      for (int x = 0; x < out.w[c]; ++x)
        out.p[c][size_t(y) * out.w[c] + x] = work[c][size_t(y) * strides[c] + x];
    // Nothing right of the plane was written.
    for (int y = 0; y < out.h[c]; ++y)
      for (int x = out.w[c]; x < strides[c]; ++x)
        if (work[c][size_t(y) * strides[c] + x] != 0xA5) worst = -1;
  }
  JpegDecoderDestroy(d);
  return worst;
}

}  // namespace jpegtest
