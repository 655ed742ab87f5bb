// yuvconv: converts photos to and from the face engine's YUV formats.
//
//   yuvconv formats
//   yuvconv encode <photo.png|.jpg> <format> <out.yuv>     prints the size it wrote
//   yuvconv decode <in.yuv> <format> <width> <height> <photo.png|.jpg>
//   yuvconv chart <width> <height> <photo.png>             writes the synthetic test chart
//
// A .yuv file holds the format's planes one after another, rows tightly packed. Formats are named
// (yuyv, y1vy0u, i420, i422, i444, nv12, nv21, nv16) or given as their hexadecimal code (0x501).
// Sizes that a format subsamples must be even: encode drops a last odd column or row.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/yuvconv/TestChart.h"
#include "tools/yuvconv/YuvConvert.h"

using namespace yuvconv;

namespace {

const toolcli::Tool kTool{
    "yuvconv",
    "Usage: yuvconv formats\n"
    "       yuvconv encode PHOTO FORMAT OUT.yuv\n"
    "       yuvconv decode IN.yuv FORMAT WIDTH HEIGHT PHOTO\n"
    "       yuvconv chart WIDTH HEIGHT PHOTO.png",
    "Converts photos (PNG, JPEG) to and from the face engine's YUV formats: formats lists them, encode\n"
    "prints the size it wrote, chart writes the synthetic test chart. A .yuv file holds the format's\n"
    "planes one after another, rows tightly packed. Formats are named (yuyv, y1vy0u, i420, i422, i444,\n"
    "nv12, nv21, nv16) or given as their hexadecimal code (0x501).",
    {}};

int Usage() {
  return toolcli::UsageError(kTool, "expected formats, encode, decode or chart with their arguments");
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "yuvconv: %s\n", message.c_str());
  return 1;
}

// Drops a last column or row that the format cannot hold.
RgbImage FitTo(uint32_t format, const RgbImage& in) {
  int32_t w = in.width, h = in.height;
  while (w > 1 && !SizeFits(format, w, 2)) --w;
  while (h > 1 && !SizeFits(format, 2, h)) --h;
  if (w == in.width && h == in.height) return in;
  RgbImage out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&in.rgb[static_cast<size_t>(y) * in.width * 3], static_cast<size_t>(w) * 3,
                &out.rgb[static_cast<size_t>(y) * w * 3]);
  return out;
}

bool ParseSize(const char* text, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v <= 0 || v > 65536) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  std::string error;
  if (cmd == "formats" && argc == 2) {
    for (uint32_t f : AllFormats()) std::printf("0x%03x %s\n", f, FormatName(f).c_str());
    return 0;
  }
  if (cmd == "encode" && argc == 5) {
    const uint32_t format = ParseFormat(argv[3]);
    if (!format) return Fail(std::string("unknown format ") + argv[3]);
    if (SameFile(argv[2], argv[4]))
      return Fail(std::string(argv[4]) + " is the input file; it is never overwritten");
    RgbImage photo;
    if (!ReadPhoto(argv[2], &photo, &error)) return Fail(error);
    photo = FitTo(format, photo);
    YuvImage yuv;
    if (!RgbToYuv(photo, format, &yuv)) return Fail("the photo is too small for this format");
    if (!SaveFile(argv[4], yuv.bytes, &error)) return Fail(error);
    std::printf("%d %d\n", photo.width, photo.height);
    return 0;
  }
  if (cmd == "decode" && argc == 7) {
    const uint32_t format = ParseFormat(argv[3]);
    int32_t w = 0, h = 0;
    if (!format) return Fail(std::string("unknown format ") + argv[3]);
    if (!ParseSize(argv[4], &w) || !ParseSize(argv[5], &h) || !SizeFits(format, w, h))
      return Fail("bad size for this format");
    if (SameFile(argv[2], argv[6]))
      return Fail(std::string(argv[6]) + " is the input file; it is never overwritten");
    std::error_code ec;
    if (std::filesystem::is_directory(argv[2], ec)) return Fail(std::string(argv[2]) + " is a folder");
    std::ifstream f(argv[2], std::ios::binary);
    if (!f) return Fail(std::string("cannot open ") + argv[2]);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    YuvImage yuv;
    if (!WrapRaw(format, w, h, std::move(bytes), &yuv))
      return Fail("the file size does not match the format and size");
    RgbImage photo;
    if (!YuvToRgb(yuv.image, &photo) || !WritePhoto(argv[6], photo, &error))
      return Fail(error.empty() ? "conversion failed" : error);
    return 0;
  }
  if (cmd == "chart" && argc == 5) {
    int32_t w = 0, h = 0;
    if (!ParseSize(argv[2], &w) || !ParseSize(argv[3], &h)) return Fail("bad size");
    if (!WritePhoto(argv[4], MakeTestChart(w, h), &error)) return Fail(error);
    return 0;
  }
  return Usage();
}
