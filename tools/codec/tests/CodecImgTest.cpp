// codecimg run as a program on small generated files; its output is read back with libpng,
// libtiff, TurboJPEG and ImageMagick, never with the codec library itself.

#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "testdata/MissingTool.h"

namespace {

namespace fs = std::filesystem;

// Interleaved 8-bit pixels, 1 (grey), 3 (RGB) or 4 (RGBA) channels.
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> data;
  uint8_t at(int x, int y, int c) const { return data[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

// Smooth and asymmetric: red grows to the right, green downwards, blue waves, so that any turn,
// mirror, shift or scale error shows.
Pixels Chart(int w, int h, int channels = 3) {
  Pixels p{w, h, channels, std::vector<uint8_t>(static_cast<size_t>(w) * h * channels)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.data[(static_cast<size_t>(y) * w + x) * channels];
      const uint8_t r = static_cast<uint8_t>(20 + 215 * x / (w - 1));
      const uint8_t g = static_cast<uint8_t>(30 + 200 * y / (h - 1));
      const uint8_t b = static_cast<uint8_t>(128 + 90 * std::sin((x + 2 * y) / 20.0));
      if (channels == 1) {
        px[0] = static_cast<uint8_t>((r + 2 * g + b) / 4);
        continue;
      }
      px[0] = r, px[1] = g, px[2] = b;
      if (channels == 4) px[3] = static_cast<uint8_t>(40 + 200 * ((x + y) % 7) / 6);
    }
  }
  return p;
}

void WritePng(const std::string& path, const Pixels& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = p.channels == 1 ? PNG_FORMAT_GRAY : p.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, p.data.data(), 0, nullptr)) << path;
}

bool ReadPng(const std::string& path, Pixels* out, bool keepGrey = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  const bool grey =
      (image.format & PNG_FORMAT_FLAG_COLOR) == 0 && (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  out->channels = keepGrey && grey ? 1 : alpha ? 4 : 3;
  image.format = out->channels == 1 ? PNG_FORMAT_GRAY : out->channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->data.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out->data.data(), 0, nullptr) != 0;
}

void WriteJpeg(const std::string& path, const Pixels& p, int subsampling, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int format = p.channels == 1 ? TJPF_GRAY : TJPF_RGB;
  ASSERT_EQ(tjCompress2(tj, p.data.data(), p.width, 0, p.height, format, &buffer, &size,
                        p.channels == 1 ? TJSAMP_GRAY : subsampling, quality, 0),
            0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(size));
  tjFree(buffer);
  tjDestroy(tj);
}

struct JpegFacts {
  int width = 0, height = 0, subsampling = -1;
};

bool ReadJpeg(const std::string& path, Pixels* out, JpegFacts* facts = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return false;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, colour = 0;
  bool ok = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &colour) == 0;
  if (ok) {
    out->width = w, out->height = h, out->channels = 3;
    out->data.assign(static_cast<size_t>(w) * h * 3, 0);
    ok = tjDecompress2(tj, bytes.data(), bytes.size(), out->data.data(), w, 0, h, TJPF_RGB,
                       TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) == 0;
    if (facts != nullptr) *facts = {w, h, sub};
  }
  tjDestroy(tj);
  return ok;
}

void WriteTiff(const std::string& path, const Pixels& p) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
  for (int y = 0; y < p.height; ++y) {
    TIFFWriteScanline(tif, const_cast<uint8_t*>(&p.data[static_cast<size_t>(y) * p.width * p.channels]),
                      static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tif);
}

