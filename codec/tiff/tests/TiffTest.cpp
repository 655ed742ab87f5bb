#include "codec/tiff/TiffCodec.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>
#include "codec/tests/TestFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::TempDir;

// libtiff's own RGBA reader, top row first.
Bytes LibtiffRgba(const fs::path& p, uint32_t* w, uint32_t* h) {
  TIFF* t = TIFFOpen(p.c_str(), "r");
  if (!t) return {};
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, h);
  Bytes px(size_t{4} * *w * *h);
  TIFFReadRGBAImageOriented(t, *w, *h, reinterpret_cast<uint32_t*>(px.data()), ORIENTATION_TOPLEFT, 0);
  TIFFClose(t);
  return px;
}

struct Decoded {
  CodecStatus open = -1;
  CodecStatus rows = 0;
  int32_t width = 0, height = 0;
  BitmapInfoHeader header{};
  Bytes rgba;
};

Decoded Decode(Bytes file, int32_t w = 0, int32_t h = 0) {
  Decoded r;
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  TiffDecoder* d = nullptr;
  r.open = TiffDecoderOpen(st, &d);
  if (r.open == CodecOk) {
    if (w || h) TiffDecoderSetProperty(d, &w, &h);
    TiffDecoderGetProperty(d, &r.header);
    r.width = r.header.biWidth;
    r.height = r.header.biHeight;
    r.rgba.assign(size_t{4} * r.width * r.height, 0);
    for (int32_t y = 0; y < r.height && r.rows == CodecOk; ++y) {
      int32_t idx = -1, got = 0;
      r.rows = TiffDecoderReadRows(d, r.rgba.data() + size_t{4} * r.width * y, 1, &idx, &got);
      EXPECT_EQ(idx, y);
    }
    int32_t idx = 0, got = 0;
    EXPECT_EQ(TiffDecoderReadRows(d, r.rgba.data(), 1, &idx, &got), CodecUnsupported);  // past the end
    TiffDecoderClose(d);
  }
  CodecStreamClose(st);
  return r;
}

