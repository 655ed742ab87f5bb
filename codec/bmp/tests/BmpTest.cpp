/*
 * Checks the bitmap reader and writer against hand-built bytes, against each other and against
 * ImageMagick's convert, which must be installed. DecodeBmp turns a file of a supported layout
 * into top-row-first RGB, so that results can be compared whatever the bit depth, palette or row
 * order. MakeBmp builds input for the reader, and Encode drives the writer through a complete
 * session and returns the bytes. Streams live in memory; files on disk are used just where convert
 * takes part.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include "codec/tests/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/bmp/BmpDecoder.h"
#include "codec/bmp/BmpEncoder.h"

namespace {

namespace fs = std::filesystem;
using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::TempDir;

struct Image {
  int32_t width = 0, height = 0;
  Bytes rgb;  // top row first
};

// Decodes through our decoder, top row first, and expands the file layout to RGB.
CodecStatus DecodeBmp(Bytes file, Image* img, int32_t reqW = 0, int32_t reqH = 0) {
  // The file is a by-value parameter, so its bytes stay alive until the stream is closed at the
  // end.
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  BmpDecoder* d = nullptr;
  CodecStatus r = BmpDecoderOpen(st, &d);
  if (r == CodecOk) {
    int32_t w = reqW, h = reqH;
    BmpDecoderSetProperty(d, &w, &h);
    BmpDecoderToggleFlip(d, 1);
    BitmapInfoHeader info{};
    BmpDecoderGetInfo(d, &info);
    int32_t palSize = 0;
    BmpDecoderGetPalette(d, nullptr, &palSize);
    Bytes pal(static_cast<size_t>(palSize));
    BmpDecoderGetPalette(d, pal.data(), &palSize);
    // Defaults for files without bit fields, 5 bits per channel at 16 bits and 8 at 32. They count
    // on BmpDecoderGetMasks leaving the array alone when it refuses.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (info.biBitCount == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
    BmpDecoderGetMasks(d, masks);
    const uint32_t bits = info.biBitCount;
    const size_t stride = (size_t{bits} * w + 31) / 32 * 4;
    Bytes rows(stride * static_cast<size_t>(h));
    int32_t first = 0, got = 0;
    r = BmpDecoderReadRows(d, rows.data(), h, &first, &got);
    img->width = w;
    img->height = h;
    img->rgb.clear();
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = rows.data() + stride * static_cast<size_t>(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t rr = 0, gg = 0, bb = 0;
        if (bits <= 8) {
          const uint32_t bit = static_cast<uint32_t>(x) * bits;
          // The leftmost pixel sits in the highest bits. At 4 bits and x = 3, bit is 12, so byte 1
          // is shifted by 8 - 4 - 4 = 0 and its low half is the index.
          const uint32_t idx = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          // An index beyond the table stays black instead of reading past the palette.
          if (4 * idx + 2 < pal.size()) {
            bb = pal[4 * idx];
            gg = pal[4 * idx + 1];
            rr = pal[4 * idx + 2];
          }
        } else if (bits == 24) {
          bb = row[3 * x];
          gg = row[3 * x + 1];
          rr = row[3 * x + 2];
        } else {
          uint32_t px = 0;
          std::memcpy(&px, row + (bits / 8) * static_cast<uint32_t>(x), bits / 8);
          uint32_t* out[3] = {&rr, &gg, &bb};
          for (int c = 0; c < 3; ++c) {
            uint32_t m = masks[c];
            // A mask of 0 has no lowest set bit for the loop below to find.
            if (m == 0) continue;
            int shift = 0;
            while (!((m >> shift) & 1)) ++shift;
            // Scales the channel to 0..255 with rounding: a 5-bit 16 gives (16 * 255 + 15) / 31 =
            // 132, and an 8-bit value stays unchanged.
            const uint32_t max = m >> shift;
            *out[c] = (((px & m) >> shift) * 255 + max / 2) / max;
          }
        }
        img->rgb.insert(img->rgb.end(),
                        {static_cast<uint8_t>(rr), static_cast<uint8_t>(gg), static_cast<uint8_t>(bb)});
      }
    }
  }
  BmpDecoderClose(d);
  CodecStreamClose(st);
  return r;
}

TEST(BmpDecoder, ImageMagickFilesOfEveryKind) {
  TempDir dir;
  const std::string src = (dir.path / "src.png").string();
  // The fixed seed keeps the picture the same between runs. A width of 37 needs row padding at 1,
  // 4, 8 and 24 bits alike; at 24 bits, 111 bytes become 112.
  ASSERT_TRUE(Shell("convert -size 37x23 -seed 5 plasma:fractal " + src));
  struct Case {
    const char* name;
    const char* options;
    // Largest difference allowed per channel; only the 5-6-5 case gets some room, for rounding
    // when its channels are widened to 8 bits.
    int tolerance;
  } cases[] = {
      {"bgr24", "-type TrueColor BMP3:", 0},
      {"pal8", "-colors 200 -type Palette BMP3:", 0},
      {"rle8", "-colors 200 -type Palette -compress RLE BMP3:", 0},
      {"pal4", "-colors 16 -type Palette BMP3:", 0},
      {"mono", "-monochrome BMP3:", 0},
      {"v5-32", "-alpha set -channel A -evaluate set 80% +channel BMP:", 0},
      {"rgb565", "-define bmp:subtype=RGB565 BMP:", 4},
      {"os2", "-type TrueColor BMP2:", 0},
      {"os2-pal", "-colors 64 -type Palette BMP2:", 0},
      {"bottom-up v3", "-flip -flip BMP3:", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bmp = (dir.path / (std::string(c.name) + ".bmp")).string();
    const std::string raw = (dir.path / (std::string(c.name) + ".rgb")).string();
    ASSERT_TRUE(Shell("convert " + src + " " + c.options + "'" + bmp + "'"));
    // The reference is decoded from the bitmap, not from the source picture, so colours lost in
    // the conversion do not count as reader errors.
    ASSERT_TRUE(Shell("convert '" + bmp + "' -depth 8 rgb:'" + raw + "'"));
    Image img;
    ASSERT_EQ(DecodeBmp(ReadFile(bmp), &img), CodecOk);
    const Bytes ref = ReadFile(raw);
    ASSERT_EQ(img.rgb.size(), ref.size());
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(int(ref[i]) - int(img.rgb[i])));
    EXPECT_LE(worst, c.tolerance);
  }
}

// A hand-made BMP: 14 + 40 header, optional masks and table, then pixel data.
Bytes MakeBmp(int32_t w, int32_t height, uint16_t bits, uint32_t compression, const Bytes& extra,
              const Bytes& pixels, uint32_t clrUsed = 0) {
  Bytes f(54 + extra.size() + pixels.size(), 0);
  f[0] = 'B';
  f[1] = 'M';
  // Whatever is in extra, masks or table, sits between header and pixels: 12 bytes of masks put
  // the data at 66.
  const uint32_t off = 54 + static_cast<uint32_t>(extra.size());
  const uint32_t size = off + static_cast<uint32_t>(pixels.size());
  std::memcpy(&f[2], &size, 4);
  std::memcpy(&f[10], &off, 4);
  BitmapInfoHeader h{40, w, height,  1, bits, compression, static_cast<uint32_t>(pixels.size()),
                     0,  0, clrUsed, 0};
  std::memcpy(&f[14], &h, 40);
  std::copy(extra.begin(), extra.end(), f.begin() + 54);
  std::copy(pixels.begin(), pixels.end(), f.begin() + 54 + static_cast<std::ptrdiff_t>(extra.size()));
  return f;
}

TEST(BmpDecoder, HeaderChecksAndMasks) {
  CodecStream* st = nullptr;
  auto open = [&](Bytes f, BmpDecoder** d) {
    // Static, so the bytes outlive the lambda while st still refers to them. The next call
    // replaces them, so the previous stream has to be closed first.
    static Bytes keep;
    keep = std::move(f);
    st = CodecStreamOpenMemory(keep.data(), static_cast<int32_t>(keep.size()));
    return BmpDecoderOpen(st, d);
  };
  BmpDecoder* d = nullptr;
  Bytes masks(12);
  const uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(masks.data(), m, 12);
  ASSERT_EQ(open(MakeBmp(2, 1, 16, 3, masks, Bytes(4, 0)), &d), CodecOk);
  uint32_t got[3] = {};
  EXPECT_EQ(BmpDecoderGetMasks(d, got), CodecOk);
  EXPECT_EQ(got[0], 0xF800u);
  BmpDecoderClose(d);
  CodecStreamClose(st);
  ASSERT_EQ(open(MakeBmp(2, 1, 16, 0, {}, Bytes(4, 0)), &d), CodecOk);
  EXPECT_EQ(BmpDecoderGetMasks(d, got), CodecRefused);
  BmpDecoderClose(d);
  CodecStreamClose(st);

  // Each file is wrong in one respect. The 300-colour case carries all 1200 table bytes, so the
  // count itself must be what is refused. Layouts that are not accepted give CodecUnsupported,
  // whereas data ending inside the header or table gives CodecBadData.
  struct Refused {
    const char* name;
    Bytes file;
    CodecStatus status;
  } refused[] = {
      {"24-bit with colours", MakeBmp(1, 1, 24, 0, Bytes(1024), Bytes(4), 256), CodecUnsupported},
      {"8-bit with 300 colours", MakeBmp(1, 1, 8, 0, Bytes(1200), Bytes(4), 300), CodecUnsupported},
      {"embedded JPEG", MakeBmp(1, 1, 24, 4, {}, Bytes(4)), CodecUnsupported},
      {"RLE8 at 4 bits", MakeBmp(1, 1, 4, 1, Bytes(64), Bytes(4)), CodecUnsupported},
      {"zero height", MakeBmp(1, 0, 24, 0, {}, Bytes(4)), CodecUnsupported},
      {"short table", MakeBmp(1, 1, 8, 0, Bytes(10), {}), CodecBadData},
      {"huge row", MakeBmp(0x7FFFFFFF, 3, 32, 0, {}, Bytes(4)), CodecUnsupported},
      {"not BM", Bytes(60, 'x'), CodecUnsupported},
      {"short", Bytes(10, 'B'), CodecBadData},
  };
  for (auto& r : refused) {
    SCOPED_TRACE(r.name);
    // Cleared for each case, so the check below shows that a failed open hands out no decoder;
    // only the stream is left to close.
    d = nullptr;
    EXPECT_EQ(open(r.file, &d), r.status);
    EXPECT_EQ(d, nullptr);
    CodecStreamClose(st);
  }
}

TEST(BmpDecoder, OrientationReductionAndRleDelta) {
  // 2x2 24-bit, bottom-up and top-down with the same picture.
  Bytes bottomUp = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};  // file row 0 = bottom
  Bytes topDown = {3, 3, 3, 4, 4, 4, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0};
  Image a, b;
  ASSERT_EQ(DecodeBmp(MakeBmp(2, 2, 24, 0, {}, bottomUp), &a), CodecOk);
  ASSERT_EQ(DecodeBmp(MakeBmp(2, -2, 24, 0, {}, topDown), &b), CodecOk);
  EXPECT_EQ(a.rgb, b.rgb);
  // The pixel bytes are the same both times; just the sign of the height differs, and that alone
  // must decide the reported row order.
  for (int32_t height : {2, -2}) {
    Bytes f = MakeBmp(2, height, 24, 0, {}, bottomUp);
    CodecStream* s = CodecStreamOpenMemory(f.data(), static_cast<int32_t>(f.size()));
    BmpDecoder* dec = nullptr;
    ASSERT_EQ(BmpDecoderOpen(s, &dec), CodecOk);
    int32_t top = -1, core = -1;
    BmpDecoderIsTopDown(dec, &top);
    BmpDecoderIsCoreHeader(dec, &core);
    EXPECT_EQ(top, height < 0 ? 1 : 0);
    EXPECT_EQ(core, 0);
    BmpDecoderClose(dec);
    CodecStreamClose(s);
  }
  EXPECT_EQ(a.rgb[0], 3);  // top row first after the toggle

  // 400x200 asked for 100x100 gives 100x50; 800x800 gives the full size.
  Bytes big(size_t{400} * 200, 0);
  // Each pixel of file row 0 holds the low byte of its column, so a reduced row shows which
  // columns were picked.
  for (int x = 0; x < 400; ++x) big[x] = static_cast<uint8_t>(x);
  auto file = MakeBmp(400, 200, 8, 0, Bytes(1024), big);
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  BmpDecoder* d = nullptr;
  ASSERT_EQ(BmpDecoderOpen(st, &d), CodecOk);
  int32_t w = 800, h = 800;
  BmpDecoderSetProperty(d, &w, &h);
  EXPECT_EQ(w, 400);
  w = h = 100;
  BmpDecoderSetProperty(d, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  Bytes rows(100 * 50);
  int32_t first = -1, got = 0;
  ASSERT_EQ(BmpDecoderReadRows(d, rows.data(), 50, &first, &got), CodecOk);
  EXPECT_EQ(got, 50);
  EXPECT_EQ(rows[1], 4);
  // At a quarter of the width, output column 99 comes from source column 396, stored as 396 - 256
  // = 140. The flip is not toggled here, so the first row delivered is file row 0.
  EXPECT_EQ(rows[99], static_cast<uint8_t>(396));
  BmpDecoderClose(d);
  CodecStreamClose(st);

  // RLE8, 3 rows of 4: row 0 "2 x 7", delta (1, 2) leaves row 1 blank, row 2 resumes at column 3.
  Bytes rle = {2, 7, 0, 2, 1, 2, 1, 9, 0, 1};
  Image r;
  ASSERT_EQ(DecodeBmp(MakeBmp(4, 3, 8, 1, Bytes(1024), rle), &r), CodecOk);
  // Grey-free table of zeros: compare indices through a table where index = value.
  Bytes table(1024);
  for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
  ASSERT_EQ(DecodeBmp(MakeBmp(4, 3, 8, 1, table, rle), &r), CodecOk);
  // Top row first: file row 2, then 1, then 0.
  const Bytes expect = {0, 0, 0, 9, 0, 0, 0, 0, 7, 7, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.rgb[3 * i], expect[i]) << i;

  // RLE data that runs out inside a row gives 3.
  EXPECT_EQ(DecodeBmp(MakeBmp(4, 2, 8, 1, table, {2, 7}), &r), CodecUnsupported);
}

struct Written {
  Bytes file;
  CodecStatus close = -1;
};

// The order of calls matters: the header kind is chosen before masks or palette write the headers,
// and top-row-first input is selected last, as it refuses a mode or masks already set. An empty
// rows argument closes the encoder without any pixels.
Written Encode(const BitmapInfoHeader& h, const Bytes& rows, int rle, bool topDown, bool core = false,
               const uint8_t* palette = nullptr, const uint32_t* masks = nullptr) {
  Written out;
  CodecStream* st = CodecStreamOpenMemory(nullptr, 0);
  BmpEncoder* e = nullptr;
  EXPECT_EQ(BmpEncoderOpen(st, &h, &e), CodecOk);
  if (core) BmpEncoderSetFlag(e, 1);
  if (rle) BmpEncoderSetMode(e, rle);
  if (masks) BmpEncoderWriteMasks(e, masks);
  if (palette) BmpEncoderSetPalette(e, palette);
  if (topDown) {
    EXPECT_EQ(BmpEncoderSetTopDownInput(e), CodecOk);
  }
  if (!rows.empty()) {
    const size_t stride = (size_t{h.biBitCount} * h.biWidth + 31) / 32 * 4;
    for (int32_t y = 0; y < h.biHeight; ++y) {
      int32_t taken = 0;
      EXPECT_EQ(BmpEncoderWriteRows(e, 0, 1, rows.data() + stride * y, &taken), CodecOk);
    }
  }
  // Closing comes before the size is read, because it flushes buffered rows and rewrites the
  // headers. The stream is not closed with the encoder and can still be read back.
  out.close = BmpEncoderClose(e);
  const int32_t n = CodecStreamGetSize(st);
  out.file.resize(static_cast<size_t>(n));
  CodecStreamSeek(st, CodecSeekStart, 0);
  CodecStreamRead(st, out.file.data(), n);
  CodecStreamClose(st);
  return out;
}

TEST(BmpEncoder, LayoutsAndByteExactRle) {
  BitmapInfoHeader h24{40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  const auto w = Encode(h24, rows, 0, true);
  EXPECT_EQ(w.close, CodecOk);
  // Headers of 54 bytes and two rows of 9 pixel bytes, each padded to 12.
  ASSERT_EQ(w.file.size(), 78u);
  EXPECT_EQ(w.file[54], 11);  // bottom row stored first
  Image back;
  ASSERT_EQ(DecodeBmp(w.file, &back), CodecOk);
  EXPECT_EQ(back.rgb[0], 3);

  BitmapInfoHeader h8{40, 10, 2, 1, 8, 0, 0, 0, 0, 0, 0};
  Bytes row8 = {5, 5, 5, 7, 8, 9, 1, 1, 0, 0, 0, 0};
  Bytes two = row8;
  two.insert(two.end(), row8.begin(), row8.end());
  const auto grey = Encode(h8, two, 0, false);
  uint32_t off = 0;
  std::memcpy(&off, &grey.file[10], 4);
  // 14 + 40 bytes of headers and the 1024-byte grey table written when no palette is given.
  EXPECT_EQ(off, 1078u);
  const auto rle = Encode(h8, two, 1, false);
  // Three 5s make a run, the three single values are too few for an absolute run and become runs
  // of 1, then two 1s follow. The two zeros ending the row are dropped, and the padding is not
  // encoded.
  const Bytes rowCode = {3, 5, 1, 7, 1, 8, 1, 9, 2, 1};
  Bytes expect(rle.file.begin() + 1078, rle.file.end());
  Bytes want = rowCode;
  want.insert(want.end(), {0, 0});
  want.insert(want.end(), rowCode.begin(), rowCode.end());
  want.insert(want.end(), {0, 1});
  EXPECT_EQ(expect, want);
  uint32_t comp = 0;
  std::memcpy(&comp, &rle.file[30], 4);
  EXPECT_EQ(comp, 1u);

  BitmapInfoHeader wide{40, 300, 1, 1, 8, 0, 0, 0, 0, 0, 0};
  const auto nines = Encode(wide, Bytes(300, 9), 1, false);
  // 300 equal pixels split into runs of 255 and 45 (0x2D), followed by the end of the bitmap.
  EXPECT_EQ(Bytes(nines.file.begin() + 1078, nines.file.end()), (Bytes{0xFF, 9, 0x2D, 9, 0, 1}));
  const auto zeros = Encode(wide, Bytes(300, 0), 1, false);
  // The first 255 zeros do not reach the end of the row and are written; the remaining 45 do and
  // are left out.
  EXPECT_EQ(Bytes(zeros.file.begin() + 1078, zeros.file.end()), (Bytes{0xFF, 0, 0, 1}));
  Bytes lit(300, 0);
  lit[0] = 1, lit[1] = 2, lit[2] = 3, lit[3] = 4, lit[4] = 5;
  const auto abs = Encode(wide, lit, 1, false);
  // Five differing values are enough for an absolute run, and their odd number brings one padding
  // byte.
  EXPECT_EQ(Bytes(abs.file.begin() + 1078, abs.file.begin() + 1078 + 8), (Bytes{0, 5, 1, 2, 3, 4, 5, 0}));

  // Masks: compression 3, masks at 54, data at 66; top-row-first input refused afterwards.
  BitmapInfoHeader h16{40, 2, 1, 1, 16, 0, 0, 0, 0, 0, 0};
  const uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
  CodecStream* st = CodecStreamOpenMemory(nullptr, 0);
  BmpEncoder* e = nullptr;
  ASSERT_EQ(BmpEncoderOpen(st, &h16, &e), CodecOk);
  EXPECT_EQ(BmpEncoderWriteMasks(e, m), CodecOk);
  // Masks set the mode to 3, and top-row-first input needs mode 0.
  EXPECT_EQ(BmpEncoderSetTopDownInput(e), CodecBadArgument);
  BmpEncoderClose(e);
  CodecStreamClose(st);
  const auto masked = Encode(h16, Bytes{0x00, 0xF8, 0x1F, 0x00}, 0, false, false, nullptr, m);
  std::memcpy(&off, &masked.file[10], 4);
  EXPECT_EQ(off, 66u);

  // Core header with a 16-entry table of 3-byte entries.
  BitmapInfoHeader h4{40, 3, 1, 1, 4, 0, 0, 0, 0, 0, 0};
  Bytes pal(64);
  for (int i = 0; i < 16; ++i) pal[4 * i + 2] = static_cast<uint8_t>(16 * i);
  const auto core = Encode(h4, Bytes{0x12, 0x30, 0, 0}, 0, false, true, pal.data());
  EXPECT_EQ(core.file[14], 12);
  // 14 + 12 bytes of headers, 16 entries of 3 bytes, and one row of 3 half-byte pixels padded to
  // 4.
  EXPECT_EQ(core.file.size(), 26u + 48 + 4);
  ASSERT_EQ(DecodeBmp(core.file, &back), CodecOk);
  // Indices 1, 2 and 3 pick reds of 16, 32 and 48, which shows that the 3-byte entries were read
  // in step.
  EXPECT_EQ(back.rgb, (Bytes{16, 0, 0, 32, 0, 0, 48, 0, 0}));

  // Closing without rows is refused and leaves sizes of 0 behind.
  const auto empty = Encode(h24, {}, 0, false);
  EXPECT_NE(empty.close, CodecOk);
  // Starts at 1 so that the 0 checked below must come from the file.
  uint32_t size = 1;
  std::memcpy(&size, &empty.file[2], 4);
  EXPECT_EQ(size, 0u);
}

TEST(BmpEncoder, ImageMagickReadsWhatWeWrite) {
  TempDir dir;
  BitmapInfoHeader h24{40, 5, 3, 1, 24, 0, 0, 2835, 2835, 0, 0};
  Bytes rows(16 * 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 15; ++i) rows[16 * y + i] = static_cast<uint8_t>(y * 40 + i * 7);
  BitmapInfoHeader h8{40, 7, 4, 1, 8, 0, 0, 0, 0, 0, 0};
  Bytes idx(8 * 4, 0);
  // The first row is a single run of 3s; in the others the values all differ, giving absolute runs
  // of 7 with a padding byte.
  for (int i = 0; i < 32; ++i) idx[i] = static_cast<uint8_t>(i < 8 ? 3 : i * 5);
  BitmapInfoHeader h4{40, 9, 3, 1, 4, 0, 0, 0, 0, 0, 0};
  Bytes pal(64);
  for (int i = 0; i < 16; ++i) pal[4 * i] = pal[4 * i + 1] = static_cast<uint8_t>(17 * i);
  // Nine pixels take 5 bytes, padded to 8. The first row is a run of two pairs followed by three
  // single ones, the second a run of four pairs and one single, and the third five different
  // pairs, which become an absolute run of count 10.
  const Bytes idx4 = {0x11, 0x11, 0x23, 0x45, 0x60, 0,    0,    0,    0xAB, 0xAB, 0xAB, 0xAB,
                      0xC0, 0,    0,    0,    0x12, 0x34, 0x56, 0x78, 0x90, 0,    0,    0};
  struct Case {
    const char* name;
    Written w;
  } cases[] = {{"24", Encode(h24, rows, 0, true)},
               {"rle8", Encode(h8, idx, 1, false)},
               {"rle4", Encode(h4, idx4, 2, false, false, pal.data())}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.w.close, CodecOk);
    const fs::path bmp = dir.path / (std::string(c.name) + ".bmp"), raw = dir.path / "out.rgb";
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before convert opens it.
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.w.file.data()), c.w.file.size());
    ASSERT_TRUE(Shell("convert '" + bmp.string() + "' -depth 8 rgb:'" + raw.string() + "'"));
    Image ours;
    ASSERT_EQ(DecodeBmp(c.w.file, &ours), CodecOk);
    EXPECT_EQ(ReadFile(raw), ours.rgb);
  }
}

}  // namespace
