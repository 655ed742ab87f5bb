/*
 * Checks the TIFF reader and writer against independent implementations: libtiff's own RGBA reader
 * and the tiffcp, tiffinfo and convert command line tools, which must be installed. Decode takes a
 * file's bytes through open, optional resizing, row reads and close, and Encode takes rows the
 * opposite way; both work on memory streams. The tools and libtiff work on paths, so fixtures and
 * encoder output pass through a temporary directory. Alpha fixtures are computed from a formula,
 * which lets the expected pixels be worked out without decoding anything.
 */
#include "codec/tiff/TiffCodec.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>
#include "codec/tests/TestFiles.h"

#include <algorithm>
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
  // An unreadable file gives an empty result and leaves w and h untouched, so callers set them to
  // 0 beforehand.
  if (!t) return {};
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, h);
  Bytes px(size_t{4} * *w * *h);
  // libtiff's plain RGBA call puts the bottom row first; asking for the top-left orientation lets
  // the result be compared byte for byte with Decode's rows.
  TIFFReadRGBAImageOriented(t, *w, *h, reinterpret_cast<uint32_t*>(px.data()), ORIENTATION_TOPLEFT, 0);
  TIFFClose(t);
  return px;
}

struct Decoded {
  // Starts as a value other than CodecOk, so a result that was never filled in cannot pass for a
  // successful open.
  CodecStatus open = -1;
  CodecStatus rows = 0;
  int32_t width = 0, height = 0;
  BitmapInfoHeader header{};
  Bytes rgba;
};

