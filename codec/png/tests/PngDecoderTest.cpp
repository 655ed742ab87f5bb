/*
 * Builds small PNG files in memory chunk by chunk, decodes them and compares exact output bytes,
 * or the status when a file is refused. The bytes given to Image carry a filter type ahead of each
 * row, so a 1x1 RGB image is four bytes. The mode passed to Decode picks the layout: 0 is one grey
 * byte, 1 red-green-blue, 2 blue-green-red, 3 the same with alpha, 4 and 5 are 16-bit. Tests of
 * properties and open errors drive the decoder directly: open a memory stream, put it in the open
 * record, open the decoder, query it, then close the decoder before the stream.
 */
#include "codec/png/PngDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/png/tests/PngTestUtil.h"

namespace {

using pngtest::Builder;
using pngtest::Decode;
using pngtest::Ihdr;
using Bytes = std::vector<uint8_t>;

TEST(PngDecoder, OutputLayoutsAndTransparency) {
  // RGBA (255, 0, 0, 128) without bKGD.
  auto rgba = Builder().Add("IHDR", Ihdr(1, 1, 8, 6)).Image({0, 255, 0, 0, 128}).file;
  // Mode 2 has no alpha byte, so the pixel is blended onto white: blue and green become (0 * 128 +
  // 255 * 127) / 255 = 127, and red stays 255.
  EXPECT_EQ(Decode(rgba, 2).pixels, (Bytes{127, 127, 255}));
  EXPECT_EQ(Decode(rgba, 3).pixels, (Bytes{0, 0, 255, 128}));
  auto red = Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Image({0, 255, 0, 0}).file;
  // Pure red tells the two 16-bit layouts apart: mode 5 has it in the top five bits (0xF800), mode
  // 4 in the low five (0x001F), both stored low byte first.
  EXPECT_EQ(Decode(red, 5).pixels, (Bytes{0x00, 0xF8}));
  EXPECT_EQ(Decode(red, 4).pixels, (Bytes{0x1F, 0x00}));
  EXPECT_EQ(Decode(red, 1).pixels, (Bytes{255, 0, 0}));

  auto grey8 = Builder().Add("IHDR", Ihdr(2, 1, 8, 0)).Add("tRNS", {0, 0}).Image({0, 0, 77}).file;
  // Grey 0 is the tRNS sample, so mode 2 turns it white. For 8-bit grey, mode 3 keeps the sample
  // with alpha 255, unlike the 2-bit case that follows.
  EXPECT_EQ(Decode(grey8, 2).pixels, (Bytes{255, 255, 255, 77, 77, 77}));
  EXPECT_EQ(Decode(grey8, 3).pixels, (Bytes{0, 0, 0, 255, 77, 77, 77, 255}));

  // 2-bit grey, samples 2 and 1, tRNS sample 2.
  auto grey2 = Builder().Add("IHDR", Ihdr(2, 1, 2, 0)).Add("tRNS", {0, 2}).Image({0, 0x90}).file;
  // 0x90 starts with the bits 10 01. Two-bit samples are scaled by 85, so 2 gives 170 and 1 gives
  // 85.
  EXPECT_EQ(Decode(grey2, 3).pixels, (Bytes{170, 170, 170, 0, 85, 85, 85, 255}));
  EXPECT_EQ(Decode(grey2, 2).pixels, (Bytes{255, 255, 255, 85, 85, 85}));

  // 1-bit grey 10 wide, tRNS 0: the partial last byte follows the same rule.
  auto grey1 = Builder().Add("IHDR", Ihdr(10, 1, 1, 0)).Add("tRNS", {0, 0}).Image({0, 0x00, 0x40}).file;
  // Pixels 0 to 8 are sample 0 and turn white through tRNS; pixel 9 is the one set bit (0x40 in
  // the second byte) and is white by itself.
  const auto g1 = Decode(grey1, 1).pixels;
  ASSERT_EQ(g1.size(), 30u);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(g1[3 * x], 255) << x;

  // tRNS sample 1 and black bKGD in the 16-bit modes: every pixel 0, interlaced or not, reduced or not.
  for (uint8_t interlace : {0, 1}) {
    auto b = Builder().Add("IHDR", Ihdr(4, 2, 1, 0, interlace)).Add("tRNS", {0, 1}).Add("bKGD", {0, 0});
    // A 4x2 Adam7 image has pixels in passes 0, 3, 5 and 6 only, one row in each, hence four
    // filter bytes. The plain form has two rows, and its 0xA0 mixes both samples: 1 becomes the
    // black background and 0 is black already.
    const Bytes raw = interlace ? Bytes{0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0} : Bytes{0, 0xF0, 0, 0xA0};
    auto file = b.Image(raw).file;
    for (uint32_t mode : {4u, 5u})
      for (uint32_t w : {0u, 2u}) {
        const auto d = Decode(file, mode, w);
        ASSERT_EQ(d.rows, 0);
        for (uint8_t v : d.pixels) EXPECT_EQ(v, 0);
      }
  }

  // Palette with three tRNS entries: composited onto white in mode 2, entries beyond opaque.
  auto pal = Builder()
                 .Add("IHDR", Ihdr(4, 1, 8, 3))
                 .Add("PLTE", {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90})
                 .Add("tRNS", {0, 255, 128})
                 .Image({0, 0, 1, 2, 3})
                 .file;
  // Entry 2 has alpha 128, so its blue is (60 * 128 + 255 * 127) / 255 = 157; green and red come
  // to 152 and 147 the same way. Entry 0 has alpha 0 and vanishes into white.
  EXPECT_EQ(Decode(pal, 2).pixels, (Bytes{255, 255, 255, 30, 20, 10, 157, 152, 147, 90, 80, 70}));
  EXPECT_EQ(Decode(pal, 3).pixels, (Bytes{0, 0, 0, 0, 30, 20, 10, 255, 60, 50, 40, 128, 90, 80, 70, 255}));

  // 16-bit RGB with tRNS: only the high bytes are compared.
  auto rgb16 = Builder()
                   .Add("IHDR", Ihdr(2, 1, 16, 2))
                   .Add("tRNS", {0x12, 0x00, 0x34, 0x00, 0x56, 0x00})
                   .Add("bKGD", {0, 9, 0, 9, 0, 9})
                   .Image({0, 0x12, 0xFF, 0x34, 0x01, 0x56, 0x77, 0x12, 0, 0x34, 0, 0x57, 0})
                   .file;
  // 0x12FF, 0x3401, 0x5677 matches the tRNS colour in its high bytes and becomes the background,
  // whose samples of 0x0009 have a high byte of 0. The second pixel differs in blue (0x57) and
  // stays.
  EXPECT_EQ(Decode(rgb16, 1).pixels, (Bytes{0, 0, 0, 0x12, 0x34, 0x57}));

  // Grey with alpha, opaque: its grey level.
  auto ga = Builder().Add("IHDR", Ihdr(1, 1, 8, 4)).Image({0, 200, 255}).file;
  EXPECT_EQ(Decode(ga, 1).pixels, (Bytes{200, 200, 200}));
}

TEST(PngDecoder, ReductionInterlaceAndFilters) {
  Bytes raw;
  for (int y = 0; y < 10; ++y) {
    raw.push_back(0);
    // Each value spells its position, so 36 in the output can only come from row 3, column 6.
    for (int x = 0; x < 10; ++x) raw.push_back(static_cast<uint8_t>(y * 10 + x));
  }
  auto file = Builder().Add("IHDR", Ihdr(10, 10, 8, 0)).Image(raw).file;
  const auto d = Decode(file, 0, 3, 3);
  EXPECT_EQ(d.width, 3u);
  // Reduction picks single pixels and does no averaging: rows and columns 0, 3 and 6 are taken.
  EXPECT_EQ(d.pixels, (Bytes{0, 3, 6, 30, 33, 36, 60, 63, 66}));

  // Over-large and zero sizes are written back as the image's.
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, pngtest::Alloc, pngtest::Release};
  PngDecoder* dec = nullptr;
  ASSERT_EQ(PngDecoderOpen(&dec, &rec), 0);
  for (uint32_t v : {0u, 11u}) {
    uint32_t w = v;
    // The call succeeds and corrects the caller's variable in place, so callers must read the size
    // back instead of trusting what they asked for.
    EXPECT_EQ(PngDecoderSetProperty(dec, PngPropOutputWidth, &w, nullptr), 0);
    EXPECT_EQ(w, 10u);
  }
  // Id 3 can't be read. The output pointer is the decoder handle itself, so a refused call that
  // still wrote to it would break the close that follows.
  EXPECT_EQ(PngDecoderGetProperty(dec, 3, &dec, nullptr), kPngDecoderFailure);
  PngDecoderClose(&dec);
  // Closing clears the caller's handle. The stream stays the caller's and is closed separately
  // afterwards.
  EXPECT_EQ(dec, nullptr);
  CodecStreamClose(st);

