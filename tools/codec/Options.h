#pragma once
// Command line of codecimg: subcommand, files and options, checked before any file is touched.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/CodecTypes.h"

namespace codecimg {

enum class Command { Info, Decode, Convert, Encode };

enum class SizeMode { Source, Exact, Fit, Scale };

struct Options {
  Command command = Command::Info;
  std::string input;
  std::string output;
  SizeMode sizeMode = SizeMode::Source;
  int32_t width = 0;    // Exact
  int32_t height = 0;   // Exact
  int32_t fit = 0;      // Fit: the longer side
  int32_t divisor = 1;  // Scale: 1, 2, 4 or 8
  bool hasRegion = false;
  CodecRect region{};       // left, top, right, bottom in stored pixels
  int32_t orientation = 1;  // Exif orientation 1..8 to undo
  int32_t rotate = 0;       // free-angle turn 1..359 degrees clockwise after that, 0 none
  bool bilinear = false;    // the turn blends the four nearest pixels (else the nearest)
  bool hasFormat = false;
  CodecPixelFormat format = 0;
  bool hasQuality = false;
  int32_t quality = 90;
  bool listExif = false;  // info --exif: every tag of the Exif record
};

// Empty on success, else the message to print (the caller adds the usage hint).
std::string ParseOptions(const std::vector<std::string>& args, Options* out);

// The program's usage text.
const char* UsageText();

// Pixel-format names as the command line spells them; null for codes without a name.
const char* PixelFormatName(CodecPixelFormat code);
bool ParsePixelFormat(const std::string& text, CodecPixelFormat* out);

// The file format an output name asks for by its extension (bmp, png, tif, tiff, jpg, jpeg), or 0.
CodecImageFormat FormatFromExtension(const std::string& path);
const char* FormatName(CodecImageFormat format);

// Output size of a w x h picture under the size option.
void OutputSize(const Options& options, int32_t w, int32_t h, int32_t* outW, int32_t* outH);

// The clockwise turn and mirror flags (1 left-right, 2 top-bottom; applied after the turn) that
// bring a picture stored with the given Exif orientation upright.
void OrientationTransform(int32_t orientation, int32_t* angle, int32_t* flags);

}  // namespace codecimg