// Runs the whole reader over one file. The bytes are taken by value and so outlive the stream
// opened over them. A w and h of 0 leave the output at full size.
Decoded Decode(Bytes file, int32_t w = 0, int32_t h = 0) {
  Decoded r;
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  TiffDecoder* d = nullptr;
  r.open = TiffDecoderOpen(st, &d);
  if (r.open == CodecOk) {
    if (w || h) TiffDecoderSetProperty(d, &w, &h);
    // Has to follow the resize request: the header describes the output size, and the buffer and
    // row loop below are measured by it.
    TiffDecoderGetProperty(d, &r.header);
    r.width = r.header.biWidth;
    r.height = r.header.biHeight;
    r.rgba.assign(size_t{4} * r.width * r.height, 0);
    for (int32_t y = 0; y < r.height && r.rows == CodecOk; ++y) {
      // The index starts at -1 so that a call which never sets it is not mistaken for one that
      // delivered row 0.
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
  // The fixed seed gives the same picture on each run. 300 x 270 fits none of the tile sizes
  // below: 64 x 48 tiles leave a last column 44 pixels wide and a last row 30 high, and strips of
  // 7 rows leave a last one of 4.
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
  // tiffcp rewrites the same picture in each layout, and libtiff's reading of that very file is
  // the reference, so any difference lies in the decoding and not in the fixture.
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
    // Compared as a bool, because a failing EXPECT_EQ would try to print two arrays of 324000
    // bytes.
    EXPECT_TRUE(d.rgba == ref);
  }

  // Reduced output picks rows and columns: 2000x1000 asked for 500x500 gives 500x250.
  const fs::path wide = dir.path / "wide.tif";
  ASSERT_TRUE(Shell("convert -size 2000x1000 gradient: -depth 8 -compress none " + wide.string()));
  uint32_t w = 0, h = 0;
  const Bytes ref = LibtiffRgba(wide, &w, &h);
  // The width needs a reduction by 4 and the height only by 2; the larger factor is used for both,
  // hence 250 rows rather than 500.
  const Decoded small = Decode(ReadFile(wide), 500, 500);
  ASSERT_EQ(small.width, 500);
  ASSERT_EQ(small.height, 250);
  // Output pixel (x, y) must equal source pixel (4x, 4y), with no averaging: (7, 100) is compared
  // with (28, 400), and the last one, (499, 249), with (1996, 996).
  for (int y : {0, 100, 249})
    for (int x : {0, 7, 499})
      EXPECT_EQ(
          std::memcmp(&small.rgba[4 * (size_t(y) * 500 + x)], &ref[4 * (size_t(y) * 4 * 2000 + x * 4)], 4),
          0);
  // A request larger than the image does not enlarge it.
  const Decoded full = Decode(ReadFile(wide), 4000, 4000);
  EXPECT_EQ(full.width, 2000);
}

TEST(TiffDecoder, RefusedFilesReportFailure) {
  // An empty file, one with no TIFF signature, and one that starts like a TIFF but has nothing to
  // describe an image. Decode skips the row loop for them and just closes the stream.
  for (Bytes junk : {Bytes{}, Bytes(100, 'x'), Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}) {
    const Decoded d = Decode(junk);
    EXPECT_NE(d.open, CodecOk);
  }
  EXPECT_EQ(TiffDecoderOpen(nullptr, nullptr), CodecBadArgument);
}

// Writes a complete TIFF into memory and returns its bytes. A palette, where given, is set before
// the first row.
Bytes Encode(const BitmapInfoHeader& h, const Bytes& rows, const uint8_t* palette = nullptr) {
  CodecStream* st = CodecStreamOpenMemory(nullptr, 0);
  TiffEncoder* e = nullptr;
  EXPECT_EQ(TiffEncoderOpen(st, &h, &e), CodecOk);
  if (palette) {
    EXPECT_EQ(TiffEncoderSetProperty(e, palette), CodecOk);
  }
  // The stride follows from the data, so rows must hold biHeight rows of equal length: 60 bytes
  // over 4 rows give 15, without the padding a BMP row would have.
  const size_t stride = rows.size() / static_cast<size_t>(h.biHeight);
  for (int32_t y = 0; y < h.biHeight; ++y) {
    int32_t n = 0;
    EXPECT_EQ(TiffEncoderWriteRows(e, 0, 1, rows.data() + stride * y, &n), CodecOk);
    EXPECT_EQ(n, 1);
  }
  // Closing writes the directory, so the size may be taken only afterwards; before that the stream
  // does not hold a finished file.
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
  // 13 is odd, so the 60 bytes are all different modulo 256, and a swapped channel or misplaced
  // row cannot go unnoticed.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 13);
  const fs::path rgb = dir.path / "rgb.tif";
  const Bytes file = Encode(h24, rows);
  // The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
  // file before libtiff opens it.
  std::ofstream(rgb, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  TIFF* t = TIFFOpen(rgb.c_str(), "r");
  ASSERT_NE(t, nullptr);
  // TIFFGetField is variadic and stores through the pointer unchecked, so each variable must have
  // the exact type libtiff uses for its tag.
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
  // Three rows a strip splits this 4-row image into strips of 3 rows and 1 row, so a short last
  // strip is written as well.
  EXPECT_EQ(rps, 3u);
  // The resolution is written in the unit the file declares.
  EXPECT_EQ(unit, RESUNIT_CENTIMETER);
  // 3937 pixels per metre divided by 100 are 39.37 per centimetre; the decoder's header must bring
  // back 3937.
  EXPECT_NEAR(xres, 39.37, 0.01);
  const Decoded back = Decode(file);
  EXPECT_EQ(back.header.biXPelsPerMeter, 3937);
  // Decoded pixels are 4 bytes apart and source pixels 3. Checking both red and blue shows that
  // the two were not exchanged.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(back.rgba[4 * i], rows[3 * i]);
    EXPECT_EQ(back.rgba[4 * i + 2], rows[3 * i + 2]);
  }
  ASSERT_TRUE(Shell("tiffinfo -D " + rgb.string()));
  const fs::path raw = dir.path / "rgb.raw";
  ASSERT_TRUE(Shell("convert " + rgb.string() + " -depth 8 rgb:" + raw.string()));
  // The raw file has no header, so it must be exactly the 60 bytes that went in.
  EXPECT_EQ(ReadFile(raw), rows);

  // A paletted 8-bit image: Photometric 3, ColorMap within 0 to 255.
  BitmapInfoHeader h8{40, 4, 2, 1, 8, 0, 0, 0, 0, 16, 0};
  Bytes pal(64);
  // Byte 2 of a palette entry is red, so entry i is a pure red of i x 16 and entry 15 holds 240.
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
  // The map holds plain 8-bit values; scaled to 16 bits, this entry would be 61680. The arrays
  // belong to libtiff, so they are read before TIFFClose.
  EXPECT_EQ(r[15], 240);
  TIFFClose(t);
  uint32_t w = 0, hh = 0;
  const Bytes ref = LibtiffRgba(pt, &w, &hh);
  EXPECT_EQ(Decode(palFile).rgba, ref);
}

// A 4-sample RGB file with one alpha sample, written by libtiff: 8 or 16 bits, samples interleaved
// or in planes, strips or tiles, the alpha straight or associated.
struct AlphaFile {
  uint16_t bits;
  bool planar, tiled;
  uint16_t alphaKind;  // EXTRASAMPLE_UNASSALPHA or EXTRASAMPLE_ASSOCALPHA
};

// Not multiples of the block sizes: 16 x 16 tiles make 3 columns and 2 rows with 5 pixels used in
// the last of each, and strips of 5 rows end with a single row.
constexpr uint32_t kAlphaW = 37, kAlphaH = 21;

// The sample of channel c at (x, y): 16-bit values spread over the whole range.
uint32_t AlphaSample(const AlphaFile& f, uint32_t x, uint32_t y, uint32_t c) {
  // The x * y term makes alpha vary differently from the colours. At (2, 1) alpha is (58 + 53 +
  // 213 + 2) % 256 = 70, and in 16 bits 70 * 256 + 62 = 17982.
  const uint32_t v = (x * 29 + y * 53 + c * 71 + (c == 3 ? x * y : 0)) % 256;
  if (f.alphaKind == EXTRASAMPLE_ASSOCALPHA && c < 3) {
    // The recursion goes one level deep, since channel 3 skips this branch. The shift brings a
    // 16-bit alpha back to its high byte, 17982 to 70; red at (2, 1) is 111, stored in 8 bits as
    // 111 * 70 / 255 = 30.
    const uint32_t a = AlphaSample(f, x, y, 3) >> (f.bits == 16 ? 8 : 0);
    return (f.bits == 16 ? v * 256 + 3 : v) * a / 255;  // colour never above its alpha
  }
  return f.bits == 16 ? v * 256 + (x % 7) * 31 : v;
}

bool WriteAlphaFile(const fs::path& path, const AlphaFile& f) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kAlphaW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kAlphaH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, f.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  const uint16_t extra[1] = {f.alphaKind};
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  const uint32_t bw = f.tiled ? 16 : kAlphaW, bh = f.tiled ? 16 : 5;  // tile or strip
  if (f.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, bw);
    TIFFSetField(t, TIFFTAG_TILELENGTH, bh);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, bh);
  }
  // With separate planes a block holds one sample per pixel and the outer loop runs once per
  // channel; interleaved, a single pass writes all four.
  const uint32_t bytes = f.bits / 8, perPixel = f.planar ? 1 : 4;
  bool ok = true;
  for (uint32_t plane = 0; plane < (f.planar ? 4u : 1u); ++plane)
    for (uint32_t y0 = 0; y0 < kAlphaH; y0 += bh)
      for (uint32_t x0 = 0; x0 < kAlphaW; x0 += bw) {
        // The last strip holds just the rows that are left, 1 at y0 = 20. A tile is always written
        // at full size, and its part outside the image keeps the zeros the vector starts with.
        const uint32_t rows = f.tiled ? bh : std::min(bh, kAlphaH - y0);
        std::vector<uint8_t> block(size_t{bw} * rows * perPixel * bytes, 0);
        for (uint32_t y = 0; y < rows && y0 + y < kAlphaH; ++y)
          for (uint32_t x = 0; x < bw && x0 + x < kAlphaW; ++x)
            for (uint32_t c = 0; c < perPixel; ++c) {
              const uint32_t v = AlphaSample(f, x0 + x, y0 + y, f.planar ? plane : c);
              const size_t at = ((size_t{y} * bw + x) * perPixel + c) * bytes;
              if (bytes == 1) {
                block[at] = static_cast<uint8_t>(v);
              } else {
                const uint16_t w16 = static_cast<uint16_t>(v);
                // Samples are stored in the machine's byte order, which is what libtiff expects
                // from its callers.
                std::memcpy(&block[at], &w16, 2);
              }
            }
        // libtiff returns the number of bytes written, or -1, so anything but n marks the fixture
        // as failed while the remaining blocks are still tried.
        const tmsize_t n = static_cast<tmsize_t>(block.size());
        if (f.tiled)
          ok &= TIFFWriteEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, static_cast<uint16_t>(plane)),
                                     block.data(), n) == n;
        else
          ok &= TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, y0, static_cast<uint16_t>(plane)), block.data(),
                                      n) == n;
      }
  // Closing writes the directory; until then the file cannot be read back.
  TIFFClose(t);
  return ok;
}

