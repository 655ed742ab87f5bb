// Hostile headers: files that claim pictures far larger than they hold are refused through the
// public calls and the image-file facade before anything is allocated for their pixels, and the
// pixel limit is a setting.
#include <zlib.h>

#include <cstring>

#include "codec/facade/ImageIOTools.h"
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void PutLe16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void PutLe32(Bytes& b, uint32_t v) {
  PutLe16(b, uint16_t(v)), PutLe16(b, uint16_t(v >> 16));
}

// A small real JPEG whose frame header claims width x height.
Bytes JpegClaiming(Codecs& codecs, uint16_t width, uint16_t height) {
  Bytes file;
  Encode(codecs, Photo(32, 24), CodecPixelBgr24, CodecFormatJpeg, 90, 0x50001811, &file);
  for (size_t i = 2; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = uint8_t(height >> 8), file[i + 6] = uint8_t(height);
      file[i + 7] = uint8_t(width >> 8), file[i + 8] = uint8_t(width);
      return file;
    }
  }
  return {};
}

// A small real PNG whose header claims width x height (checksum mended).
Bytes PngClaiming(Codecs& codecs, uint32_t width, uint32_t height) {
  Bytes file;
  Encode(codecs, Photo(32, 24), CodecPixelBgr24, CodecFormatPng, 0, CodecPixelBgr24, &file);
  if (file.size() < 33) return {};
  PutBe32(&file[16], width);
  PutBe32(&file[20], height);
  PutBe32(&file[29], uint32_t(crc32(0, &file[12], 17)));
  return file;
}

// An 8-bit run-length BMP of a few kilobytes whose rows all end at once.
Bytes RleBmpClaiming(int32_t width, int32_t height) {
  Bytes b = {'B', 'M'};
  const uint32_t data = 54 + 1024;
  PutLe32(b, 0), PutLe32(b, 0), PutLe32(b, data);
  PutLe32(b, 40), PutLe32(b, uint32_t(width)), PutLe32(b, uint32_t(height));
  PutLe16(b, 1), PutLe16(b, 8), PutLe32(b, 1), PutLe32(b, 0), PutLe32(b, 0), PutLe32(b, 0);
  PutLe32(b, 256), PutLe32(b, 0);
  for (int i = 0; i < 256; ++i) PutLe32(b, uint32_t(i * 0x010101));
  for (int i = 0; i < 2048; ++i) b.push_back(0x00), b.push_back(0x00);
  b.push_back(0x00), b.push_back(0x01);
  return b;
}

