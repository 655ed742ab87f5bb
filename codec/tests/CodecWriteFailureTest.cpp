// Encodes into streams that refuse bytes past a point: every built-in encoder's failure reaches
// the caller of the public encode, wherever the stream fills (in the headers, in the picture data,
// or in the last bytes the encoder writes when it finishes the file).
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

TEST(EncodeWriteFailure, AStreamThatFillsUpIsAnError) {
  Codecs codecs;
  const Picture photo = Photo(64, 48);
  const struct {
    const char* name;
    CodecImageFormat format;
    CodecPixelFormat output;
  } formats[] = {
      {"jpeg", CodecFormatJpeg, 0x50001811},
      {"png", CodecFormatPng, CodecPixelBgr24},
      {"bmp", CodecFormatBmp, CodecPixelBgr24},
      {"tiff", CodecFormatTiff, CodecPixelRgb24},
  };
  for (const auto& f : formats) {
    Bytes whole;
    ASSERT_EQ(Encode(codecs, photo, CodecPixelBgr24, f.format, 90, f.output, &whole), CodecOk) << f.name;
    const size_t n = whole.size();
    for (size_t room : {n - 1, n - 2, n / 2, size_t{20}}) {
      SCOPED_TRACE(std::string(f.name) + " into " + std::to_string(room) + " of " + std::to_string(n) +
                   " bytes");
      std::vector<uint8_t> buffer(room);
      CodecStream* s = CodecStreamOpenMemory(buffer.data(), int32_t(buffer.size()));
      const int32_t pitch = photo.w * 3;
      const CodecImage image{CodecPixelBgr24,
                             photo.w,
                             photo.h,
                             {pitch, 0, 0},
                             {const_cast<uint8_t*>(photo.px.data()), nullptr, nullptr}};
      EXPECT_EQ(CodecEncodeImage(codecs.m, s, f.format, &image, 90, f.output), CodecWriteError);
      CodecStreamClose(s);
    }
    // Exactly enough room is no failure (the TIFF writer asks for more room while it writes than
    // the file it leaves).
    if (f.format == CodecFormatTiff) continue;
    std::vector<uint8_t> buffer(n);
    CodecStream* s = CodecStreamOpenMemory(buffer.data(), int32_t(buffer.size()));
    const CodecImage image{CodecPixelBgr24,
                           photo.w,
                           photo.h,
                           {photo.w * 3, 0, 0},
                           {const_cast<uint8_t*>(photo.px.data()), nullptr, nullptr}};
    EXPECT_EQ(CodecEncodeImage(codecs.m, s, f.format, &image, 90, f.output), CodecOk) << f.name;
    CodecStreamClose(s);
    EXPECT_EQ(buffer, whole) << f.name;
  }
}

}  // namespace