  // Columns past 65535 are still addressed when reducing a very wide image.
  Bytes wideRow(70001, 0);
  for (uint32_t x = 0; x < 70000; ++x) wideRow[1 + x] = static_cast<uint8_t>(x / 1000);
  const auto wide = Decode(Builder().Add("IHDR", Ihdr(70000, 1, 8, 0)).Image(wideRow).file, 0, 3);
  // The samples come from columns 0, 23333 and 46666, which hold 0, 23 and 46. A width cut to 16
  // bits would be 4464 and give 0, 1, 2.
  EXPECT_EQ(wide.pixels, (Bytes{0, 23, 46}));

  // Interlaced 1x1 and 3-wide images.
  auto one = Builder().Add("IHDR", Ihdr(1, 1, 8, 2, 1)).Image({0, 1, 2, 3}).file;
  const auto o = Decode(one, 1);
  // All seven passes are reported although a 1x1 image has pixels in pass 0 alone.
  EXPECT_EQ(o.passes, 7u);
  EXPECT_EQ(o.pixels, (Bytes{1, 2, 3}));
  // 3x1 Adam7: pass 0 column 0, pass 3 column 2, pass 5 column 1.
  auto three = Builder().Add("IHDR", Ihdr(3, 1, 8, 0, 1)).Image({0, 10, 0, 30, 0, 20}).file;
  EXPECT_EQ(Decode(three, 0).pixels, (Bytes{10, 20, 30}));

