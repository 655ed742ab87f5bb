// BMP files written by ImageMagick (and rewritten here as top-down and RLE4 files), decoded through
// the public calls and held against ImageMagick's reading of the same files; BMP files written
// through the public encode call read back the same way.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "codec/CodecDecode.h"
#include "codec/bmp/BmpComponents.h"
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
int32_t I32(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint16_t U16(const Bytes& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, &b[at], 2);
  return v;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}

// The same uncompressed file with its rows stored top row first (a negative height).
Bytes TopDown(const Bytes& file) {
  Bytes out = file;
  const uint32_t offset = U32(file, 10);
  const int32_t w = I32(file, 18), h = I32(file, 22);
  const size_t row = ((size_t(U16(file, 28)) * w + 31) / 32) * 4;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&out[offset + size_t(y) * row], &file[offset + size_t(h - 1 - y) * row], row);
  Put32(out, 22, uint32_t(-h));
  return out;
}

// An uncompressed 4-bit file rewritten with RLE4: runs of one colour, each row ended.
Bytes Rle4(const Bytes& file) {
  const uint32_t offset = U32(file, 10);
  const int32_t w = I32(file, 18), h = I32(file, 22);
  const size_t row = ((size_t(4) * w + 31) / 32) * 4;
  Bytes data;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = &file[offset + size_t(y) * row];
    for (int32_t x = 0; x < w;) {
      const int c = (r[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      int n = 1;
      while (x + n < w && n < 255 && ((r[(x + n) / 2] >> ((x + n) % 2 == 0 ? 4 : 0)) & 15) == c) ++n;
      data.push_back(uint8_t(n));
      data.push_back(uint8_t(c << 4 | c));
      x += n;
    }
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(1);
  Bytes out(file.begin(), file.begin() + offset);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, 2, uint32_t(out.size()));
  Put32(out, 30, 2);
  Put32(out, 34, uint32_t(data.size()));
  return out;
}

struct BmpCase {
  const char* name;
  const char* options;  // ImageMagick output options
  int bits;             // bit count the file must have
  int tolerance;        // against ImageMagick's reading
  int rewrite;          // 0 as written, 1 top-down, 2 RLE4
};

const BmpCase kFiles[] = {
    {"1-bit", "-colors 2 -type Palette -compress None BMP3:", 1, 0, 0},
    {"4-bit", "-colors 16 -type Palette -compress None BMP3:", 4, 0, 0},
    {"8-bit", "-colors 256 -type Palette -compress None BMP3:", 8, 0, 0},
    {"RLE8", "-colors 200 -type Palette -compress RLE BMP3:", 8, 0, 0},
    {"RLE4", "-colors 16 -type Palette -compress None BMP3:", 4, 0, 2},
    // 5-6-5 and 5-5-5 fields are widened by shifting (248 for 31), ImageMagick scales them.
    {"16-bit 565", "-define bmp:subtype=RGB565 BMP:", 16, 8, 0},
    {"16-bit 555", "-define bmp:subtype=RGB555 BMP:", 16, 8, 0},
    {"24-bit", "BMP3:", 24, 0, 0},
    {"32-bit", "-type TrueColorAlpha BMP:", 32, 0, 0},
    {"24-bit top-down", "BMP3:", 24, 0, 1},
    {"8-bit top-down", "-colors 256 -type Palette -compress None BMP3:", 8, 0, 1},
};

struct Fixture {
  Bytes file;
  Picture want;  // ImageMagick's reading, B, G, R
};

Fixture Make(const BmpCase& c, const Picture& photo) {
  codectest::TempDir dir;
  const std::string in = (dir.path / "in.ppm").string(), bmp = (dir.path / "out.bmp").string();
  const std::string ref = (dir.path / "ref.ppm").string();
  WritePpm(in, photo);
  Fixture f;
  if (!codectest::Shell(kImageMagick + " " + in + " " + c.options + bmp)) return f;
  f.file = codectest::ReadFile(bmp);
  if (f.file.size() < 54) return {};
  if (c.rewrite == 1) f.file = TopDown(f.file);
  if (c.rewrite == 2) f.file = Rle4(f.file);
  std::FILE* out = std::fopen(bmp.c_str(), "wb");
  std::fwrite(f.file.data(), 1, f.file.size(), out);
  std::fclose(out);
  if (!codectest::Shell(kImageMagick + " " + bmp + " -depth 8 " + ref)) return {};
  f.want = ReadPpm(ref);
  return f;
}

TEST(EndToEndBmp, FilesMatchImageMagick) {
  Codecs codecs;
  const Picture photo = Photo(37, 23, 11);  // an odd width: every row is padded
  for (const BmpCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    Fixture f = Make(c, photo);
    ASSERT_FALSE(f.file.empty());
    ASSERT_EQ(U16(f.file, 28), c.bits) << "the fixture has the wanted depth";
    ASSERT_EQ(f.want.w, photo.w);

    const CodecImageInfo info = InfoOf(codecs, f.file);
    EXPECT_EQ(info.format, CodecFormatBmp);
    EXPECT_EQ(info.width, photo.w);
    EXPECT_EQ(info.height, photo.h);
    EXPECT_EQ(info.bitsPerPixel, c.bits);

    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, f.file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    EXPECT_LE(Compare(got, f.want).max, c.tolerance);

    // 32-bit rows: the same colours, opaque.
    OwnedImage bgra(CodecPixelBgra32, photo.w, photo.h, 4);
    ASSERT_EQ(DecodeInto(codecs, f.file, bgra), CodecOk);
    const Picture four = bgra.Packed(4);
    EXPECT_LE(Compare(four, f.want).max, c.tolerance);
    int minAlpha = 255;
    for (int i = 0; i < four.w * four.h; ++i) minAlpha = std::min<int>(minAlpha, four.px[size_t(i) * 4 + 3]);
    EXPECT_EQ(minAlpha, 255);

    OwnedImage grey(CodecPixelGrey8, photo.w, photo.h, 1);
    ASSERT_EQ(DecodeInto(codecs, f.file, grey), CodecOk);
    EXPECT_LE(LumaError(grey.Packed(1), got), 2) << "grey rows";
  }
}

TEST(EndToEndBmp, OtherSizesStayNearAReferenceResize) {
  Codecs codecs;
  const Picture photo = SmoothPhoto(96, 64);
  Fixture f = Make(kFiles[7], photo);
  ASSERT_FALSE(f.file.empty());
  ExpectSizesNearAreaResize(codecs, f.file, photo, {{48, 32}, {30, 20}, {50, 20}, {150, 100}});
}

TEST(EndToEndBmp, EncodedFilesReadBackByImageMagick) {
  Codecs codecs;
  const Picture photo = Photo(29, 17, 4);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 3);
  const Picture bgra = ToChannels(photo, 4);
  const struct {
    const char* name;
    const Picture* picture;
    CodecPixelFormat imageFormat, output;
    int bits;
  } cases[] = {
      {"bgr to 24-bit", &photo, CodecPixelBgr24, CodecPixelBgr24, 24},
      {"bgra to 32-bit", &bgra, CodecPixelBgra32, CodecPixelBgra32, 32},
      {"bgra to 24-bit", &bgra, CodecPixelBgra32, CodecPixelBgr24, 24},
      {"grey to 8-bit", &grey, CodecPixelGrey8, CodecPixelGrey8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_EQ(Encode(codecs, *c.picture, c.imageFormat, CodecFormatBmp, 0, c.output, &file), CodecOk);
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(U16(file, 28), c.bits);
    codectest::TempDir dir;
    const std::string bmp = (dir.path / "e.bmp").string(), ref = (dir.path / "e.ppm").string();
    std::FILE* out = std::fopen(bmp.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    ASSERT_TRUE(codectest::Shell(kImageMagick + " " + bmp + " -depth 8 " + ref));
    const Picture back = ReadPpm(ref);
    EXPECT_EQ(Compare(back, c.picture == &grey ? ToChannels(grey, 3) : photo).max, 0) << "top row first";
  }
}

TEST(EndToEndBmp, PaletteRowsIntoPlanarYuvUseTheFilePalette) {
  // Palette rows into a YUV row format go through a general converter, which reads the palette
  // the session hands on: every index of a 4- or 8-bit file, with the file's colours.
  Codecs codecs;
  const Picture photo = Photo(37, 23, 11);
  for (int index : {1, 2}) {
    SCOPED_TRACE(kFiles[index].name);
    Fixture f = Make(kFiles[index], photo);
    ASSERT_FALSE(f.file.empty());
    CodecStream* stream = CodecStreamOpenMemory(f.file.data(), int32_t(f.file.size()));
    CodecSession* s = nullptr;
    ASSERT_EQ(CodecSessionOpenDecoder(codecs.m, stream, 0, &s), CodecOk);
    const int32_t yuv444 = 21, topFirst = 1;
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &yuv444, 4), CodecOk);
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropBmpFlip, &topFirst, 4), CodecOk);
    const int w = photo.w, h = photo.h;
    std::vector<uint8_t> plane[3];
    for (auto& p : plane) p.assign(size_t(w) * h, 0);
    uint8_t* planes[3] = {plane[0].data(), plane[1].data(), plane[2].data()};
    const int32_t pitches[3] = {w, w, w};
    int32_t first = 0, count = h;
    ASSERT_EQ(CodecSessionReadRows(s, planes, pitches, &first, &count), CodecOk);
    CodecSessionClose(s);
    CodecStreamClose(stream);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = f.want.At(x, y);
        const int luma = int(std::lround(0.299 * c[2] + 0.587 * c[1] + 0.114 * c[0]));
        worst = std::max(worst, std::abs(plane[0][size_t(y) * w + x] - luma));
      }
    EXPECT_LE(worst, 2);
  }
}

