/*
 * Turns the words of the command line into an Options struct, and later turns parts of that struct
 * into numbers a decoder can use. ParseOptions drives the first half: it names the subcommand,
 * walks the remaining words, hands each value to a small parser that only answers true or false,
 * and words the error message itself. OutputSize and OrientationTransform are the second half;
 * they trust the ranges ParseOptions has enforced and are called once the picture's size is known.
 * Nothing is shared between calls except constant tables.
 */
#include "tools/codec/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace codecimg {

namespace {

// Caps each of X, Y, W and H on its own, so the sums X + W and Y + H formed for a region stay at
// or below 131070 and cannot overflow int32_t.
constexpr int32_t kMaxSide = 65535;

struct NamedFormat {
  const char* name;
  CodecPixelFormat code;
};

// The names must stay in lower case, because ParsePixelFormat lowers the user's text before
// comparing. The table serves both directions, so a code listed twice would print under its first
// name.
constexpr NamedFormat kPixelFormats[] = {
    {"bgr24", CodecPixelBgr24},   {"rgb24", CodecPixelRgb24},   {"bgra32", CodecPixelBgra32},
    {"rgba32", CodecPixelRgba32}, {"rgb565", CodecPixelRgb565}, {"bgr565", CodecPixelBgr565},
    {"grey8", CodecPixelGrey8},   {"yuv420p", 0x50001811},      {"yuv422p", 0x50001810},
    {"yuv440p", 0x50001801},      {"yuv444p", 0x50001800},      {"yuyv", 0x50001010},
};

// Accepts the text only when all of it is one decimal integer: "12a" stops before the end, "+5"
// and " 5" do not start as a number, and a value past int32_t sets ec. A minus sign passes, so
// callers check the range. On failure *out keeps its value.
bool ParseInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  *out = value;
  return true;
}

// Comma- or x-separated integers, exactly `count` of them.
bool ParseList(const std::string& text, char separator, int32_t* values, size_t count) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    // The last field runs to the end of the text, so a surplus separator lands in it and ParseInt
    // refuses it: "1,2,3,4,5" read as four values ends with "4,5". Too few fields show up as npos.
    // Fields before a bad one have already been written to values.
    const size_t stop = i + 1 < count ? text.find(separator, start) : text.size();
    if (stop == std::string::npos) return false;
    if (!ParseInt(text.substr(start, stop - start), &values[i])) return false;
    start = stop + 1;
  }
  return true;
}

std::string Lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

const char* UsageText() {
  return "Usage: codecimg info FILE [--exif]\n"
         "       codecimg decode FILE OUT [--size WxH | --fit N | --scale 1/2|1/4|1/8]\n"
         "                       [--region X,Y,W,H] [--orient N] [--rotate DEG [--bilinear]]\n"
         "                       [--format F] [--quality Q]\n"
         "       codecimg convert IN OUT [--quality Q]\n"
         "       codecimg encode IN OUT [--format F] [--quality Q]\n"
         "Image information and Exif listing, decoding, conversion and encoding through the codecs'\n"
         "public image interface.\n"
         "OUT is written as its extension says: .bmp, .png, .tif/.tiff or .jpg/.jpeg.\n"
         "decode: the region is in stored pixels and is scaled to the size asked (default: its own\n"
         "  size); --orient undoes an Exif orientation 1..8 after that; --format is the pixel format\n"
         "  decoded into; --rotate turns the picture by 1..359 degrees clockwise about its centre,\n"
         "  enlarged to fill the frame (nearest pixel, or --bilinear).\n"
         "encode: --format is the pixel format the file stores (grey8, bgra32, yuv422p, rgb565, ...).\n"
         "--quality (0..100, default 90) is for JPEG output.\n"
         "info --exif lists every tag of a JPEG's Exif record.\n"
         "Pictures (and output sizes) past the codec pixel limit, 2^28 pixels, are refused.\n"
         "pixel formats: bgr24 rgb24 bgra32 rgba32 rgb565 bgr565 grey8 yuv420p yuv422p yuv440p\n"
         "  yuv444p yuyv, or a code such as 0x16000777.\n";
}

const char* PixelFormatName(CodecPixelFormat code) {
  for (const auto& f : kPixelFormats) {
    if (f.code == code) return f.name;
  }
  return nullptr;
}

bool ParsePixelFormat(const std::string& text, CodecPixelFormat* out) {
  const std::string name = Lower(text);
  for (const auto& f : kPixelFormats) {
    if (name == f.name) {
      *out = f.code;
      return true;
    }
  }
  // Two characters of prefix and at most eight hex digits, so the number fits 32 bits. The text is
  // already lowered, so "0X" works too. Zero is refused, but other codes pass without a look at
  // the table; whether a codec takes them shows only when they are used.
  if (name.size() > 2 && name.size() <= 10 && name.rfind("0x", 0) == 0) {
    uint32_t value = 0;
    const char* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data() + 2, end, value, 16);
    if (ec == std::errc() && ptr == end && value != 0) {
      *out = value;
      return true;
    }
  }
  return false;
}