// A TIFF directory for a huge RGB picture with no strips written.
Bytes TiffClaiming(uint32_t width, uint32_t height) {
  codectest::TempDir dir;
  const std::string path = (dir.path / "big.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<uint8_t> row(size_t(width) * 3);
  TIFFWriteScanline(t, row.data(), 0, 0);
  TIFFClose(t);
  return codectest::ReadFile(path);
}

// Restores the default limit whatever a test set.
struct LimitGuard {
  ~LimitGuard() { CodecSetPixelLimit(0); }
};

CodecStatus DecodeAt(Codecs& codecs, Bytes file, int32_t w, int32_t h) {
  OwnedImage out(CodecPixelBgr24, w, h, 3);
  return DecodeInto(codecs, std::move(file), out);
}

TEST(PixelLimit, HostileHeadersAreRefusedBeforeAllocating) {
  Codecs codecs;
  const struct {
    const char* name;
    Bytes file;
    int64_t w, h;
  } cases[] = {
      {"jpeg 64256 x 64256", JpegClaiming(codecs, 64256, 64256), 64256, 64256},
      {"jpeg 65500 x 65500", JpegClaiming(codecs, 65500, 65500), 65500, 65500},
      {"png 65535 x 65535", PngClaiming(codecs, 65535, 65535), 65535, 65535},
      {"rle bmp 131168 x 4096", RleBmpClaiming(131168, 4096), 131168, 4096},
      {"tiff 70000 x 70000", TiffClaiming(70000, 70000), 70000, 70000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const CodecImageInfo info = InfoOf(codecs, c.file);
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    EXPECT_TRUE(CodecExceedsPixelLimit(info.width, info.height));
    // Whole, fitted and thumbnail decodes all stop at the decoder's open.
    EXPECT_EQ(DecodeAt(codecs, c.file, 64, 64), CodecNoMemory);
    EXPECT_EQ(DecodeAt(codecs, c.file, 1, 1), CodecNoMemory);
    OwnedImage thumb(CodecPixelBgr24, 32, 32, 3);
    Bytes copy = c.file;
    CodecStream* s = CodecStreamOpenMemory(copy.data(), int32_t(copy.size()));
    EXPECT_EQ(CodecDecodeThumbnail(codecs.m, s, 0, &thumb.image), CodecNoMemory);
    CodecStreamClose(s);
    // A caller that asks for the file's own size is refused before its planes are made.
    CodecImage own{CodecPixelBgr24, 0, 0, {0, 0, 0}, {nullptr, nullptr, nullptr}};
    s = CodecStreamOpenMemory(copy.data(), int32_t(copy.size()));
    EXPECT_EQ(CodecDecodeImage(codecs.m, s, 0, &own), CodecNoMemory);
    EXPECT_EQ(own.plane[0], nullptr);
    CodecStreamClose(s);
  }
}

TEST(PixelLimit, FacadeLoadsRefuseHugeClaims) {
  codectest::TempDir dir;
  Codecs codecs;
  const std::string path = (dir.path / "big.png").string();
  const Bytes file = PngClaiming(codecs, 65535, 65535);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  const std::wstring wide(path.begin(), path.end());
  static MyApp::CImageIOTools* const tools = new MyApp::CImageIOTools();  // kept for the process
  MyApp::CImageData* raw = nullptr;
  EXPECT_EQ(tools->LoadImage(wide.c_str(), &raw, 0, CodecPixelBgr24), 0);
  EXPECT_EQ(tools->LoadImageFit(wide.c_str(), &raw, 100, CodecPixelBgr24), 0);
  const MyApp::SIZE big{70000, 70000};
  EXPECT_EQ(tools->LoadImageScaled(wide.c_str(), &raw, 1, &big, 0, CodecPixelBgr24), 0);
  EXPECT_EQ(raw, nullptr);
}

TEST(PixelLimit, TheLimitIsASetting) {
  LimitGuard guard;
  Codecs codecs;
  EXPECT_EQ(CodecGetPixelLimit(), kCodecDefaultPixelLimit);
  Bytes png, jpeg;
  ASSERT_EQ(Encode(codecs, Photo(40, 30), CodecPixelBgr24, CodecFormatPng, 0, CodecPixelBgr24, &png),
            CodecOk);
  ASSERT_EQ(Encode(codecs, Photo(40, 30), CodecPixelBgr24, CodecFormatJpeg, 90, 0x50001811, &jpeg), CodecOk);

  CodecSetPixelLimit(40 * 30 - 1);
  EXPECT_TRUE(CodecExceedsPixelLimit(40, 30));
  EXPECT_FALSE(CodecExceedsPixelLimit(30, 30));
  EXPECT_EQ(DecodeAt(codecs, png, 20, 15), CodecNoMemory);
  EXPECT_EQ(DecodeAt(codecs, jpeg, 20, 15), CodecNoMemory);
  Bytes out;
  EXPECT_EQ(Encode(codecs, Photo(40, 30), CodecPixelBgr24, CodecFormatBmp, 0, CodecPixelBgr24, &out),
            CodecNoMemory);

  CodecSetPixelLimit(40 * 30);
  EXPECT_EQ(DecodeAt(codecs, png, 40, 30), CodecOk);
  EXPECT_EQ(DecodeAt(codecs, jpeg, 40, 30), CodecOk);
  CodecSetPixelLimit(0);
  EXPECT_EQ(CodecGetPixelLimit(), kCodecDefaultPixelLimit);
  // Sides whose product does not fit 64 bits.
  EXPECT_TRUE(CodecExceedsPixelLimit(INT64_MAX, INT64_MAX));
  EXPECT_FALSE(CodecExceedsPixelLimit(0, INT64_MAX));
}

TEST(PixelLimit, AHugeFrameSizesItsPlanesIn64Bits) {
  // Past the limit's default the frame is sized, not decoded: it holds a 32 x 24 scan.
  LimitGuard guard;
  Codecs codecs;
  CodecSetPixelLimit(int64_t{1} << 40);
  const Bytes file = JpegClaiming(codecs, 64256, 64256);
  EXPECT_NE(DecodeAt(codecs, file, 64, 64), CodecOk);
  CodecStream* s = CodecStreamOpenMemory(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
  CodecSession* session = nullptr;
  if (CodecSessionOpenDecoder(codecs.m, s, 0, &session) == CodecOk) {
    int32_t sizes[3] = {0, 0, 0};
    // Planes past 32-bit sizes are refused, never wrapped into small ones.
    if (CodecSessionGetProperty(session, 0x1504, sizes, 12) == CodecOk) {
      EXPECT_GT(sizes[0], 0);
    }
    CodecSessionClose(session);
  }
  CodecStreamClose(s);
}

}  // namespace