  // Filter type 7: the first data byte becomes 0, the rest stays.
  auto f7 = Builder().Add("IHDR", Ihdr(3, 1, 8, 0)).Image({7, 5, 6, 7}).file;
  EXPECT_EQ(Decode(f7, 0).pixels, (Bytes{0, 6, 7}));
  // Sub, Up, Average and Paeth over two rows.
  auto filt = Builder().Add("IHDR", Ihdr(2, 4, 8, 0)).Image({1, 10, 5, 2, 1, 1, 3, 2, 2, 4, 1, 250}).file;
  // Average: 2 + (0 + 11) / 2 = 7, then 2 + (7 + 16) / 2 = 13, halves rounded down. Paeth: 1 + 7 =
  // 8; then left 8, up 13 and corner 7 predict 14, up is nearest, and 250 + 13 wraps to 7.
  EXPECT_EQ(Decode(filt, 0).pixels, (Bytes{10, 15, 11, 16, 7, 13, 8, 7}));
}

TEST(PngDecoder, HeaderProperties) {
  auto file = Builder()
                  .Add("IHDR", Ihdr(1, 1, 8, 3))
                  .Add("gAMA", {0, 0, 0xB1, 0x8F})
                  .Add("tRNS", {0})  // before PLTE: skipped
                  .Add("PLTE", Bytes(48, 7))
                  .Add("bKGD", {16})  // index past the palette: ignored
                  .Add("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1})
                  .Add("tEXt", {'a', 0, 'b'})
                  .Add("prIv", {1, 2})
                  .Image({0, 0})
                  .file;
  // Bytes after IEND must not make the open fail.
  file.insert(file.end(), {'t', 'r', 'a', 'i', 'l'});
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, pngtest::Alloc, pngtest::Release};
  PngDecoder* d = nullptr;
  ASSERT_EQ(PngDecoderOpen(&d, &rec), 0);
  // Captures d by reference, so the same helper reads the second decoder opened further down.
  auto get = [&](uint32_t id) {
    uint32_t v = 0;
    EXPECT_EQ(PngDecoderGetProperty(d, id, &v, nullptr), 0);
    return v;
  };
  EXPECT_EQ(get(PngPropGamma), 45455u);
  EXPECT_EQ(get(PngPropTransparency), 0u);
  EXPECT_EQ(get(PngPropHasBackground), 0u);
  EXPECT_EQ(get(PngPropXPelsPerMeter), 2835u);
  EXPECT_EQ(get(PngPropBitCount), 8u);
  // PLTE holds 48 / 3 = 16 entries, yet the count reported is the full 256 of an 8-bit image. The
  // same 16 entries put bKGD index 16 just past the end.
  EXPECT_EQ(get(PngPropColorsUsed), 256u);
  PngBackground bg{};
  PngDecoderGetProperty(d, PngPropBackground, &bg, nullptr);
  EXPECT_EQ(bg.index, 0);
  // With bKGD ignored, the background record falls back to index 0 and white.
  EXPECT_EQ(bg.red, 255);
  PngDecoderClose(&d);
  CodecStreamClose(st);

  auto noPhys = Builder().Add("IHDR", Ihdr(1, 1, 16, 0)).Add("tRNS", {0x12, 0xAB}).Image({0, 0, 0}).file;
  st = CodecStreamOpenMemory(noPhys.data(), static_cast<int32_t>(noPhys.size()));
  rec.stream = st;
  ASSERT_EQ(PngDecoderOpen(&d, &rec), 0);
  // Without pHYs the density defaults to 3779 pixels a metre, about 96 dots an inch.
  EXPECT_EQ(get(PngPropXPelsPerMeter), 3779u);
  PngTransparentColor tc{};
  PngDecoderGetProperty(d, PngPropTransparentColor, &tc, nullptr);
  // For 16-bit grey the transparent sample 0x12AB is reported by its high byte.
  EXPECT_EQ(tc.grey, 0x12);
  PngDecoderClose(&d);
  CodecStreamClose(st);
}