CodecImageFormat FormatFromExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "out.d/picture" has no extension and gives 0.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = Lower(path.substr(dot + 1));
  if (ext == "bmp") return CodecFormatBmp;
  if (ext == "png") return CodecFormatPng;
  if (ext == "tif" || ext == "tiff") return CodecFormatTiff;
  if (ext == "jpg" || ext == "jpeg") return CodecFormatJpeg;
  return 0;
}

// Gives a text for every value, never null, so callers can pass the result straight to printf or
// join it to a string.
const char* FormatName(CodecImageFormat format) {
  switch (format) {
    case CodecFormatBmp:
      return "BMP";
    case CodecFormatJpeg:
      return "JPEG";
    case CodecFormatGif:
      return "GIF";
    case CodecFormatPng:
      return "PNG";
    case CodecFormatWbmp:
      return "WBMP";
    case CodecFormatSwf:
      return "SWF";
    case CodecFormatOther:
      return "plug-in format";
    case CodecFormatTiff:
      return "TIFF";
    case CodecFormatIcon:
      return "icon";
    default:
      return "unknown";
  }
}

std::string ParseOptions(const std::vector<std::string>& args, Options* out) {
  // Everything is gathered in a local copy and assigned to *out at the very end, so an error
  // return leaves the caller's struct as it was.
  Options o;
  if (args.empty()) return "no command given";
  const std::string& command = args[0];
  if (command == "info")
    o.command = Command::Info;
  else if (command == "decode")
    o.command = Command::Decode;
  else if (command == "convert")
    o.command = Command::Convert;
  else if (command == "encode")
    o.command = Command::Encode;
  else
    return "unknown command \"" + command + "\"";

  std::vector<std::string> files;
  bool sizeGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only words that begin with two dashes are options; "-" and "-x" count as file names. Files
    // and options may come in any order, which is why checks that need both wait until after the
    // loop.
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      files.push_back(a);
      continue;
    }
    if (a == "--bilinear") {
      if (o.command != Command::Decode) return "option --bilinear belongs to decode";
      o.bilinear = true;
      continue;
    }
    if (a == "--exif") {
      if (o.command != Command::Info) return "option --exif belongs to info";
      o.listExif = true;
      continue;
    }
    if (i + 1 >= args.size()) return "option " + a + " needs a value";
    // The next word is consumed as the value whatever it looks like: in "--size --fit" the second
    // word becomes the value of --size and is refused there.
    const std::string& v = args[++i];
    const bool decodeOnly = a == "--size" || a == "--fit" || a == "--scale" || a == "--region" ||
                            a == "--orient" || a == "--rotate";
    if (decodeOnly && o.command != Command::Decode) return "option " + a + " belongs to decode";
    // The three options left by this test all set sizeMode, so a second one is refused, even the
    // same option twice. Other options may be repeated, and the last one counts.
    if (decodeOnly && a != "--region" && a != "--orient" && a != "--rotate") {
      if (sizeGiven) return "give only one of --size, --fit and --scale";
      sizeGiven = true;
    }
    if (a == "--size") {
      int32_t wh[2];
      // Lowering the value first lets "640X480" through as well as "640x480".
      if (!ParseList(Lower(v), 'x', wh, 2) || wh[0] <= 0 || wh[1] <= 0 || wh[0] > kMaxSide ||
          wh[1] > kMaxSide) {
        return "bad --size \"" + v + "\" (want WxH, 1.." + std::to_string(kMaxSide) + ")";
      }
      o.sizeMode = SizeMode::Exact, o.width = wh[0], o.height = wh[1];
    } else if (a == "--fit") {
      if (!ParseInt(v, &o.fit) || o.fit <= 0 || o.fit > kMaxSide) return "bad --fit \"" + v + "\"";
      o.sizeMode = SizeMode::Fit;
    } else if (a == "--scale") {
      if (v == "1/2")
        o.divisor = 2;
      else if (v == "1/4")
        o.divisor = 4;
      else if (v == "1/8")
        o.divisor = 8;
      else
        return "bad --scale \"" + v + "\" (want 1/2, 1/4 or 1/8)";
      o.sizeMode = SizeMode::Scale;
    } else if (a == "--region") {
      int32_t r[4];
      if (!ParseList(v, ',', r, 4) || r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] > kMaxSide ||
          r[1] > kMaxSide || r[2] > kMaxSide || r[3] > kMaxSide) {
        return "bad --region \"" + v + "\" (want X,Y,W,H with W, H > 0)";
      }
      o.hasRegion = true;
      // Width and height become exclusive edges: 10,20,100,50 is stored as {10, 20, 110, 70}.
      // Whether it lies inside the picture can only be checked once the file is open.
      o.region = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
    } else if (a == "--orient") {
      if (!ParseInt(v, &o.orientation) || o.orientation < 1 || o.orientation > 8) {
        return "bad --orient \"" + v + "\" (want 1..8)";
      }
    } else if (a == "--rotate") {
      if (!ParseInt(v, &o.rotate) || o.rotate < 1 || o.rotate > 359) {
        return "bad --rotate \"" + v + "\" (want 1..359)";
      }
    } else if (a == "--format") {
      if (o.command != Command::Decode && o.command != Command::Encode)
        return "option --format belongs to decode and encode";
      if (!ParsePixelFormat(v, &o.format)) return "unknown pixel format \"" + v + "\"";
      o.hasFormat = true;
    } else if (a == "--quality") {
      if (o.command == Command::Info) return "option --quality does not belong to info";
      if (!ParseInt(v, &o.quality) || o.quality < 0 || o.quality > 100)
        return "bad --quality \"" + v + "\" (want 0..100)";
      o.hasQuality = true;
    } else {
      return "unknown option " + a;
    }
  }

  // Accepted angles start at 1, so 0 still means that no --rotate was given.
  if (o.bilinear && o.rotate == 0) return "--bilinear goes with --rotate";
  const size_t wanted = o.command == Command::Info ? 1 : 2;
  if (files.size() != wanted) {
    return command + " takes " +
           (wanted == 1 ? std::string("one file") : std::string("an input and an output file"));
  }
  o.input = files[0];
  if (wanted == 2) {
    o.output = files[1];
    const CodecImageFormat format = FormatFromExtension(o.output);
    if (format == 0)
      return "cannot tell the output format of \"" + o.output + "\" (use .bmp, .png, .tif or .jpg)";
    // Checked here because the output name may follow --quality on the command line.
    if (o.hasQuality && format != CodecFormatJpeg) return "--quality is for JPEG output only";
  }
  *out = o;
  return {};
}

