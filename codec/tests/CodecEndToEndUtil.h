#pragma once
// Helpers of the end-to-end tests: a manager with every built-in component, decoding and encoding
// whole files through the public calls, pictures as tightly packed B, G, R bytes, and the
// independent decoders (libjpeg-turbo, libpng, libtiff, ImageMagick for BMP) the results are held
// against.
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/tests/TestFiles.h"

namespace e2e {

using codectest::Bytes;

// ImageMagick itself (not whatever else answers to its name on the path).
inline const std::string kImageMagick = "/usr/bin/convert";

// Every built-in decoder and encoder, as the image-file facade registers them.
struct Codecs {
  CodecManager* m = nullptr;
  Codecs() {
    CodecManagerCreate(nullptr, &m);
    CodecRegisterBuiltinComponents(m, 3);
  }
  ~Codecs() { CodecManagerDestroy(m); }
  Codecs(const Codecs&) = delete;
  Codecs& operator=(const Codecs&) = delete;
};

// The image information the public call gives for a whole file in memory (format 0 when it fails).
inline CodecImageInfo InfoOf(const Codecs& codecs, const Bytes& file) {
  CodecImageInfo info{};
  CodecStream* s = CodecStreamOpenMemory(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
  if (CodecGetImageInfo(codecs.m, s, &info) != CodecOk) info = CodecImageInfo{};
  CodecStreamClose(s);
  return info;
}

// A picture as B, G, R bytes (or one grey byte, or B, G, R, A), rows packed without padding.
struct Picture {
  int w = 0, h = 0, channels = 3;
  std::vector<uint8_t> px;
  uint8_t* At(int x, int y) { return &px[(size_t(y) * w + x) * channels]; }
  const uint8_t* At(int x, int y) const { return &px[(size_t(y) * w + x) * channels]; }
};

// A caller-owned image whose block is exactly its size, so that a write past it is caught.
struct OwnedImage {
  std::vector<uint8_t> bytes;
  CodecImage image{};
  OwnedImage(CodecPixelFormat format, int32_t w, int32_t h, int32_t bytesPerPixel) {
    const int32_t pitch = ((w * bytesPerPixel + 3) / 4) * 4;
    bytes.assign(size_t(pitch) * h, 0xA5);
    image = CodecImage{format, w, h, {pitch, 0, 0}, {bytes.data(), nullptr, nullptr}};
  }
  Picture Packed(int channels) const {
    Picture p{image.width, image.height, channels, {}};
    p.px.resize(size_t(p.w) * p.h * channels);
    for (int y = 0; y < p.h; ++y)
      std::copy_n(bytes.data() + size_t(y) * image.pitch[0], size_t(p.w) * channels, p.At(0, y));
    return p;
  }
};

// Decodes a file through CodecDecodeImage into a caller image of the given size and format.
inline CodecStatus DecodeInto(Codecs& c, Bytes file, OwnedImage& out) {
  CodecStream* s = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
  const CodecStatus st = CodecDecodeImage(c.m, s, 0, &out.image);
  CodecStreamClose(s);
  return st;
}

// Decodes a file at size w x h (0: the file's) as B, G, R.
inline Picture DecodeBgr(Codecs& c, const Bytes& file, int w, int h, CodecStatus* status) {
  if (w <= 0 || h <= 0) {
    CodecImageInfo info{};
    CodecStream* s = CodecStreamOpenMemory(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
    CodecGetImageInfo(c.m, s, &info);
    CodecStreamClose(s);
    w = info.width, h = info.height;
  }
  OwnedImage out(CodecPixelBgr24, w, h, 3);
  *status = DecodeInto(c, file, out);
  return out.Packed(3);
}

// Encodes a picture (B, G, R, grey or B, G, R, A by its channels) into a file format.
inline CodecStatus Encode(Codecs& c, const Picture& p, CodecPixelFormat imageFormat,
                          CodecImageFormat fileFormat, int32_t quality, CodecPixelFormat outputFormat,
                          Bytes* file) {
  const int32_t pitch = ((p.w * p.channels + 3) / 4) * 4;
  std::vector<uint8_t> rows(size_t(pitch) * p.h);
  for (int y = 0; y < p.h; ++y)
    std::copy_n(p.At(0, y), size_t(p.w) * p.channels, rows.data() + size_t(y) * pitch);
  const CodecImage image{imageFormat, p.w, p.h, {pitch, 0, 0}, {rows.data(), nullptr, nullptr}};
  CodecStream* s = CodecStreamOpenMemory(nullptr, 0);
  const CodecStatus st = CodecEncodeImage(c.m, s, fileFormat, &image, quality, outputFormat);
  const int32_t size = CodecStreamGetSize(s);
  file->assign(size_t(std::max(0, size)), 0);
  CodecStreamSeek(s, CodecSeekStart, 0);
  if (size > 0) CodecStreamRead(s, file->data(), size);
  CodecStreamClose(s);
  return st;
}

// ---------------------------------------------------------------------------------------------
// Synthetic pictures.

// A photo-like B, G, R picture: gradients, hard edges, a disc and mild noise.
inline Picture Photo(int w, int h, uint32_t seed = 1) {
  Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  uint32_t s = seed * 2654435761u + 12345u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      const int n = int((s >> 16) & 15) - 8;
      int r = (x * 255) / std::max(1, w - 1), g = (y * 255) / std::max(1, h - 1);
      int b = ((x / 7 + y / 5) & 1) ? 200 : 60;
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * h) / 10) r = 255 - r, b = 128;
      const auto c = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
      uint8_t* q = p.At(x, y);
      q[0] = c(b + n), q[1] = c(g + n), q[2] = c(r + n);
    }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Comparison.

struct Diff {
  int max = 0;
  double mean = 0;
};

// Differences over the channels both pictures have in common; a size mismatch gives max 999.
inline Diff Compare(const Picture& a, const Picture& b, int channels = 3) {
  Diff d;
  if (a.w != b.w || a.h != b.h || a.channels < channels || b.channels < channels) return Diff{999, 999};
  double sum = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      for (int k = 0; k < channels; ++k) {
        const int v = std::abs(int(a.At(x, y)[k]) - int(b.At(x, y)[k]));
        d.max = std::max(d.max, v);
        sum += v;
      }
  d.mean = a.w * a.h > 0 ? sum / (double(a.w) * a.h * channels) : 0;
  return d;
}

inline Picture Crop(const Picture& p, int left, int top, int right, int bottom) {
  Picture c{right - left, bottom - top, p.channels, {}};
  c.px.resize(size_t(c.w) * c.h * p.channels);
  for (int y = top; y < bottom; ++y) std::copy_n(p.At(left, y), size_t(c.w) * p.channels, c.At(0, y - top));
  return c;
}

// A plain reference resize: each target pixel averages the source area it covers.
inline Picture AreaResize(const Picture& p, int w, int h) {
  Picture r{w, h, p.channels, std::vector<uint8_t>(size_t(w) * h * p.channels)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double x0 = double(x) * p.w / w, x1 = double(x + 1) * p.w / w;
      const double y0 = double(y) * p.h / h, y1 = double(y + 1) * p.h / h;
      for (int k = 0; k < p.channels; ++k) {
        double sum = 0, area = 0;
        for (int sy = int(y0); sy < std::min(p.h, int(std::ceil(y1))); ++sy)
          for (int sx = int(x0); sx < std::min(p.w, int(std::ceil(x1))); ++sx) {
            const double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
            const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
            sum += wx * wy * p.At(sx, sy)[k];
            area += wx * wy;
          }
        r.At(x, y)[k] = uint8_t(std::lround(sum / area));
      }
    }
  return r;
}

// Decodes a lossless file at each size and holds the result against an area resize of the
// picture the file holds.
inline void ExpectSizesNearAreaResize(Codecs& codecs, const Bytes& file, const Picture& photo,
                                      std::initializer_list<std::pair<int, int>> sizes) {
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, file, w, h, &st);
    ASSERT_EQ(st, CodecOk);
    const Diff d = Compare(got, AreaResize(photo, w, h));
    EXPECT_LE(d.max, 24);
    EXPECT_LT(d.mean, 10.0);
  }
}