// Opens a file and returns the open result, with the decoder's own status in *status. A refused
// open can still hand back a decoder, which is how the reason is read and why it must be closed
// even on failure.
int32_t OpenStatus(std::vector<uint8_t> file, uint32_t* status) {
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, pngtest::Alloc, pngtest::Release};
  PngDecoder* d = nullptr;
  const int32_t r = PngDecoderOpen(&d, &rec);
  *status = 999;
  // If no decoder came back, *status keeps 999, which matches none of the statuses expected here.
  if (d) PngDecoderGetProperty(d, PngPropStatus, status, nullptr);
  PngDecoderClose(&d);
  CodecStreamClose(st);
  return r;
}

TEST(PngDecoder, DamagedFilesAreRefused) {
  const Bytes row = {0, 1, 2, 3};
  uint32_t status = 0;
  auto sig = Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Image(row).file;
  sig[1] = 'Q';
  EXPECT_EQ(OpenStatus(sig, &status), kPngDecoderFailure);
  EXPECT_EQ(status, 1u);

  // Every case returns the same failure, so the status is what tells the reasons apart. The huge
  // row has 8 bytes a pixel, and 0x1FFFFF7E * 8 = 0xFFFFFBF0 bytes lies just 1040 below the 32-bit
  // limit.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint8_t status;
  } cases[] = {
      {"bad depth", Builder().Add("IHDR", Ihdr(1, 1, 3, 2)).Image(row).file, 128},
      {"second IHDR", Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("IHDR", Ihdr(1, 1, 8, 2)).Image(row).file,
       2},
      {"IEND first", Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("IEND", {}).file, 129},
      {"PLTE before IHDR", Builder().Add("PLTE", {1, 2, 3}).Add("IHDR", Ihdr(1, 1, 8, 2)).Image(row).file, 6},
      {"bad PLTE length", Builder().Add("IHDR", Ihdr(1, 1, 8, 3)).Add("PLTE", {1, 2}).Image({0, 0}).file, 11},
      // Overflowing rows are refused before any buffer is made.
      {"huge row", Builder().Add("IHDR", Ihdr(0x1FFFFF7E, 1, 16, 6)).Image(row).file, 128},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenStatus(c.file, &status), kPngDecoderFailure);
    EXPECT_EQ(status, c.status);
  }

  // Header chunk with a bad checksum, unknown critical chunk: refused at open.
  EXPECT_EQ(OpenStatus(Builder().Add("IHDR", Ihdr(1, 1, 8, 2), true).Image(row).file, &status),
            kPngDecoderFailure);
  // The capital first letter marks ABCD as critical, so it can't be skipped the way the lower-case
  // prIv is in HeaderProperties.
  EXPECT_EQ(OpenStatus(Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("ABCD", {1}).Image(row).file, &status),
            kPngDecoderFailure);

  // Image data with a bad chunk checksum or a bad Adler-32: the row reports 132.
  auto badIdat =
      Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("IDAT", pngtest::Zlib(row), true).Add("IEND", {}).file;
  // The header is sound, so opening succeeds and the damage shows up only when rows are read.
  EXPECT_EQ(Decode(badIdat, 1).rows, PngStatusInflate);
  auto z = pngtest::Zlib(row);
  z.back() ^= 0x55;
  auto badAdler = Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("IDAT", z).Add("IEND", {}).file;
  EXPECT_EQ(Decode(badAdler, 1).rows, PngStatusInflate);

  // Extra bytes after the zlib trailer: 131; a non-IDAT chunk before the image is complete: 130.
  auto extra = pngtest::Zlib(row);
  extra.push_back(0);
  EXPECT_EQ(Decode(Builder().Add("IHDR", Ihdr(1, 1, 8, 2)).Add("IDAT", extra).Add("IEND", {}).file, 1).rows,
            PngStatusLeftOver);
  Bytes two = {0, 1, 2, 3, 0, 4, 5, 6};
  auto zz = pngtest::Zlib(two);
  // Four bytes are the two-byte zlib header and the start of the deflate data, so the inflater
  // still wants input when IEND arrives.
  Bytes half(zz.begin(), zz.begin() + 4);
  EXPECT_EQ(Decode(Builder().Add("IHDR", Ihdr(1, 2, 8, 2)).Add("IDAT", half).Add("IEND", {}).file, 1).rows,
            PngStatusChunkOrder);
}

