/*
 * Converts packed RGB to the engine's YUV layouts and back, and moves photos between memory and
 * files. kLayouts holds the chroma subsampling and AccessOf the plane, offset and stride of each
 * component, so RgbToYuv and YuvToRgb each need one set of loops for all formats. RgbToYuv gets
 * its planes from WrapRaw, which cuts one buffer up by PlaneShapes. ReadPhoto picks a decoder from
 * the file's first bytes, while WritePhoto encodes in memory and passes the result to SaveFile.
 * Conversions and file functions report failure as false.
 */
#include "tools/yuvconv/YuvConvert.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codec/CodecTypes.h"
#include "codec/facade/SaveSupport.h"
#include "platform/Text.h"

namespace yuvconv {

namespace {

// Fixed-point rounding can step just past the range, and a bare cast would wrap 256 to 0.
uint8_t Clamp8(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The luma weights sum to 32769, yet white still gives (255 * 32769 + 16384) >> 15 = 255, so y
// needs no clamp. Chroma does: pure red works out to v = 256 and is held at 255.
void ToYuv(const uint8_t* p, int32_t* y, int32_t* u, int32_t* v) {
  const int32_t r = p[0], g = p[1], b = p[2];
  const int32_t s = 19235 * g + 9798 * r + 3736 * b;
  *y = (s + 16384) >> 15;
  // Luma scaled by 128, to match 128 * b and 128 * r. Dropping these 8 bits keeps the products
  // below within int32_t; the later >> 7 brings them back to 15 fraction bits.
  const int32_t l = s >> 8;
  *u = Clamp8((((128 * b - l) * 18492 >> 7) + (128 << 15) + 16384) >> 15);
  *v = Clamp8((((128 * r - l) * 23372 >> 7) + (128 << 15) + 16384) >> 15);
}

// With u = v = 128 the chroma terms vanish and all three channels equal y. Other triples can leave
// the RGB range: y = 255 with v = 255 puts red near 433 before the clamp.
void ToRgb(int32_t y, int32_t u, int32_t v, uint8_t* p) {
  const int32_t yy = y << 15;
  p[0] = Clamp8((yy + 45941 * (v - 128) + 16384) >> 15);
  p[1] = Clamp8((yy - 11277 * (u - 128) - 23401 * (v - 128) + 16384) >> 15);
  p[2] = Clamp8((yy + 58065 * (u - 128) + 16384) >> 15);
}

// Horizontal and vertical chroma subsampling of a format.
struct Layout {
  uint32_t format;
  const char* name;
  int32_t subX, subY;
};
// The order here is the order AllFormats returns. A new format also needs a case in PlaneShapes
// and, unless it has three separate planes, one in AccessOf.
const Layout kLayouts[] = {
    {KVX_FMT_YUYV, "yuyv", 2, 1}, {KVX_FMT_YVYU_SWAP, "y1vy0u", 2, 1}, {KVX_FMT_I420, "i420", 2, 2},
    {KVX_FMT_I422, "i422", 2, 1}, {KVX_FMT_I444, "i444", 1, 1},        {KVX_FMT_NV12, "nv12", 2, 2},
    {KVX_FMT_NV21, "nv21", 2, 2}, {KVX_FMT_NV16, "nv16", 2, 1},
};

// Returns null for an unknown code. SizeFits turns that into false, so code that has passed
// SizeFits may use the result unchecked.
const Layout* Find(uint32_t format) {
  for (const Layout& l : kLayouts)
    if (l.format == format) return &l;
  return nullptr;
}

// Where the Y of pixel x and the U, V of chroma sample cx live in a row of each plane.
struct Access {
  int32_t yPlane, yOffset, yStride;
  int32_t uPlane, uOffset, uStride;
  int32_t vPlane, vOffset, vStride;
};

// For YUYV, pixel 3 has its Y at byte 0 + 3 * 2 = 6, and its chroma sample 1 has U at 1 + 4 = 5
// and V at 3 + 4 = 7.
Access AccessOf(uint32_t format) {
  switch (format) {
    case KVX_FMT_YUYV:
      return {0, 0, 2, 0, 1, 4, 0, 3, 4};
    case KVX_FMT_YVYU_SWAP:
      return {0, 0, 2, 0, 3, 4, 0, 1, 4};  // Y1 V Y0 U: fixed up below
    case KVX_FMT_NV12:
    case KVX_FMT_NV16:
      return {0, 0, 1, 1, 0, 2, 1, 1, 2};
    case KVX_FMT_NV21:
      return {0, 0, 1, 1, 1, 2, 1, 0, 2};
    default:
      // I420, I422 and I444 land here. An unknown code would too, which is why both conversions
      // call SizeFits first.
      return {0, 0, 1, 1, 0, 1, 2, 0, 1};
  }
}

// Byte offset of the Y of pixel x in its row.
int32_t YOffset(uint32_t format, const Access& a, int32_t x) {
  // Pixels 0, 1, 2, 3 map to bytes 2, 0, 6, 4, an order that no single offset and stride can
  // express.
  if (format == KVX_FMT_YVYU_SWAP) return (x / 2) * 4 + ((x & 1) ? 0 : 2);  // each pair is Y1 V Y0 U
  return a.yOffset + x * a.yStride;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<uint32_t>& AllFormats() {
  static const std::vector<uint32_t> all = [] {
    std::vector<uint32_t> v;
    for (const Layout& l : kLayouts) v.push_back(l.format);
    return v;
  }();
  return all;
}

std::string FormatName(uint32_t format) {
  const Layout* l = Find(format);
  return l ? l->name : "";
}

uint32_t ParseFormat(const std::string& text) {
  for (const Layout& l : kLayouts)
    if (text == l.name) return l.format;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  // The whole text must be consumed and the code must be in the table, so a well-formed but
  // unlisted number yields 0. The empty check is needed because strtoul leaves end on the
  // terminator there as well.
  if (!text.empty() && end && *end == '\0' && Find(static_cast<uint32_t>(v))) return static_cast<uint32_t>(v);
  return 0;
}

bool SizeFits(uint32_t format, int32_t width, int32_t height) {
  const Layout* l = Find(format);
  // The cap on each side also keeps row sizes such as 2 * w within int32_t.
  return l && width > 0 && height > 0 && width % l->subX == 0 && height % l->subY == 0 && width <= 65536 &&
         height <= 65536;
}

// Does not check the size itself: the halves are exact only for sizes that SizeFits accepts. NV12
// at 4x4 gives {4, 4} and {4, 2}, 24 bytes; its chroma rows are w bytes long because they hold w /
// 2 pairs.
std::vector<PlaneShape> PlaneShapes(uint32_t format, int32_t w, int32_t h) {
  switch (format) {
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP:
      return {{2 * w, h}};
    case KVX_FMT_I420:
      return {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
    case KVX_FMT_I422:
      return {{w, h}, {w / 2, h}, {w / 2, h}};
    case KVX_FMT_I444:
      return {{w, h}, {w, h}, {w, h}};
    case KVX_FMT_NV12:
    case KVX_FMT_NV21:
      return {{w, h}, {w, h / 2}};
    case KVX_FMT_NV16:
      return {{w, h}, {w, h}};
    default:
      return {};
  }
}

// The byte count must match exactly, neither short nor long, and out is left alone on failure. On
// success the plane pointers refer to out->bytes, so they hold only while that buffer is neither
// resized nor freed.
bool WrapRaw(uint32_t format, int32_t width, int32_t height, std::vector<uint8_t> bytes, YuvImage* out) {
  if (!SizeFits(format, width, height)) return false;
  const std::vector<PlaneShape> shapes = PlaneShapes(format, width, height);
  size_t total = 0;
  for (const PlaneShape& s : shapes) total += static_cast<size_t>(s.rowBytes) * static_cast<size_t>(s.rows);
  if (bytes.size() != total) return false;
  out->bytes = std::move(bytes);
  out->image = KVX_Image{};
  out->image.format = format;
  out->image.width = width;
  out->image.height = height;
  size_t offset = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    out->image.plane[i] = out->bytes.data() + offset;
    out->image.pitch[i] = shapes[i].rowBytes;
    offset += static_cast<size_t>(shapes[i].rowBytes) * static_cast<size_t>(shapes[i].rows);
  }
  return true;
}

bool RgbToYuv(const RgbImage& src, uint32_t format, YuvImage* out) {
  const int32_t w = src.width, h = src.height;
  // Checking the buffer length here keeps the pixel indices in both passes below inside src.rgb.
  if (!SizeFits(format, w, h) || src.rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
    return false;
  size_t total = 0;
  for (const PlaneShape& s : PlaneShapes(format, w, h))
    total += static_cast<size_t>(s.rowBytes) * static_cast<size_t>(s.rows);
  if (!WrapRaw(format, w, h, std::vector<uint8_t>(total), out)) return false;
  const Layout* l = Find(format);
  const Access a = AccessOf(format);
  KVX_Image& im = out->image;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t yy, u, v;
      ToYuv(&src.rgb[(static_cast<size_t>(y) * w + x) * 3], &yy, &u, &v);
      // The pitch is widened before the multiply, since pitch times row can pass the int32_t range
      // at the largest sizes.
      im.plane[a.yPlane][static_cast<int64_t>(im.pitch[a.yPlane]) * y + YOffset(format, a, x)] =
          static_cast<uint8_t>(yy);
    }
  // Chroma: the rounded mean over each subsampled block.
  for (int32_t cy = 0; cy < h / l->subY; ++cy)
    for (int32_t cx = 0; cx < w / l->subX; ++cx) {
      int32_t su = 0, sv = 0;
      for (int32_t j = 0; j < l->subY; ++j)
        for (int32_t i = 0; i < l->subX; ++i) {
          int32_t yy, u, v;
          const size_t px = static_cast<size_t>(cy * l->subY + j) * w + cx * l->subX + i;
          ToYuv(&src.rgb[px * 3], &yy, &u, &v);
          su += u;
          sv += v;
        }
      // Adding n / 2 rounds the mean: chroma 85, 85, 128, 128 sums to 426 and (426 + 2) / 4 gives
      // 107. With n = 1 the sample passes through unchanged.
      const int32_t n = l->subX * l->subY;
      im.plane[a.uPlane][static_cast<int64_t>(im.pitch[a.uPlane]) * cy + a.uOffset + cx * a.uStride] =
          static_cast<uint8_t>((su + n / 2) / n);
      im.plane[a.vPlane][static_cast<int64_t>(im.pitch[a.vPlane]) * cy + a.vOffset + cx * a.vStride] =
          static_cast<uint8_t>((sv + n / 2) / n);
    }
  return true;
}

bool YuvToRgb(const KVX_Image& im, RgbImage* out) {
  const Layout* l = Find(im.format);
  if (!l || !SizeFits(im.format, im.width, im.height)) return false;
  const size_t planes = PlaneShapes(im.format, im.width, im.height).size();
  for (size_t i = 0; i < planes; ++i)
    if (!im.plane[i] || im.pitch[i] < PlaneShapes(im.format, im.width, im.height)[i].rowBytes) return false;
  const Access a = AccessOf(im.format);
  out->width = im.width;
  out->height = im.height;
  out->rgb.assign(static_cast<size_t>(im.width) * static_cast<size_t>(im.height) * 3, 0);
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x) {
      // All pixels of a block reuse its one chroma sample, with no interpolation between blocks.
      const int32_t cy = y / l->subY, cx = x / l->subX;
      const int32_t yy =
          im.plane[a.yPlane][static_cast<int64_t>(im.pitch[a.yPlane]) * y + YOffset(im.format, a, x)];
      const int32_t u =
          im.plane[a.uPlane][static_cast<int64_t>(im.pitch[a.uPlane]) * cy + a.uOffset + cx * a.uStride];
      const int32_t v =
          im.plane[a.vPlane][static_cast<int64_t>(im.pitch[a.vPlane]) * cy + a.vOffset + cx * a.vStride];
      ToRgb(yy, u, v, &out->rgb[(static_cast<size_t>(y) * im.width + x) * 3]);
    }
  return true;
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Only the tail of s is lowered, so suffix must be given in lower case.
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  std::string tail = s.substr(s.size() - n);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == suffix;
}

std::string TooLarge(const std::string& path, uint32_t w, uint32_t h) {
  return path + ": " + std::to_string(w) + "x" + std::to_string(h) + " is too large for the pixel limit (" +
         std::to_string(CodecGetPixelLimit()) + " pixels)";
}

}  // namespace

// On failure out may already carry the new size and a partly filled buffer, so use it only after
// true.
bool ReadPhoto(const std::string& path, RgbImage* out, std::string* error) {
  std::error_code ec;
  // On Linux a stream can open a folder and then fail to read, so folders are caught first. The
  // error_code overload does not throw, and a missing path falls through to the open error.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + " is a folder";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
      *error = std::string("PNG: ") + img.message;
      return false;
    }
    // Only the header has been read so far, so an oversized image is refused before its pixel
    // buffer is allocated.
    if (CodecExceedsPixelLimit(img.width, img.height)) {
      *error = TooLarge(path, img.width, img.height);
      png_image_free(&img);
      return false;
    }
    // Makes libpng deliver three 8-bit channels for grey, palette and 16-bit files too. It must be
    // set before PNG_IMAGE_SIZE, which depends on it.
    img.format = PNG_FORMAT_RGB;
    out->width = static_cast<int32_t>(img.width);
    out->height = static_cast<int32_t>(img.height);
    out->rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr)) {
      *error = std::string("PNG: ") + img.message;
      png_image_free(&img);
      return false;
    }
    return true;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    bool ok =
        tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &space) == 0 && w > 0 && h > 0;
    if (ok && CodecExceedsPixelLimit(w, h)) {
      *error = TooLarge(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
      tjDestroy(tj);
      return false;
    }
    if (ok) {
      out->width = w;
      out->height = h;
      out->rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
      ok = tjDecompress2(tj, bytes.data(), bytes.size(), out->rgb.data(), w, 0, h, TJPF_RGB, 0) == 0;
    }
    // The message belongs to the handle, so it is read before tjDestroy.
    if (!ok) *error = std::string("JPEG: ") + tjGetErrorStr2(tj);
    tjDestroy(tj);
    return ok;
  }
  *error = path + " is neither PNG nor JPEG";
  return false;
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  MyApp::SafeFileWrite file(plat::Utf8ToWide(path).c_str());
  if (!file.Write(bytes.data(), bytes.size())) {
    *error = "cannot write " + path + ": " + file.ErrorText();
    return false;
  }
  if (!file.Commit()) {
    *error = "cannot put " + path + " in place: " + file.ErrorText();
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  return MyApp::SafeFileWrite::SameFile(plat::Utf8ToWide(a).c_str(), plat::Utf8ToWide(b).c_str());
}

