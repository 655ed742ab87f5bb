/*
 * Extracts a monitor's size and native timing from EDID bytes, and scales bottom-up bitmaps with
 * bilinear filtering. MonitorEdidInfo chooses an output and passes its bytes to ParseEdid, which
 * raises flags as groups of fields become valid. ResampleDib walks the destination and has
 * SampleDibBilinear compute each colour; both find their pixels through PixelAt.
 */
#include "ui/render/MonitorInfo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace PubQuillon {

int32_t ParseEdid(const uint8_t* b, size_t length, MonitorInfo* info) {
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // The caller must leave `size` at 40 or more. A refused block leaves the record untouched.
  if (!b || !info || length < 128 || info->size < 40 || !std::equal(kHeader, kHeader + 8, b)) return 0;
  // EDID uses 0 for an undefined size, as with projectors; such a block is refused whole, its
  // timing included.
  if (b[21] == 0 || b[21] > 150 || b[22] == 0 || b[22] > 150) return 0;
  info->widthMm = b[21] * 10;
  info->heightMm = b[22] * 10;
  info->flags |= kMonitorSizeValid;
  // The four descriptors are 18 bytes each. One that starts with two zero bytes has no pixel clock
  // and is not a timing, so the search goes on. The first real timing ends it, even if its numbers
  // are unusable.
  for (size_t offset : {54u, 72u, 90u, 108u}) {
    const uint8_t* d = b + offset;
    if ((d[0] | d[1]) == 0) continue;
    // The upper nibble holds bits 8 to 11: d[2] = 0x80 with d[4] = 0x70 gives 0x780, a width of
    // 1920.
    const int32_t nw = d[2] | ((d[4] & 0xF0) << 4), nh = d[5] | ((d[7] & 0xF0) << 4);
    // Both sizes share d[14], height in the low nibble: 0x21 with d[12] = 0x09 and d[13] = 0x25
    // gives 521 by 293 mm.
    const int32_t iw = d[12] | ((d[14] & 0xF0) << 4), ih = d[13] | ((d[14] & 0x0F) << 8);
    if (nw > 0 && nh > 0 && iw > 0 && ih > 0) {
      info->nativeWidth = nw;
      info->nativeHeight = nh;
      info->imageWidthMm = iw;
      info->imageHeightMm = ih;
      info->flags |= kMonitorTimingValid;
    }
    break;
  }
  return 1;
}

int32_t MonitorEdidInfo(int32_t screenWidth, int32_t screenHeight, MonitorInfo* info,
                        const std::string& drmRoot) {
  if (!info) return 0;
  // Only the flags are cleared, so fields they do not name may hold old values. The rectangle
  // stays valid even when the result is 0 for want of an EDID.
  info->flags = 0;
  if (screenWidth <= 0 || screenHeight <= 0) return 0;
  info->monitorWidth = screenWidth;
  info->monitorHeight = screenHeight;
  info->flags |= kMonitorRectValid;
  std::error_code ec;
  std::vector<std::filesystem::path> outputs;
  for (const auto& entry : std::filesystem::directory_iterator(drmRoot, ec)) outputs.push_back(entry.path());
  // Directory order is unspecified; sorting makes the same output win each time.
  std::sort(outputs.begin(), outputs.end());
  for (const auto& output : outputs) {
    std::ifstream status(output / "status");
    std::string state;
    if (!(status >> state) || state != "connected") continue;
    std::ifstream edid(output / "edid", std::ios::binary);
    std::vector<uint8_t> bytes;
    char c;
    while (bytes.size() < 2048 && edid.get(c)) bytes.push_back(static_cast<uint8_t>(c));
    if (bytes.empty()) continue;
    return ParseEdid(bytes.data(), bytes.size(), info);  // the first block found decides
  }
  return 0;
}

namespace {

const uint8_t* PixelAt(const DibRecord& d, int32_t x, int32_t yFromTop) {
  // In a bitmap 10 rows high, the top row is stored row 9.
  const int64_t row = d.height - 1 - yFromTop;  // rows are bottom-up
  return d.bits + row * d.Stride() + static_cast<int64_t>(x) * (d.bitCount / 8);
}

}  // namespace

void SampleDibBilinear(const DibRecord& s, double x, double y, DibColour* out) {
  if (!out || (s.bitCount != 24 && s.bitCount != 32) || !s.bits || s.width <= 0 || s.height <= 0) return;
  int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
  double fx = x - static_cast<double>(ix), fy = y - static_cast<double>(iy);
  // The cast truncates toward zero, so negative positions need a step down: x = -0.25 becomes
  // column -1 with fraction 0.75.
  if (fx < 0) {
    --ix;
    fx += 1;
  }
  if (fy < 0) {
    --iy;
    fy += 1;
  }
  float p[4][4];  // p00, p10, p01, p11; channels blue, green, red, alpha
  const int64_t xs[2] = {ix, ix + 1}, ys[2] = {iy, iy + 1};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      float* c = p[j * 2 + i];
      // Neighbours left of or above the bitmap count as white with alpha 0, while those past the
      // right or bottom edge repeat the edge pixel.
      if (xs[i] < 0 || ys[j] < 0) {
        c[0] = c[1] = c[2] = 255;
        c[3] = 0;
        continue;
      }
      const int32_t cx = static_cast<int32_t>(std::min<int64_t>(xs[i], s.width - 1));
      const int32_t cy = static_cast<int32_t>(std::min<int64_t>(ys[j], s.height - 1));
      const uint8_t* px = PixelAt(s, cx, cy);
      for (int k = 0; k < 3; ++k) c[k] = px[k];
      c[3] = s.bitCount == 32 ? px[3] : 0;
    }
  const float gx = static_cast<float>(fx), gy = static_cast<float>(fy);
  uint8_t v[4];
  for (int k = 0; k < 4; ++k) {
    const float top = p[0][k] * (1 - gx) + p[1][k] * gx, bottom = p[2][k] * (1 - gx) + p[3][k] * gx;
    // Adding 0.5 rounds to nearest; the weights sum to 1, so the value stays within 0 to 255.
    v[k] = static_cast<uint8_t>(static_cast<int32_t>(top * (1 - gy) + bottom * gy + 0.5f));
  }
  out->blue = v[0];
  out->green = v[1];
  out->red = v[2];
  if (s.bitCount == 32) out->alpha = v[3];
}

void ResampleDib(DibRecord* d, const DibRecord& s, double scale) {
  // Written as a negation so that a NaN scale is refused as well.
  if (!d || !d->bits || (d->bitCount != 24 && d->bitCount != 32) || !(scale > 0)) return;
  DibColour c;  // cleared once: a source of another depth gives transparent black
  const int32_t bytes = d->bitCount / 8;
  for (int32_t i = 0; i < d->height; ++i)
    for (int32_t j = 0; j < d->width; ++j) {
      // At scale 2, destination column 3 samples source position 1.5, halfway between columns 1
      // and 2.
      SampleDibBilinear(s, j / scale, i / scale, &c);
      uint8_t* px = const_cast<uint8_t*>(PixelAt(*d, j, i));
      px[0] = c.blue;
      px[1] = c.green;
      px[2] = c.red;
      if (bytes == 4) px[3] = c.alpha;
    }
}

}  // namespace PubQuillon