// A bit-field file made here: a 40-, 56- or 124-byte header (the longer ones carry the red, green,
// blue and alpha masks inside; the 40-byte one has the three colour masks after it), rows bottom
// first. Every channel of the picture (B, G, R, A) is quantised to its mask; `alphaBits` is the
// mask the pixel's alpha goes into, which a 40-byte header does not name.
Bytes BitFieldFile(const Picture& p, uint16_t bits, uint32_t header, const uint32_t masks[4],
                   uint32_t alphaBits) {
  const size_t row = (size_t(bits) * p.w + 31) / 32 * 4;
  const uint32_t extra = header == 40 ? 12 : 0;
  const uint32_t offset = 14 + header + extra;
  Bytes f(offset + row * p.h, 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 2, uint32_t(f.size()));
  Put32(f, 10, offset);
  Put32(f, 14, header);
  Put32(f, 18, uint32_t(p.w));
  Put32(f, 22, uint32_t(p.h));
  f[26] = 1;
  f[28] = uint8_t(bits);
  Put32(f, 30, 3);
  for (int i = 0; i < 3; ++i) Put32(f, 54 + 4 * i, masks[i]);
  if (header >= 56) Put32(f, 66, masks[3]);
  const uint32_t fields[4] = {masks[2], masks[1], masks[0], alphaBits};  // B, G, R, A
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        if (fields[k] == 0) continue;
        const int shift = std::countr_zero(fields[k]);
        const uint64_t max = fields[k] >> shift;
        v |= uint32_t((p.At(x, y)[k] * max + 127) / 255) << shift;
      }
      std::memcpy(&f[offset + row * size_t(p.h - 1 - y) + size_t(x) * bits / 8], &v, bits / 8);
    }
  return f;
}