bool ReadTiff(const std::string& path, Pixels* out) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
  TIFFClose(tif);
  out->width = static_cast<int>(w), out->height = static_cast<int>(h), out->channels = 3;
  out->data.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < raster.size(); ++i) {
    out->data[i * 3] = static_cast<uint8_t>(TIFFGetR(raster[i]));
    out->data[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
    out->data[i * 3 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
  }
  return ok;
}

// BMP through ImageMagick (an independent reader) into PNG.
bool ReadBmp(const std::string& path, Pixels* out) {
  const std::string png = path + ".check.png";
  const std::string command = "convert '" + path + "' 'PNG24:" + png + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  return ReadPng(png, out);
}

bool ReadAny(const std::string& path, Pixels* out) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".png") return ReadPng(path, out);
  if (ext == ".jpg") return ReadJpeg(path, out);
  if (ext == ".tif") return ReadTiff(path, out);
  if (ext == ".bmp") return ReadBmp(path, out);
  return false;
}

// The source pixel that lands at (x, y) of a picture brought upright from the given Exif
// orientation; (w, h) is the stored size.
void Unorient(int orientation, int w, int h, int x, int y, int* sx, int* sy) {
  switch (orientation) {
    case 2:
      *sx = w - 1 - x, *sy = y;
      break;
    case 3:
      *sx = w - 1 - x, *sy = h - 1 - y;
      break;
    case 4:
      *sx = x, *sy = h - 1 - y;
      break;
    case 5:
      *sx = y, *sy = x;
      break;
    case 6:
      *sx = y, *sy = h - 1 - x;
      break;
    case 7:
      *sx = w - 1 - y, *sy = h - 1 - x;
      break;
    case 8:
      *sx = w - 1 - y, *sy = x;
      break;
    default:
      *sx = x, *sy = y;
      break;
  }
}

// The region (left, top, w, h) of the reference, box-filtered to outW x outH (exact for a
// same-size crop), then brought upright.
Pixels Expected(const Pixels& ref, int left, int top, int w, int h, int outW, int outH, int orientation) {
  Pixels scaled{outW, outH, ref.channels,
                std::vector<uint8_t>(static_cast<size_t>(outW) * outH * ref.channels)};
  for (int y = 0; y < outH; ++y) {
    const double y0 = top + static_cast<double>(y) * h / outH,
                 y1 = top + static_cast<double>(y + 1) * h / outH;
    for (int x = 0; x < outW; ++x) {
      const double x0 = left + static_cast<double>(x) * w / outW,
                   x1 = left + static_cast<double>(x + 1) * w / outW;
      for (int c = 0; c < ref.channels; ++c) {
        double sum = 0, area = 0;
        for (int sy = static_cast<int>(y0); sy < static_cast<int>(std::ceil(y1)); ++sy) {
          const double fy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
          for (int sx = static_cast<int>(x0); sx < static_cast<int>(std::ceil(x1)); ++sx) {
            const double f = fy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
            sum += f * ref.at(sx, sy, c);
            area += f;
          }
        }
        scaled.data[(static_cast<size_t>(y) * outW + x) * ref.channels + c] =
            static_cast<uint8_t>(sum / area + 0.5);
      }
    }
  }
  if (orientation == 1) return scaled;
  const bool turned = orientation >= 5;
  Pixels out{turned ? outH : outW, turned ? outW : outH, ref.channels, {}};
  out.data.resize(scaled.data.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = 0, sy = 0;
      Unorient(orientation, outW, outH, x, y, &sx, &sy);
      for (int c = 0; c < ref.channels; ++c) {
        out.data[(static_cast<size_t>(y) * out.width + x) * ref.channels + c] = scaled.at(sx, sy, c);
      }
    }
  }
  return out;
}

struct Difference {
  int max = 0;
  double mean = 0;
};