// ---------------------------------------------------------------------------------------------
// Independent decoders.

// libjpeg-turbo at 1/scale (1, 2, 4, 8), B, G, R.
inline Picture TurboDecode(const Bytes& file, int scale, int flags = 0) {
  Picture p;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &sub, &cs) == 0) {
    p.w = (w + scale - 1) / scale, p.h = (h + scale - 1) / scale;
    p.px.resize(size_t(p.w) * p.h * 3);
    if (tjDecompress2(tj, file.data(), file.size(), p.px.data(), p.w, p.w * 3, p.h, TJPF_BGR, flags) != 0)
      p = {};
  }
  tjDestroy(tj);
  return p;
}

// libpng through its own transformations to 8-bit B, G, R (or B, G, R, A with alpha).
inline Picture PngDecode(const Bytes& file, bool alpha) {
  Picture p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return p;
  img.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  p.w = int(img.width), p.h = int(img.height), p.channels = alpha ? 4 : 3;
  p.px.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.px.data(), 0, nullptr)) p = {};
  png_image_free(&img);
  return p;
}

// libpng with its classic transformations: palette and low-depth grey expanded, 16-bit samples cut
// to their high byte (or rounded with `round16`), grey made B, G, R; with `alpha` the rows carry
// an alpha byte (tRNS expanded, opaque where the file has none), else alpha is dropped.
inline Picture PngClassic(const Bytes& file, bool alpha, bool round16 = false) {
  Picture p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Reader {
    const Bytes* file;
    size_t at;
  } reader{&file, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(ps));
    if (r->at + n > r->file->size()) png_error(ps, "short");
    std::copy_n(r->file->data() + r->at, n, out);
    r->at += n;
  });
  png_read_info(png, info);
  png_set_expand(png);
  if (round16)
    png_set_scale_16(png);
  else
    png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (alpha)
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  else
    png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  p.w = int(png_get_image_width(png, info));
  p.h = int(png_get_image_height(png, info));
  p.channels = alpha ? 4 : 3;
  p.px.resize(size_t(p.w) * p.h * p.channels);
  for (int y = 0; y < p.h; ++y) rows.push_back(p.At(0, y));
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return p;
}