TEST(PngDecoder, SplitAndTruncatedImageData) {
  Bytes raw;
  for (int y = 0; y < 64; ++y) {
    // Filter types 0 to 4 take turns, so a wrong byte in one row would spread to the rows that
    // build on it.
    raw.push_back(static_cast<uint8_t>(y % 5));
    for (int x = 0; x < 48; ++x) raw.push_back(static_cast<uint8_t>(x * y + 3 * x));
  }
  const auto z = pngtest::Zlib(raw);
  const auto whole = Decode(Builder().Add("IHDR", Ihdr(16, 64, 8, 2)).Image(raw).file, 1);
  ASSERT_EQ(whole.rows, 0);
  Builder split;
  split.Add("IHDR", Ihdr(16, 64, 8, 2));
  // One byte per IDAT, each followed by an empty IDAT: the inflater has to stop and resume at
  // every byte, and a chunk of length zero must not be taken for the end of the data.
  for (uint8_t b : z) {
    split.Add("IDAT", {b});
    split.Add("IDAT", {});
  }
  split.Add("IEND", {});
  EXPECT_EQ(Decode(split.file, 1).pixels, whole.pixels);

  // A file cut inside the image data delivers the complete rows, then fails.
  auto file = Builder().Add("IHDR", Ihdr(16, 64, 8, 2)).Image(raw).file;
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk, and 8 is the IDAT length and type.
  // What remains is half of the compressed data, without a checksum.
  file.resize(33 + 8 + z.size() / 2);
  const auto cut = Decode(file, 1);
  EXPECT_NE(cut.rows, 0);
  EXPECT_EQ(cut.pixels[0], whole.pixels[0]);
  // The first four rows of 48 bytes must be intact, so rows finished before the failure can be
  // used.
  EXPECT_EQ(std::memcmp(cut.pixels.data(), whole.pixels.data(), 48 * 4), 0);
}

}  // namespace