Difference Compare(const Pixels& a, const Pixels& b) {
  Difference d;
  double sum = 0;
  const int channels = std::min(a.channels, b.channels);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int e = std::abs(a.at(x, y, c) - b.at(x, y, c));
        d.max = std::max(d.max, e);
        sum += e;
      }
    }
  }
  d.mean = sum / (static_cast<double>(a.width) * a.height * channels);
  return d;
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CodecImgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/codecimg-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chart_ = Chart(96, 64);
    odd_ = Chart(77, 51);
    WriteJpeg(Path("in.jpg"), chart_, TJSAMP_420, 95);
    ASSERT_TRUE(ReadJpeg(Path("in.jpg"), &jpegRef_));
    WritePng(Path("in.png"), odd_);
    WriteTiff(Path("in.tif"), odd_);
    ASSERT_EQ(std::system(("convert '" + Path("in.png") + "' 'BMP3:" + Path("in.bmp") + "'").c_str()), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Names without a slash are taken inside the test folder.
  RunResult Exec(const std::vector<std::string>& args) const {
    std::string command = std::string("'") + CODECIMG_PROGRAM + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
    RunResult run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(Path("stdout"));
    run.err = Slurp(Path("stderr"));
    return run;
  }

  // The reference pixels of a generated input.
  const Pixels& Reference(const std::string& input) const { return input == "in.jpg" ? jpegRef_ : odd_; }

  std::string dir_;
  Pixels chart_, odd_, jpegRef_;
};

struct DecodeCase {
  std::string input;
  std::string output;
  std::vector<std::string> options;
  int region[4];  // left, top, w, h; w 0 = whole picture
  int outW, outH;
  int orientation;
  int maxDiff;
  double meanDiff;
};

// Scaled results are held against a box filter of the source; the library samples from the
// top-left corner, so they may lie half an output pixel off, which the smooth chart turns into a
// few levels.
constexpr int kScaledMax = 20;
constexpr double kScaledMean = 6.0;

class CodecImgDecodeTest : public CodecImgTest {
 protected:
  // Each case is read back and compared with the independently decoded source, cut, scaled and
  // turned the same way.
  void Check(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
      std::vector<std::string> args = {"decode", Path(c.input), Path(c.output)};
      args.insert(args.end(), c.options.begin(), c.options.end());
      std::string label = c.input + " -> " + c.output;
      for (const std::string& o : c.options) label += " " + o;
      SCOPED_TRACE(label);
      const RunResult run = Exec(args);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      Pixels got;
      ASSERT_TRUE(ReadAny(Path(c.output), &got));
      const Pixels& ref = Reference(c.input);
      const bool whole = c.region[2] == 0;
      const Pixels want = Expected(ref, c.region[0], c.region[1], whole ? ref.width : c.region[2],
                                   whole ? ref.height : c.region[3], c.outW, c.outH, c.orientation);
      ASSERT_EQ(got.width, want.width);
      ASSERT_EQ(got.height, want.height);
      const Difference d = Compare(got, want);
      EXPECT_LE(d.max, c.maxDiff);
      EXPECT_LE(d.mean, c.meanDiff);
    }
  }
};

// Whole pictures of every input format into every output format, regions and sizes of the
// formats decoded whole (cut and scaled after decoding), and the decode pixel formats. Same-size
// lossless cases must match exactly.
TEST_F(CodecImgDecodeTest, WholePicturesRegionsAndPixelFormats) {
  Check({
      {"in.png", "o.png", {}, {0, 0, 0, 0}, 77, 51, 1, 0, 0},
      {"in.tif", "o.png", {}, {0, 0, 0, 0}, 77, 51, 1, 0, 0},
      {"in.bmp", "o.tif", {}, {0, 0, 0, 0}, 77, 51, 1, 0, 0},
      {"in.png", "o.bmp", {}, {0, 0, 0, 0}, 77, 51, 1, 0, 0},
      {"in.jpg", "o.png", {}, {0, 0, 0, 0}, 96, 64, 1, 8, 1.5},
      {"in.png", "o.png", {"--region", "10,7,30,20"}, {10, 7, 30, 20}, 30, 20, 1, 0, 0},
      {"in.bmp", "o.png", {"--region", "0,30,77,21"}, {0, 30, 77, 21}, 77, 21, 1, 0, 0},
      {"in.tif", "o.png", {"--region", "50,3,27,40", "--orient", "8"}, {50, 3, 27, 40}, 27, 40, 8, 0, 0},
      {"in.png", "o.png", {"--size", "38x25"}, {0, 0, 0, 0}, 38, 25, 1, kScaledMax, kScaledMean},
      {"in.bmp", "o.png", {"--fit", "40"}, {0, 0, 0, 0}, 40, 26, 1, kScaledMax, kScaledMean},
      {"in.png",
       "o.png",
       {"--region", "10,7,40,24", "--scale", "1/2"},
       {10, 7, 40, 24},
       20,
       12,
       1,
       kScaledMax,
       kScaledMean},
      {"in.png", "o.png", {"--size", "120x80"}, {0, 0, 0, 0}, 120, 80, 1, kScaledMax, kScaledMean},
      {"in.jpg", "o.tif", {"--format", "yuv420p"}, {0, 0, 0, 0}, 96, 64, 1, 8, 1.5},
      {"in.jpg", "o.png", {"--format", "rgb565"}, {0, 0, 0, 0}, 96, 64, 1, 12, 4.0},
      {"in.png", "o.png", {"--format", "rgba32"}, {0, 0, 0, 0}, 77, 51, 1, 0, 0},
  });
}