TEST(TiffDecoder, StraightAlphaStaysStraightAssociatedStaysAsStored) {
  TempDir dir;
  const AlphaFile files[] = {
      {8, false, false, EXTRASAMPLE_UNASSALPHA}, {8, true, false, EXTRASAMPLE_UNASSALPHA},
      {16, false, true, EXTRASAMPLE_UNASSALPHA}, {16, true, true, EXTRASAMPLE_UNASSALPHA},
      {8, false, true, EXTRASAMPLE_UNASSALPHA},  {8, false, false, EXTRASAMPLE_ASSOCALPHA},
      {16, true, false, EXTRASAMPLE_ASSOCALPHA},
  };
  for (const AlphaFile& f : files) {
    SCOPED_TRACE(std::to_string(f.bits) + (f.planar ? " bits, planes, " : " bits, interleaved, ") +
                 (f.tiled ? "tiles, " : "strips, ") +
                 (f.alphaKind == EXTRASAMPLE_UNASSALPHA ? "straight" : "associated"));
    const fs::path path = dir.path / "alpha.tif";
    ASSERT_TRUE(WriteAlphaFile(path, f));
    const Decoded d = Decode(ReadFile(path));
    ASSERT_EQ(d.open, CodecOk);
    ASSERT_EQ(d.rows, CodecOk);
    ASSERT_EQ(d.rgba.size(), size_t{4} * kAlphaW * kAlphaH);
    // The samples as stored, 16 bits rounded to 8 as libtiff rounds them.
    Bytes want(d.rgba.size());
    for (uint32_t y = 0; y < kAlphaH; ++y)
      for (uint32_t x = 0; x < kAlphaW; ++x)
        for (uint32_t c = 0; c < 4; ++c) {
          const uint32_t v = AlphaSample(f, x, y, c);
          // Rounds to the nearest 8-bit value, since 65535 / 257 is 255: 17982 becomes 18110 / 257
          // = 70.
          want[(size_t{y} * kAlphaW + x) * 4 + c] = static_cast<uint8_t>(f.bits == 16 ? (v + 128) / 257 : v);
        }
    EXPECT_TRUE(d.rgba == want);
    uint32_t w = 0, h = 0;
    const Bytes libtiff = LibtiffRgba(path, &w, &h);
    if (f.alphaKind == EXTRASAMPLE_ASSOCALPHA) {
      EXPECT_TRUE(d.rgba == libtiff) << "premultiplied files read as libtiff reads them";
    } else {
      // Guards the fixture itself: if both readings agreed, this case could not tell straight
      // alpha from premultiplied.
      EXPECT_FALSE(d.rgba == libtiff) << "libtiff's RGBA reading premultiplies the fixture";
      // ImageMagick reads straight alpha as it stands (its 16-to-8-bit rounding differs by 1).
      const fs::path raw = dir.path / "alpha.rgba";
      ASSERT_TRUE(Shell("convert " + path.string() + " -depth 8 rgba:" + raw.string()));
      const Bytes im = ReadFile(raw);
      ASSERT_EQ(im.size(), want.size());
      int worst = 0;
      // Takes the largest difference over all bytes, so a single wrong pixel is enough to exceed
      // the limit.
      for (size_t i = 0; i < im.size(); ++i) worst = std::max(worst, std::abs(int(im[i]) - int(d.rgba[i])));
      EXPECT_LE(worst, f.bits == 16 ? 1 : 0) << "ImageMagick's reading";
    }
  }
}

}  // namespace
