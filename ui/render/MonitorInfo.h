#pragma once
// Two small services of the rendering side: bilinear resampling of 24- and 32-bit bottom-up bitmaps
// (drag images), and the monitor's physical size from its EDID block (the display scale factors).
// On Linux the EDID of every connected output is /sys/class/drm/<card>-<connector>/edid.

#include <cstddef>
#include <cstdint>
#include <string>

namespace PubQuillon {

// The 40-byte monitor record; `flags` says which fields are valid.
struct MonitorInfo {
  int32_t size = 40;
  uint32_t flags = 0;
  int32_t widthMm = 0, heightMm = 0;            // 0x01, 0x02: maximum image size, cm x 10
  int32_t nativeWidth = 0, nativeHeight = 0;    // 0x04, 0x08: first detailed timing
  int32_t imageWidthMm = 0, imageHeightMm = 0;  // 0x10, 0x20: first detailed timing
  int32_t monitorWidth = 0, monitorHeight = 0;  // 0x40, 0x80: the monitor rectangle
};
static_assert(sizeof(MonitorInfo) == 40);

inline constexpr uint32_t kMonitorSizeValid = 0x03;
inline constexpr uint32_t kMonitorTimingValid = 0x3C;
inline constexpr uint32_t kMonitorRectValid = 0xC0;

// 1 when the block was accepted (EDID 1.x header, size in 1..150 cm).
int32_t ParseEdid(const uint8_t* bytes, size_t length, MonitorInfo* info);
// The primary monitor: its rectangle (the screen size given) and the EDID of the first connected DRM
// output under `drmRoot` that has one. 1 when an EDID block was found and accepted.
int32_t MonitorEdidInfo(int32_t screenWidth, int32_t screenHeight, MonitorInfo* info,
                        const std::string& drmRoot = "/sys/class/drm");

// A device-independent bitmap: header fields used here and the pixel rows, bottom-up, each padded to a
// multiple of 4 bytes; blue, green, red (and alpha at 32 bits).
struct DibRecord {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  uint8_t* bits = nullptr;
  int64_t Stride() const { return ((static_cast<int64_t>(bitCount) * width + 31) / 32) * 4; }
};

struct DibColour {
  uint8_t blue = 0, green = 0, red = 0, alpha = 0;
};

void SampleDibBilinear(const DibRecord& source, double x, double y, DibColour* out);
void ResampleDib(DibRecord* destination, const DibRecord& source, double scale);

}  // namespace PubQuillon