// JPEG files are decoded at reduced size and by region through the decoder's band road. At a
// reduced size the JPEG core delivers 4:2:0 chroma at half the reduced size and the converter
// repeats each sample, while libjpeg-turbo decodes chroma at twice the scale; that gives the wider
// reduced-size bounds.
TEST_F(CodecImgDecodeTest, JpegReducedSizesAndRegions) {
  constexpr int kReducedMax = 40;
  constexpr double kReducedMean = 7.0;
  Check({
      {"in.jpg", "o.png", {"--size", "48x32"}, {0, 0, 0, 0}, 48, 32, 1, kReducedMax, kReducedMean},
      {"in.jpg", "o.png", {"--scale", "1/4"}, {0, 0, 0, 0}, 24, 16, 1, kReducedMax, kReducedMean},
      {"in.jpg", "o.png", {"--fit", "40"}, {0, 0, 0, 0}, 40, 27, 1, kReducedMax, kReducedMean},
      {"in.jpg", "o.png", {"--region", "16,8,48,40"}, {16, 8, 48, 40}, 48, 40, 1, 8, 1.5},
      {"in.jpg", "o.png", {"--region", "13,9,40,30"}, {13, 9, 40, 30}, 40, 30, 1, 8, 1.5},
      {"in.jpg",
       "o.png",
       {"--region", "13,9,40,30", "--scale", "1/2"},
       {13, 9, 40, 30},
       20,
       15,
       1,
       kReducedMax,
       kReducedMean},
      {"in.jpg", "o.png", {"--region", "40,20,56,44", "--orient", "3"}, {40, 20, 56, 44}, 56, 44, 3, 8, 1.5},
      {"in.jpg",
       "o.png",
       {"--orient", "6", "--scale", "1/2"},
       {0, 0, 0, 0},
       48,
       32,
       6,
       kReducedMax,
       kReducedMean},
  });
}

// Enlarging a JPEG through the band road: chroma follows the bilinear luma position, so no output
// row takes its colour from the previous chroma row.
TEST_F(CodecImgDecodeTest, JpegEnlarged) {
  Check({
      {"in.jpg", "o.png", {"--size", "144x96"}, {0, 0, 0, 0}, 144, 96, 1, kScaledMax, kScaledMean},
      {"in.jpg",
       "o.png",
       {"--region", "8,8,64,48", "--size", "96x72"},
       {8, 8, 64, 48},
       96,
       72,
       1,
       kScaledMax,
       kScaledMean},
  });
}

// The TIFF decoder reduces by itself, keeping the aspect ratio (77x51 at 40x26 gives 39x26), and
// never enlarges: what it delivers is resampled to the asked size, every column written.
TEST_F(CodecImgDecodeTest, TiffAtAnotherSize) {
  Check({
      {"in.tif", "o.png", {"--fit", "40"}, {0, 0, 0, 0}, 40, 26, 1, kScaledMax, kScaledMean},
      {"in.tif", "o.png", {"--size", "120x80"}, {0, 0, 0, 0}, 120, 80, 1, kScaledMax, kScaledMean},
  });
}