// w and h must be above zero, since the Fit case divides by the longer of them.
void OutputSize(const Options& options, int32_t w, int32_t h, int32_t* outW, int32_t* outH) {
  switch (options.sizeMode) {
    case SizeMode::Source:
      *outW = w, *outH = h;
      break;
    case SizeMode::Exact:
      *outW = options.width, *outH = options.height;
      break;
    case SizeMode::Fit: {
      // The longer side becomes N; the other keeps the aspect, rounded, at least 1.
      const int64_t n = options.fit;
      // Doubling both parts of the fraction rounds halves up in integers: 1000x335 with N = 100
      // gives (335 * 100 * 2 + 1000) / 2000 = 34. A thin 10000x10 picture would come to 0, hence
      // the minimum of 1. A picture smaller than N is enlarged.
      if (w >= h) {
        *outW = options.fit;
        *outH = static_cast<int32_t>(std::max<int64_t>(1, (int64_t{h} * n * 2 + w) / (int64_t{w} * 2)));
      } else {
        *outH = options.fit;
        *outW = static_cast<int32_t>(std::max<int64_t>(1, (int64_t{w} * n * 2 + h) / (int64_t{h} * 2)));
      }
      break;
    }
    // Rounds up, so a partial block at the edge keeps its pixel: 1001 with divisor 8 gives 1008 /
    // 8 = 126.
    case SizeMode::Scale:
      // The decoder's own reduced size.
      *outW = (w + options.divisor - 1) / options.divisor;
      *outH = (h + options.divisor - 1) / options.divisor;
      break;
  }
}

void OrientationTransform(int32_t orientation, int32_t* angle, int32_t* flags) {
  // Exif orientation: 2 mirrored, 3 upside down, 4 flipped, 5 transposed, 6 turned left (needs a
  // right turn), 7 transversed, 8 turned right.
  static constexpr int32_t kTable[9][2] = {{0, 0},  {0, 0},  {0, 1},   {180, 0}, {0, 2},
                                           {90, 1}, {90, 0}, {270, 1}, {270, 0}};
  // An orientation outside 1..8 is taken as 1, no change. Row 0 of the table only lets the
  // orientation serve as the index: 5 gives a turn of 90 with flag 1.
  const int32_t o = orientation >= 1 && orientation <= 8 ? orientation : 1;
  *angle = kTable[o][0];
  *flags = kTable[o][1];
}

}  // namespace codecimg