TEST(TiffDecoder, TiffcpLayoutsMatchLibtiff) {
  TempDir dir;
  const std::string src = (dir.path / "src.tif").string();
  const std::string pal = (dir.path / "pal.tif").string();
  ASSERT_TRUE(Shell("convert -size 300x270 -seed 3 plasma:fractal -depth 8 -compress none " + src));
  ASSERT_TRUE(Shell("convert " + src + " -colors 60 -type Palette -compress none " + pal));
  struct Case {
    const char* name;
    std::string input, options;
  } cases[] = {
      {"strips little-endian", src, "-L -s -r 7"},
      {"strips big-endian lzw", src, "-B -s -r 16 -c lzw"},
      {"single strip zip", src, "-s -r 100000 -c zip"},
      {"tiles little-endian", src, "-L -t -w 64 -l 48"},
      {"tiles big-endian packbits", src, "-B -t -w 256 -l 256 -c packbits"},
      {"palette strips", pal, "-B -s -r 5"},
      {"palette tiles", pal, "-L -t -w 32 -l 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path / "out.tif";
    ASSERT_TRUE(Shell("tiffcp " + c.options + " " + c.input + " " + out.string()));
    uint32_t w = 0, h = 0;
    const Bytes ref = LibtiffRgba(out, &w, &h);
    const Decoded d = Decode(ReadFile(out));
    ASSERT_EQ(d.open, CodecOk);
    ASSERT_EQ(d.rows, CodecOk);
    ASSERT_EQ(static_cast<uint32_t>(d.width), w);
    ASSERT_EQ(static_cast<uint32_t>(d.height), h);
    EXPECT_TRUE(d.rgba == ref);
  }

  // Reduced output picks rows and columns: 2000x1000 asked for 500x500 gives 500x250.
  const fs::path wide = dir.path / "wide.tif";
  ASSERT_TRUE(Shell("convert -size 2000x1000 gradient: -depth 8 -compress none " + wide.string()));
  uint32_t w = 0, h = 0;
  const Bytes ref = LibtiffRgba(wide, &w, &h);
  const Decoded small = Decode(ReadFile(wide), 500, 500);
  ASSERT_EQ(small.width, 500);
  ASSERT_EQ(small.height, 250);
  for (int y : {0, 100, 249})
    for (int x : {0, 7, 499})
      EXPECT_EQ(
          std::memcmp(&small.rgba[4 * (size_t(y) * 500 + x)], &ref[4 * (size_t(y) * 4 * 2000 + x * 4)], 4),
          0);
  const Decoded full = Decode(ReadFile(wide), 4000, 4000);
  EXPECT_EQ(full.width, 2000);
}

TEST(TiffDecoder, RefusedFilesReportFailure) {
  for (Bytes junk : {Bytes{}, Bytes(100, 'x'), Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}) {
    const Decoded d = Decode(junk);
    EXPECT_NE(d.open, CodecOk);
  }
  EXPECT_EQ(TiffDecoderOpen(nullptr, nullptr), CodecBadArgument);
}

Bytes Encode(const BitmapInfoHeader& h, const Bytes& rows, const uint8_t* palette = nullptr) {
  CodecStream* st = CodecStreamOpenMemory(nullptr, 0);
  TiffEncoder* e = nullptr;
  EXPECT_EQ(TiffEncoderOpen(st, &h, &e), CodecOk);
  if (palette) {
    EXPECT_EQ(TiffEncoderSetProperty(e, palette), CodecOk);
  }
  const size_t stride = rows.size() / static_cast<size_t>(h.biHeight);
  for (int32_t y = 0; y < h.biHeight; ++y) {
    int32_t n = 0;
    EXPECT_EQ(TiffEncoderWriteRows(e, 0, 1, rows.data() + stride * y, &n), CodecOk);
    EXPECT_EQ(n, 1);
  }
  EXPECT_EQ(TiffEncoderClose(e), CodecOk);
  Bytes out(static_cast<size_t>(CodecStreamGetSize(st)));
  CodecStreamSeek(st, CodecSeekStart, 0);
  CodecStreamRead(st, out.data(), static_cast<int32_t>(out.size()));
  CodecStreamClose(st);
  return out;
}

TEST(TiffEncoder, WrittenFilesReadBackByLibtiffAndTools) {
  TempDir dir;
  BitmapInfoHeader h24{40, 5, 4, 1, 24, 0, 0, 3937, 3937, 0, 0};
  Bytes rows(15 * 4);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 13);
  const fs::path rgb = dir.path / "rgb.tif";
  const Bytes file = Encode(h24, rows);
  std::ofstream(rgb, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  TIFF* t = TIFFOpen(rgb.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t spp = 0, bps = 0, comp = 0, photo = 0, orient = 0, unit = 0;
  uint32_t rps = 0;
  float xres = 0;
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
  TIFFGetField(t, TIFFTAG_ORIENTATION, &orient);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rps);
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
  TIFFClose(t);
  EXPECT_EQ(spp, 3);
  EXPECT_EQ(bps, 8);
  EXPECT_EQ(comp, COMPRESSION_PACKBITS);
  EXPECT_EQ(photo, PHOTOMETRIC_RGB);
  EXPECT_EQ(orient, ORIENTATION_TOPLEFT);
  EXPECT_EQ(rps, 3u);
  // The resolution is written in the unit the file declares.
  EXPECT_EQ(unit, RESUNIT_CENTIMETER);
  EXPECT_NEAR(xres, 39.37, 0.01);
  const Decoded back = Decode(file);
  EXPECT_EQ(back.header.biXPelsPerMeter, 3937);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(back.rgba[4 * i], rows[3 * i]);
    EXPECT_EQ(back.rgba[4 * i + 2], rows[3 * i + 2]);
  }
  ASSERT_TRUE(Shell("tiffinfo -D " + rgb.string()));
  const fs::path raw = dir.path / "rgb.raw";
  ASSERT_TRUE(Shell("convert " + rgb.string() + " -depth 8 rgb:" + raw.string()));
  EXPECT_EQ(ReadFile(raw), rows);

  // A paletted 8-bit image: Photometric 3, ColorMap within 0 to 255.
  BitmapInfoHeader h8{40, 4, 2, 1, 8, 0, 0, 0, 0, 16, 0};
  Bytes pal(64);
  for (int i = 0; i < 16; ++i) pal[4 * i + 2] = static_cast<uint8_t>(i * 16);
  const Bytes palFile = Encode(h8, Bytes{0, 1, 2, 3, 15, 14, 13, 12}, pal.data());
  const fs::path pt = dir.path / "pal.tif";
  std::ofstream(pt, std::ios::binary).write(reinterpret_cast<const char*>(palFile.data()), palFile.size());
  t = TIFFOpen(pt.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b));
  EXPECT_EQ(photo, PHOTOMETRIC_PALETTE);
  EXPECT_EQ(r[15], 240);
  TIFFClose(t);
  uint32_t w = 0, hh = 0;
  const Bytes ref = LibtiffRgba(pt, &w, &hh);
  EXPECT_EQ(Decode(palFile).rgba, ref);
}

}  // namespace