// All eight Exif orientations on a lossless file: exact pixel placement.
TEST_F(CodecImgTest, EveryOrientationIsUndoneExactly) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const RunResult run =
        Exec({"decode", Path("in.png"), Path("o.png"), "--orient", std::to_string(orientation)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Pixels got;
    ASSERT_TRUE(ReadPng(Path("o.png"), &got));
    const Pixels want = Expected(odd_, 0, 0, odd_.width, odd_.height, odd_.width, odd_.height, orientation);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_EQ(Compare(got, want).max, 0);
  }
}

// A free-angle turn through the public rotation: same size, the centre pixel stays, and a quarter
// turn clockwise puts the picture's left edge at the top (red, growing to the right, now grows
// downwards; green, growing downwards, now falls to the right).
TEST_F(CodecImgTest, RotateTurnsClockwiseAboutTheCentre) {
  for (const char* sampling : {"", "--bilinear"}) {
    SCOPED_TRACE(sampling);
    std::vector<std::string> args = {"decode", Path("in.png"), Path("r.png"), "--rotate", "90"};
    if (*sampling != 0) args.push_back(sampling);
    const RunResult run = Exec(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Pixels got;
    ASSERT_TRUE(ReadPng(Path("r.png"), &got));
    ASSERT_EQ(got.width, odd_.width);
    ASSERT_EQ(got.height, odd_.height);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.at(38, 25, c), odd_.at(38, 25, c));
    EXPECT_LT(got.at(38, 5, 0), got.at(38, 45, 0));
    EXPECT_GT(got.at(20, 25, 1), got.at(56, 25, 1));
  }
}