// What a channel quantised to `mask` reads back as: its value scaled to 0..255, rounded.
int Requantised(int v, uint32_t mask) {
  const int shift = std::countr_zero(mask);
  const uint64_t max = mask >> shift;
  const uint64_t q = (uint64_t(v) * max + 127) / 255;
  return int((q * 255 + max / 2) / max);
}

TEST(EndToEndBmp, BitFieldLayoutsReadWithTheirOwnMasks) {
  Codecs codecs;
  Picture photo = ToChannels(Photo(23, 13, 7), 4);
  for (int y = 0; y < photo.h; ++y)
    for (int x = 0; x < photo.w; ++x) photo.At(x, y)[3] = uint8_t(x * 11 + y * 3);
  const struct {
    const char* name;
    uint16_t bits;
    uint32_t header;
    uint32_t masks[4];   // red, green, blue, alpha as the header names them
    uint32_t alphaBits;  // where the pixels keep their alpha (0: nowhere)
  } cases[] = {
      {"56-byte header, B G R A bytes", 32, 56, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0xFF000000},
      {"56-byte header, red and blue exchanged", 32, 56, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0xFF000000},
      {"40-byte header, red and blue exchanged", 32, 40, {0xFF, 0xFF00, 0xFF0000, 0}, 0xFF000000},
      {"56-byte header without an alpha mask", 32, 56, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
      {"124-byte header, 10-10-10-2", 32, 124, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 0xC0000000},
      {"16-bit 1-5-5-5", 16, 56, {0x7C00, 0x3E0, 0x1F, 0x8000}, 0x8000},
      {"16-bit 4-4-4-4", 16, 56, {0xF00, 0xF0, 0xF, 0xF000}, 0xF000},
      {"16-bit 5-5-5, red and blue exchanged", 16, 40, {0x1F, 0x3E0, 0x7C00, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BitFieldFile(photo, c.bits, c.header, c.masks, c.alphaBits);
    OwnedImage out(CodecPixelBgra32, photo.w, photo.h, 4);
    ASSERT_EQ(DecodeInto(codecs, file, out), CodecOk);
    const Picture got = out.Packed(4);
    Picture want = photo;
    const uint32_t fields[4] = {c.masks[2], c.masks[1], c.masks[0], c.alphaBits};
    for (int y = 0; y < photo.h; ++y)
      for (int x = 0; x < photo.w; ++x)
        for (int k = 0; k < 4; ++k) {
          uint8_t& v = want.At(x, y)[k];
          v = fields[k] != 0 ? uint8_t(Requantised(v, fields[k])) : 255;
        }
    EXPECT_EQ(Compare(got, want, 4).max, 0);

    // ImageMagick reads the same colours where every channel is a whole byte.
    if (c.bits == 32 && (c.masks[0] == 0xFF || c.masks[0] == 0xFF0000)) {
      codectest::TempDir dir;
      const std::string bmp = (dir.path / "f.bmp").string(), ref = (dir.path / "f.ppm").string();
      std::FILE* o = std::fopen(bmp.c_str(), "wb");
      std::fwrite(file.data(), 1, file.size(), o);
      std::fclose(o);
      ASSERT_TRUE(codectest::Shell(kImageMagick + " " + bmp + " -depth 8 " + ref));
      EXPECT_EQ(Compare(got, ReadPpm(ref)).max, 0) << "ImageMagick's colours";
    }
  }
}

TEST(EndToEndBmp, ExpandedBitFieldsAtAReducedSize) {
  // A flat colour in an exchanged layout keeps its colour when rows and columns are picked.
  Codecs codecs;
  Picture flat{40, 30, 4, {}};
  for (int i = 0; i < flat.w * flat.h; ++i) flat.px.insert(flat.px.end(), {20, 120, 220, 90});
  const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  const Bytes file = BitFieldFile(flat, 32, 56, masks, masks[3]);
  OwnedImage out(CodecPixelBgra32, 13, 10, 4);
  ASSERT_EQ(DecodeInto(codecs, file, out), CodecOk);
  const Picture got = out.Packed(4);
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x) {
      const uint8_t* p = got.At(x, y);
      ASSERT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{20, 120, 220, 90})) << x << "," << y;
    }
}