// A PNG of the picture written by libpng (B, G, R or B, G, R, A by its channels, grey for one).
inline Bytes PngWrite(const Picture& p) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = uint32_t(p.w);
  img.height = uint32_t(p.h);
  img.format = p.channels == 1 ? PNG_FORMAT_GRAY : p.channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, p.px.data(), 0, nullptr)) return {};
  Bytes out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, p.px.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// Smooth gradients and a soft disc: resampling references agree closely on it.
inline Picture SmoothPhoto(int w, int h) {
  Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
      const double disc = std::exp(-(dx * dx + dy * dy) * 12.0);
      uint8_t* q = p.At(x, y);
      q[0] = uint8_t(40 + 160 * disc);
      q[1] = uint8_t((y * 255) / std::max(1, h - 1));
      q[2] = uint8_t((x * 255) / std::max(1, w - 1));
    }
  return p;
}

// libtiff's RGBA reader, top row first, as B, G, R, A.
inline Picture TiffDecode(const std::string& path) {
  Picture p;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return p;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t(w) * h);
  if (TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    p = Picture{int(w), int(h), 4, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < raster.size(); ++i) {
      p.px[i * 4 + 0] = uint8_t(TIFFGetB(raster[i]));
      p.px[i * 4 + 1] = uint8_t(TIFFGetG(raster[i]));
      p.px[i * 4 + 2] = uint8_t(TIFFGetR(raster[i]));
      p.px[i * 4 + 3] = uint8_t(TIFFGetA(raster[i]));
    }
  }
  TIFFClose(t);
  return p;
}

// Reads a binary PPM (P6, maxval 255) as B, G, R; ImageMagick writes them for BMP references.
inline Picture ReadPpm(const std::string& path) {
  Picture p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF) {
    p = Picture{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    if (std::fread(p.px.data(), 1, p.px.size(), f) != p.px.size()) p = {};
    for (size_t i = 0; i + 2 < p.px.size(); i += 3) std::swap(p.px[i], p.px[i + 2]);
  }
  std::fclose(f);
  return p;
}

inline void WritePpm(const std::string& path, const Picture& p) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", p.w, p.h);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* q = p.At(x, y);
      const uint8_t rgb[3] = {q[2], q[1], q[0]};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
}

// The largest difference between grey rows and the BT.601 luma of a B, G, R picture.
inline int LumaError(const Picture& grey, const Picture& colour) {
  if (grey.w != colour.w || grey.h != colour.h) return 999;
  int worst = 0;
  for (int y = 0; y < colour.h; ++y)
    for (int x = 0; x < colour.w; ++x) {
      const uint8_t* c = colour.At(x, y);
      const int luma = int(std::lround(0.299 * c[2] + 0.587 * c[1] + 0.114 * c[0]));
      worst = std::max(worst, std::abs(grey.At(x, y)[0] - luma));
    }
  return worst;
}

inline Picture ToChannels(const Picture& p, int channels) {
  Picture r{p.w, p.h, channels, std::vector<uint8_t>(size_t(p.w) * p.h * channels)};
  for (int i = 0; i < p.w * p.h; ++i)
    for (int k = 0; k < channels; ++k)
      r.px[size_t(i) * channels + k] = p.px[size_t(i) * p.channels + std::min(k, p.channels - 1)];
  return r;
}

}  // namespace e2e