// Convert and encode: what the file stores (alpha, grey, sampling, quality) reaches the output,
// read back by the independent decoders.
TEST_F(CodecImgTest, ConvertAndEncodeWriteWhatWasAsked) {
  // Alpha survives PNG to PNG and TIFF; colour survives to BMP, TIFF and JPEG.
  WritePng(Path("rgba.png"), Chart(33, 21, 4));
  ASSERT_EQ(Exec({"convert", Path("rgba.png"), Path("rgba-out.png")}).exitCode, 0);
  Pixels got;
  ASSERT_TRUE(ReadPng(Path("rgba-out.png"), &got));
  ASSERT_EQ(got.channels, 4);
  EXPECT_EQ(Compare(got, Chart(33, 21, 4)).max, 0);
  // So does the transparency of a palette file's tRNS chunk (ImageMagick makes one).
  ASSERT_EQ(std::system(("convert '" + Path("in.png") +
                         "' -transparent 'rgb(20,30,128)' 'PNG8:" + Path("trns.png") + "' 2>/dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(Exec({"convert", Path("trns.png"), Path("trns-out.png")}).exitCode, 0);
  Pixels trns;
  ASSERT_TRUE(ReadPng(Path("trns.png"), &trns));
  ASSERT_EQ(trns.channels, 4);
  ASSERT_TRUE(ReadPng(Path("trns-out.png"), &got));
  ASSERT_EQ(got.channels, 4);
  EXPECT_EQ(got.at(0, 0, 3), 0);
  EXPECT_EQ(Compare(got, trns).max, 0);

  for (const char* out : {"c.bmp", "c.tif", "c.png"}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Exec({"convert", Path("in.png"), Path(out)}).exitCode, 0);
    ASSERT_TRUE(ReadAny(Path(out), &got));
    ASSERT_EQ(got.width, 77);
    EXPECT_EQ(Compare(got, odd_).max, 0);
  }
  ASSERT_EQ(Exec({"convert", Path("in.png"), Path("c.jpg")}).exitCode, 0);
  JpegFacts facts;
  ASSERT_TRUE(ReadJpeg(Path("c.jpg"), &got, &facts));
  EXPECT_EQ(facts.subsampling, TJSAMP_420);
  EXPECT_LE(Compare(got, odd_).mean, 3.0);

  // The stored pixel format follows --format.
  struct Sampling {
    const char* format;
    int subsampling;
  };
  for (const Sampling s : {Sampling{"grey8", TJSAMP_GRAY}, Sampling{"yuv422p", TJSAMP_422},
                           Sampling{"yuv444p", TJSAMP_444}, Sampling{"yuv440p", TJSAMP_440}}) {
    SCOPED_TRACE(s.format);
    const RunResult run = Exec({"encode", Path("in.png"), Path("e.jpg"), "--format", s.format});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(ReadJpeg(Path("e.jpg"), &got, &facts));
    EXPECT_EQ(facts.subsampling, s.subsampling);
    if (s.subsampling != TJSAMP_GRAY) {
      EXPECT_LE(Compare(got, odd_).mean, 3.0);
    }
  }
  ASSERT_EQ(Exec({"encode", Path("in.png"), Path("g.png"), "--format", "grey8"}).exitCode, 0);
  ASSERT_TRUE(ReadPng(Path("g.png"), &got, true));
  EXPECT_EQ(got.channels, 1);

  // Quality reaches the encoder: the first luminance quantiser is the standard table's 16 scaled
  // for the quality (a quality below 3 is raised to 3, and baseline tables stop at 255).
  struct Quality {
    const char* quality;
    int dcQuantiser;
  };
  for (const Quality q : {Quality{"0", 255}, Quality{"10", 80}, Quality{"50", 16}, Quality{"90", 3}}) {
    SCOPED_TRACE(q.quality);
    ASSERT_EQ(Exec({"encode", Path("in.png"), Path("q.jpg"), "--quality", q.quality}).exitCode, 0);
    const std::string bytes = Slurp(Path("q.jpg"));
    const size_t dqt = bytes.find("\xff\xdb");
    ASSERT_NE(dqt, std::string::npos);
    ASSERT_LT(dqt + 5, bytes.size());
    EXPECT_EQ(static_cast<uint8_t>(bytes[dqt + 4]), 0);  // 8-bit table 0
    EXPECT_EQ(static_cast<uint8_t>(bytes[dqt + 5]), q.dcQuantiser);
    ASSERT_TRUE(ReadJpeg(Path("q.jpg"), &got));
  }
}

// info: format, size, bits, the decoder's row format and, for a JPEG, its Exif facts.
TEST_F(CodecImgTest, InfoReportsTheFileFacts) {
  RunResult run = Exec({"info", Path("in.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("format: PNG\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("size: 77x51\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("bits per pixel: 24\n"), std::string::npos) << run.out;

  run = Exec({"info", Path("in.jpg")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("format: JPEG\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("size: 96x64\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("yuv420p"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("exif: no\n"), std::string::npos) << run.out;

  if (std::system("exiftool -ver >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("exiftool is not installed");
  WriteJpeg(Path("thumb.jpg"), Chart(40, 30), TJSAMP_420, 80);
  const std::string tag =
      "exiftool -q -overwrite_original -Orientation#=6 -Make=Testmaker '-ThumbnailImage<=" +
      Path("thumb.jpg") + "' '" + Path("in.jpg") + "'";
  ASSERT_EQ(std::system(tag.c_str()), 0);
  run = Exec({"info", Path("in.jpg")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("exif: yes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("orientation: 6\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("thumbnail: 40x30\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("make: Testmaker\n"), std::string::npos) << run.out;

  // --exif lists every tag of the record.
  const std::string more =
      "exiftool -q -overwrite_original -ISO=400 -GPSLatitude=48.5 -GPSLatitudeRef=N '" + Path("in.jpg") + "'";
  ASSERT_EQ(std::system(more.c_str()), 0);
  run = Exec({"info", Path("in.jpg"), "--exif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("tag 0x010f: \"Testmaker\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tag 0x0112: 6\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tag 0x8827: 400\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("gps tag 0x0001: \"N\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("gps tag 0x0002: 48/1 30/1 0/1\n"), std::string::npos) << run.out;

  // A file of SOI and APP1 only: the Exif it holds is still shown, and the missing image said.
  const std::string whole = Slurp(Path("in.jpg"));
  const size_t app1 = whole.find("\xFF\xE1");
  ASSERT_NE(app1, std::string::npos);
  ASSERT_LT(app1 + 4, whole.size());
  const size_t length = (static_cast<uint8_t>(whole[app1 + 2]) << 8) | static_cast<uint8_t>(whole[app1 + 3]);
  std::ofstream(Path("meta-only.jpg"), std::ios::binary) << "\xFF\xD8" + whole.substr(app1, 2 + length);
  run = Exec({"info", Path("meta-only.jpg")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("exif: yes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("orientation: 6\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("make: Testmaker\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("no image data"), std::string::npos) << run.err;
}

// Bad command lines and unreadable files: a message on stderr, a non-zero exit, and no output
// file (nor a temporary one) left behind.
TEST_F(CodecImgTest, ErrorsAreReportedAndLeaveNoFiles) {
  std::ofstream(Path("notes.txt")) << "not an image at all, just some words\n";
  {
    // A JPEG cut off after its headers.
    const std::string whole = Slurp(Path("in.jpg"));
    std::ofstream(Path("cut.jpg"), std::ios::binary) << whole.substr(0, 700);
    // A PNG cut inside its image data, and one that stops right before IEND.
    const std::string png = Slurp(Path("in.png"));
    std::ofstream(Path("cut.png"), std::ios::binary) << png.substr(0, png.size() - 40);
    std::ofstream(Path("noend.png"), std::ios::binary) << png.substr(0, png.size() - 12);
    // A BMP header that claims 2^31 - 1 pixels a side.
    std::string bmp = "BM";
    const auto le32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le32(0), le32(0), le32(54), le32(40), le32(0x7FFFFFFF), le32(0x7FFFFFFF);
    le32(1 | (24 << 16)), le32(0), le32(0), le32(0), le32(0), le32(0), le32(0);
    std::ofstream(Path("huge.bmp"), std::ios::binary) << bmp;
    // The input under two more names.
    fs::create_hard_link(Path("in.png"), Path("hard.png"));
    fs::create_symlink(Path("in.png"), Path("soft.png"));
  }
  // A 4:1:0 JPEG: refused, and the message says why.
  ASSERT_EQ(std::system(("djpeg " + Path("in.jpg") + " | cjpeg -sample 4x2 > " + Path("410.jpg")).c_str()),
            0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const std::string in = Path("in.png");
  const std::string out = Path("out.png");
  const std::vector<Case> cases = {
      {{}, 2, "usage"},
      {{"shrink", in, out}, 2, "unknown command"},
      {{"decode", in}, 2, "an input and an output"},
      {{"info", Path("missing.png")}, 1, "no such file"},
      {{"info", dir_}, 1, "is a folder"},
      {{"info", Path("notes.txt")}, 1, "not an image"},
      {{"decode", in, Path("out.gif")}, 2, "cannot tell the output format"},
      {{"decode", in, out, "--size", "0x10"}, 2, "bad --size"},
      {{"decode", in, out, "--size", "10x"}, 2, "bad --size"},
      {{"decode", in, out, "--fit", "-3"}, 2, "bad --fit"},
      {{"decode", in, out, "--scale", "1/3"}, 2, "bad --scale"},
      {{"decode", in, out, "--fit", "10", "--scale", "1/2"}, 2, "only one of"},
      {{"decode", in, out, "--region", "70,40,10,10"}, 2, "does not lie inside"},
      {{"decode", in, out, "--region", "1,2,3"}, 2, "bad --region"},
      {{"decode", in, out, "--orient", "9"}, 2, "bad --orient"},
      {{"decode", in, out, "--rotate", "360"}, 2, "bad --rotate"},
      {{"decode", in, out, "--bilinear"}, 2, "goes with --rotate"},
      {{"decode", in, out, "--format", "cmyk"}, 2, "unknown pixel format"},
      {{"decode", in, out, "--format", "yuv420p"}, 1, "unsupported"},
      {{"decode", in, out, "--quality", "50"}, 2, "JPEG output only"},
      {{"encode", in, Path("o.jpg"), "--quality", "101"}, 2, "bad --quality"},
      {{"convert", in, out, "--region", "0,0,5,5"}, 2, "belongs to decode"},
      {{"decode", in, out, "--unknown", "1"}, 2, "unknown option"},
      {{"decode", in, out, "--fit"}, 2, "needs a value"},
      {{"decode", Path("cut.jpg"), out}, 1, "failed"},
      {{"decode", Path("410.jpg"), out},
       1,
       "unsupported (3): sampling factors Y 4x2, Cb 1x1, Cr 1x1: chroma ratio 4x2"},
      {{"decode", Path("cut.png"), out}, 1, "data cut short"},
      {{"convert", Path("noend.png"), out}, 1, "data cut short"},
      {{"decode", Path("huge.bmp"), out, "--fit", "100"}, 1, "too large for the pixel limit"},
      {{"convert", Path("huge.bmp"), Path("o.bmp")}, 1, "too large for the pixel limit"},
      {{"decode", in, out, "--size", "30000x30000"}, 2, "too large for the pixel limit"},
      {{"decode", in, Path("no-such-folder/out.png")}, 1, "does not exist"},
      {{"convert", in, in}, 2, "never overwritten"},
      {{"convert", in, Path("hard.png")}, 2, "never overwritten"},
      {{"decode", in, Path("soft.png")}, 2, "never overwritten"},
      {{"decode", in, dir_ + "/./in.png"}, 2, "never overwritten"},
  };
  const std::string before = Slurp(in);
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += " " + a;
    SCOPED_TRACE(label);
    const RunResult run = Exec(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(Slurp(in), before);
  fs::remove(Path("hard.png"));
  fs::remove(Path("soft.png"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
  }
}

// A failed decode or encode leaves an existing output as it was; a good one replaces it whole.
TEST_F(CodecImgTest, OutputIsReplacedOnlyBySuccess) {
  std::ofstream(Path("cut.jpg"), std::ios::binary) << Slurp(Path("in.jpg")).substr(0, 700);
  std::ofstream(Path("out.png"), std::ios::binary) << "previous contents";
  EXPECT_EQ(Exec({"decode", Path("cut.jpg"), Path("out.png")}).exitCode, 1);
  EXPECT_EQ(Slurp(Path("out.png")), "previous contents");

  ASSERT_EQ(Exec({"decode", Path("in.png"), Path("out.png")}).exitCode, 0);
  Pixels got;
  ASSERT_TRUE(ReadPng(Path("out.png"), &got));
  EXPECT_EQ(Compare(got, odd_).max, 0);
  EXPECT_EQ(fs::status(Path("out.png")).permissions() & fs::perms::others_read,
            fs::status(Path("in.png")).permissions() & fs::perms::others_read);

  // A full disk (a file size limit of 512 bytes, the signal it raises ignored): every format fails,
  // says why, and leaves the previous file and no temporary one.
  for (const char* name : {"full.jpg", "full.png", "full.bmp", "full.tif"}) {
    SCOPED_TRACE(name);
    std::ofstream(Path(name), std::ios::binary) << "previous contents";
    const std::string command = "trap '' XFSZ; ulimit -f 1; '" + std::string(CODECIMG_PROGRAM) +
                                "' convert '" + Path("in.png") + "' '" + Path(name) + "' 2>'" +
                                Path("full.err") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(Slurp(Path("full.err")).find("writing failed"), std::string::npos) << Slurp(Path("full.err"));
    EXPECT_EQ(Slurp(Path(name)), "previous contents");
  }
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
  }

  // A name at the length limit still gets its temporary file.
  const std::string longName = std::string(251, 'n') + ".png";
  ASSERT_EQ(Exec({"convert", Path("in.png"), Path(longName)}).exitCode, 0);
  EXPECT_TRUE(ReadPng(Path(longName), &got));
}

}  // namespace
