// Conversions between 8-bit RGB photos and the face engine's YUV formats, for engine tests and
// demos on real photos. Full-range BT.601 in 15-bit fixed point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace yuvconv {

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // R G B per pixel, rows packed
};

// One plane of a format: bytes per row and number of rows for a width x height image.
struct PlaneShape {
  int32_t rowBytes;
  int32_t rows;
};

// An engine image with its own tightly packed planes.
struct YuvImage {
  KVX_Image image{};
  std::vector<uint8_t> bytes;  // the planes one after another
};

// Every format the engine accepts.
const std::vector<uint32_t>& AllFormats();
// Short name of a format ("yuyv", "i420", ...), empty for an unknown code.
std::string FormatName(uint32_t format);
// Code of a name or of a hexadecimal code ("0x501"); 0 when unknown.
uint32_t ParseFormat(const std::string& text);

// Planes of format for that size; empty for an unknown format. Sizes with chroma subsampling must be
// even in the subsampled directions.
std::vector<PlaneShape> PlaneShapes(uint32_t format, int32_t width, int32_t height);
// Whether width x height can be held (positive, even where the format subsamples).
bool SizeFits(uint32_t format, int32_t width, int32_t height);

// RGB to format (the chroma of a subsampled block is the rounded mean of its pixels' chroma). The
// size must fit the format.
bool RgbToYuv(const RgbImage& src, uint32_t format, YuvImage* out);
// An engine image (any pitches) back to RGB.
bool YuvToRgb(const KVX_Image& src, RgbImage* out);

// Wraps raw file bytes (planes one after another, tightly packed) as an engine image.
bool WrapRaw(uint32_t format, int32_t width, int32_t height, std::vector<uint8_t> bytes, YuvImage* out);

// Photo files: PNG or JPEG by content; writing picks by the file name's extension (.png, .jpg, .jpeg).
bool ReadPhoto(const std::string& path, RgbImage* out, std::string* error);
// Written through the image-file facade's safe save (a temporary file beside the target, checked
// writes forced to the disk, a rename): a failed write leaves the target as it was.
bool WritePhoto(const std::string& path, const RgbImage& image, std::string* error);
bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// True when both name one existing file (same path, hard link or symbolic link).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace yuvconv