TEST(EndToEndBmp, PaletteFollowsEveryHeaderLength) {
  // An 8-bit file with a 40-, 56-, 108- or 124-byte header: the colour table comes right after the
  // header, whatever its length.
  Codecs codecs;
  const int w = 13, h = 5;
  const size_t stride = (w + 3) / 4 * 4;
  Bytes table(1024), pixels(stride * h, 0);
  for (int i = 0; i < 256; ++i)
    table[4 * i] = uint8_t(i * 10), table[4 * i + 1] = uint8_t(i * 20), table[4 * i + 2] = uint8_t(255 - i);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[stride * y + x] = uint8_t(x * 7 + y * 31);
  Picture want{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::copy_n(&table[4 * pixels[stride * (h - 1 - y) + x]], 3, want.At(x, y));
  for (uint32_t header : {40u, 56u, 108u, 124u}) {
    SCOPED_TRACE(header);
    const uint32_t offset = 14 + header + 1024;
    Bytes f(offset + pixels.size(), 0);
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, uint32_t(f.size()));
    Put32(f, 10, offset);
    Put32(f, 14, header);
    Put32(f, 18, w);
    Put32(f, 22, h);
    f[26] = 1;
    f[28] = 8;
    Put32(f, 46, 256);
    std::copy(table.begin(), table.end(), f.begin() + 14 + header);
    std::copy(pixels.begin(), pixels.end(), f.begin() + offset);
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, f, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    EXPECT_EQ(Compare(got, want).max, 0);
  }
}

}  // namespace