// Encoding finishes before the target is opened, so an encoder error never reaches the disk.
// image.rgb must hold width * height * 3 bytes.
bool WritePhoto(const std::string& path, const RgbImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (EndsWith(path, ".png")) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The null buffer makes this call only report the size needed; the second call fills the
    // buffer and sets the size actually used.
    bool ok = png_image_write_to_memory(&img, nullptr, &size, 0, image.rgb.data(), 0, nullptr) != 0;
    if (ok) {
      bytes.resize(size);
      ok = png_image_write_to_memory(&img, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr) != 0;
      bytes.resize(size);
    }
    if (!ok) {
      *error = std::string("PNG: ") + img.message;
      return false;
    }
    return SaveFile(path, bytes, error);
  }
  if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer and zero size lets TurboJPEG allocate the output, which is
    // copied out and released with tjFree. TJSAMP_444 keeps chroma at full resolution.
    const bool ok = tjCompress2(tj, image.rgb.data(), image.width, 0, image.height, TJPF_RGB, &jpeg, &size,
                                TJSAMP_444, 95, 0) == 0;
    if (ok) {
      bytes.assign(jpeg, jpeg + size);
    } else {
      *error = std::string("JPEG: ") + tjGetErrorStr2(tj);
    }
    tjFree(jpeg);
    tjDestroy(tj);
    return ok && SaveFile(path, bytes, error);
  }
  *error = "unknown photo extension: " + path;
  return false;
}

}  // namespace yuvconv
