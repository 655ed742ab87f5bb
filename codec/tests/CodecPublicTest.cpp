/*
 * Drives the public image calls (header reading, decoding, encoding, transforms and thumbnails)
 * against fake components whose behaviour is set through config objects. A fixture creates a
 * manager and publishes its configs in global slots. A test then registers a factory that builds a
 * component around such a config, opens a memory stream and checks the pixels, the status and the
 * stream position. The config has to be filled in before the call that uses it, and its id before
 * registration. Transform and helper tests need no fixture, since those calls accept a null
 * manager or take none.
 */
#include "codec/CodecImageApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/jpeg/JpegComponents.h"
#include "codec/tests/ExifTestUtil.h"
#include "codec/tests/FakeComponents.h"

namespace {

// A BGR chart: B = x, G = y, R = 100 + x + y.
std::vector<uint8_t> Chart(int32_t w, int32_t h) {
  // Rows are packed without padding, so a chart 5 pixels wide has 15-byte rows, while image rows
  // may be padded. The widest chart used here is 33 x 17, whose largest red value is 100 + 32 + 16
  // = 148, so no channel wraps.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(100 + x + y);
    }
  }
  return px;
}

// A caller-owned BGR image over a vector.
struct OwnedImage {
  std::vector<uint8_t> bytes;
  CodecImage image{};
  OwnedImage(CodecPixelFormat format, int32_t w, int32_t h, int32_t bytesPerPixel, uint8_t fill = 0) {
    // Rounds the row up to a multiple of 4 bytes: 2 BGR pixels take 6 bytes and get a pitch of 8,
    // while 4 pixels take 12 and stay at 12. Tests with odd widths therefore also show that the
    // pitch is honoured.
    const int32_t pitch = ((w * bytesPerPixel + 3) / 4) * 4;
    bytes.assign(static_cast<size_t>(pitch) * h, fill);
    image.format = format;
    image.width = w;
    image.height = h;
    image.pitch[0] = pitch;
    image.plane[0] = bytes.data();
  }
  // Steps rows by the pitch and not by the width. The default of 3 bytes per pixel suits BGR; grey
  // images have to pass 1.
  const uint8_t* At(int32_t x, int32_t y, int32_t bpp = 3) const {
    return bytes.data() + static_cast<size_t>(y) * image.pitch[0] + static_cast<size_t>(x) * bpp;
  }
};

// Holds one manager, one stream and one config of each kind, and ties their lifetimes to a single
// test. The configs are members, so a test can inspect what the component recorded after the call
// has returned.
class PublicDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    // The slots hold pointers, not copies, so the fixture's configs remain the ones that factories
    // reading these slots refer to.
    fake::g_decoders[0] = &dec_;
    fake::g_encoders[0] = &enc_;
  }
  void TearDown() override {
    // A test that closes the stream itself must also null stream_, or it would be closed a second
    // time here.
    if (stream_ != nullptr) CodecStreamClose(stream_);
    CodecManagerDestroy(manager_);
    // The slots are global while the configs die with the fixture; clearing them keeps a later
    // test from reaching a destroyed object.
    fake::g_decoders[0] = nullptr;
    fake::g_encoders[0] = nullptr;
  }
  // Gives the decoder a chart of exactly the stated size and registers it under dec_.id. A test
  // that needs a particular id therefore has to set it before calling this.
  void RegisterDecoder(CodecImageFormat format, int32_t w, int32_t h) {
    dec_.width = w;
    dec_.height = h;
    dec_.pixels = Chart(w, h);
    ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, CodecFormatSubType(format), 3,
                                     fake::DecoderFactory<0>),
              CodecOk);
  }
  // A stream of the format's signature, positioned at byte 3 so that position keeping shows.
  CodecStream* Stream(CodecImageFormat format) {
    // The bytes live in a member so that the buffer lasts as long as the stream opened over it. A
    // second call replaces both, so a test that wants another stream closes the first one
    // beforehand.
    bytes_ = fake::Signature(format);
    stream_ = CodecStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    CodecStreamSeek(stream_, CodecSeekStart, 3);
    return stream_;
  }

  CodecManager* manager_ = nullptr;
  CodecStream* stream_ = nullptr;
  std::vector<uint8_t> bytes_;
  fake::DecoderConfig dec_;
  fake::EncoderConfig enc_;
};

// No decoder is registered, so the 4 x 4 size and the 24 bits can only come from parsing the
// signature bytes. The stream starts at byte 3, which means the call has to find the header itself
// and then go back.
TEST_F(PublicDecodeTest, ImageInfoReadsTheHeaderAndKeepsThePosition) {
  CodecImageInfo info{};
  ASSERT_EQ(CodecGetImageInfo(manager_, Stream(CodecFormatPng), &info), CodecOk);
  EXPECT_EQ(info.format, CodecFormatPng);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 4);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(CodecStreamTell(stream_), 3);

  EXPECT_EQ(CodecGetImageInfo(manager_, nullptr, &info), CodecBadArgument);
  EXPECT_EQ(CodecGetImageInfo(manager_, stream_, nullptr), CodecBadArgument);
  CodecImageFormat format = 0;
  // Finding the format needs no manager: null is accepted here, whereas a null stream or null info
  // was refused above.
  EXPECT_EQ(CodecGetImageFormat(nullptr, stream_, &format), CodecOk);
  EXPECT_EQ(format, CodecFormatPng);
  EXPECT_EQ(CodecStreamTell(stream_), 3);
}

// Without a GIF decoder the header's information is still found; only decoding is unsupported.
TEST_F(PublicDecodeTest, GifWithoutDecoderIsFoundButNotDecoded) {
  CodecImageInfo info{};
  ASSERT_EQ(CodecGetImageInfo(manager_, Stream(CodecFormatGif), &info), CodecOk);
  EXPECT_EQ(info.format, CodecFormatGif);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 4);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(CodecStreamTell(stream_), 3);

  // Zero sizes and null planes ask the call to allocate. As decoding is refused, the plane must
  // still be null afterwards, leaving the caller nothing to free.
  CodecImage image{CodecPixelBgr24, 0, 0, {}, {}};
  EXPECT_EQ(CodecDecodeImage(manager_, stream_, 0, &image), CodecUnsupported);
  EXPECT_EQ(image.plane[0], nullptr);
  EXPECT_EQ(CodecStreamTell(stream_), 3);
}

TEST_F(PublicDecodeTest, PluginFormatInformationComesFromItsDecoder) {
  // A 32-bit row format makes the decoder's answer differ from the 24 bits seen for PNG, so the 32
  // below shows that the depth is derived from the decoder's rows.
  dec_.rowFormat = CodecToRowFormat(CodecPixelBgra32);
  RegisterDecoder(CodecFormatOther, 33, 17);
  CodecImageInfo info{};
  ASSERT_EQ(CodecGetImageInfo(manager_, Stream(CodecFormatOther), &info), CodecOk);
  EXPECT_EQ(info.format, CodecFormatOther);
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 17);
  EXPECT_EQ(info.flags, 1u);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(CodecStreamTell(stream_), 3);
}

TEST_F(PublicDecodeTest, SizeZeroWithoutPlanesAllocatesTheFileSize) {
  RegisterDecoder(CodecFormatPng, 5, 3);
  // Width 0 and height -1 are both read as no wanted size, so with a null plane the file's 5 x 3
  // is used and written back to the image.
  CodecImage image{CodecPixelBgr24, 0, -1, {}, {}};
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatPng), 0, &image), CodecOk);
  ASSERT_NE(image.plane[0], nullptr);
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(CodecStreamTell(stream_), 3);
  const std::vector<uint8_t> chart = Chart(5, 3);
  for (int32_t y = 0; y < 3; ++y) {
    // Compares the 15 bytes in use of each row (5 pixels of 3 bytes) one row at a time, because
    // the allocated pitch may be larger than the chart's packed row.
    EXPECT_EQ(std::memcmp(image.plane[0] + y * image.pitch[0], &chart[static_cast<size_t>(y) * 15], 15), 0)
        << y;
  }
  // Planes allocated by a successful decode belong to the caller, who has to release them.
  CodecImageFreePlanes(&image);
}

TEST_F(PublicDecodeTest, CallerPlanesAreDecodedAtTheirOwnSizeOnly) {
  RegisterDecoder(CodecFormatPng, 4, 2);
  OwnedImage target(CodecPixelBgr24, 4, 2, 3);
  // Names the format explicitly, where other tests pass 0 and let the stream's signature decide.
  // At (3, 1) the chart gives blue 3, green 1 and red 100 + 3 + 1 = 104.
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatPng), CodecFormatPng, &target.image), CodecOk);
  EXPECT_EQ(target.At(3, 1)[0], 3);
  EXPECT_EQ(target.At(3, 1)[1], 1);
  EXPECT_EQ(target.At(3, 1)[2], 104);

  // A side of 0 with the caller's plane: the file's size would overrun a buffer sized by the caller.
  const int callsBefore = dec_.processCalls;
  // One pixel needs 3 bytes and gets a 4-byte row, far too little for the file's 4 x 2 picture.
  // The 0xAB fill reveals a write at its start.
  OwnedImage tiny(CodecPixelBgr24, 1, 1, 3, 0xAB);
  // Spoils one side at a time while the other stays 1, so width and height are each shown to be
  // checked on their own.
  for (int32_t side : {0, -5}) {
    tiny.image.width = side;
    tiny.image.height = 1;
    EXPECT_EQ(CodecDecodeImage(manager_, stream_, CodecFormatPng, &tiny.image), CodecBadArgument) << side;
    tiny.image.width = 1;
    tiny.image.height = side;
    EXPECT_EQ(CodecDecodeImage(manager_, stream_, CodecFormatPng, &tiny.image), CodecBadArgument) << side;
  }
  EXPECT_EQ(tiny.bytes[0], 0xAB);
  // An unchanged call count shows that the refusal comes before the decoder is asked for rows.
  EXPECT_EQ(dec_.processCalls, callsBefore);
}

TEST_F(PublicDecodeTest, ArgumentsAndFormatsRefused) {
  RegisterDecoder(CodecFormatPng, 4, 4);
  CodecStream* stream = Stream(CodecFormatPng);
  CodecImage image{CodecPixelBgr24, 0, 0, {}, {}};
  EXPECT_EQ(CodecDecodeImage(nullptr, stream, 0, &image), CodecBadArgument);
  EXPECT_EQ(CodecDecodeImage(manager_, nullptr, 0, &image), CodecBadArgument);
  EXPECT_EQ(CodecDecodeImage(manager_, stream, 0, nullptr), CodecBadArgument);
  // Format 0 in the target image is an error, unlike format 0 as an argument, which means
  // detection from the stream.
  CodecImage noFormat{0, 4, 4, {}, {}};
  EXPECT_EQ(CodecDecodeImage(manager_, stream, 0, &noFormat), CodecBadArgument);
  // This entry point refuses the plugin format when it is named outright; CodecDecodeAnyImage,
  // tested further down, is the call that decodes it.
  EXPECT_EQ(CodecDecodeImage(manager_, stream, CodecFormatOther, &image), CodecBadArgument);
  CodecImage yuv{0x50000811, 4, 4, {}, {}};
  EXPECT_EQ(CodecDecodeImage(manager_, stream, CodecFormatPng, &yuv), CodecUnsupported);
  // A decoder for PNG is registered, so zero opens proves that the refusals above happen before a
  // component is opened.
  EXPECT_EQ(dec_.opens, 0);
}

TEST_F(PublicDecodeTest, GifFramePlacedInsideTheWhiteCanvas) {
  dec_.id = 0x81001003;
  dec_.hasFrame = true;
  // The signature describes a 4 x 4 canvas, and the 2 x 2 frame covers x 1 to 2 and y 1 to 2 of
  // it.
  const uint16_t frame[4] = {1, 1, 2, 2};  // left, top, width, height
  std::memcpy(dec_.frame, frame, 8);
  RegisterDecoder(CodecFormatGif, 2, 2);
  OwnedImage target(CodecPixelBgr24, 4, 4, 3, 0);
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatGif), 0, &target.image), CodecOk);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint8_t* p = target.At(x, y);
      // Inside the frame the chart starts again at 0, so target (2, 1) holds blue 1 and green 0.
      // The buffer was filled with 0, so 255 outside the frame must have been painted by the
      // decode.
      if (x >= 1 && x < 3 && y >= 1 && y < 3) {
        EXPECT_EQ(p[0], x - 1);
        EXPECT_EQ(p[1], y - 1);
      } else {
        EXPECT_EQ(p[0], 255) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(CodecStreamTell(stream_), 3);
}

// A frame reaching past the canvas is clipped to it.
TEST_F(PublicDecodeTest, GifFrameClippedAtTheCanvasEdge) {
  dec_.id = 0x81001003;
  dec_.hasFrame = true;
  // Left 2, top 3, size 3 x 3. On a 4 x 4 canvas just (2, 3) and (3, 3) remain, which receive the
  // frame's pixels (0, 0) and (1, 0), blue 0 and 1.
  const uint16_t frame[4] = {2, 3, 3, 3};
  std::memcpy(dec_.frame, frame, 8);
  RegisterDecoder(CodecFormatGif, 3, 3);
  OwnedImage target(CodecPixelBgr24, 4, 4, 3, 0);
  target.bytes.resize(target.bytes.size() + 64, 0x5A);  // guard bytes after the last row
  // The resize may have moved the vector's storage, so the plane pointer has to be taken again
  // before decoding.
  target.image.plane[0] = target.bytes.data();
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatGif), 0, &target.image), CodecOk);
  EXPECT_EQ(target.At(2, 3)[0], 0);
  EXPECT_EQ(target.At(3, 3)[0], 1);
  EXPECT_EQ(target.At(1, 3)[0], 255);
  // The frame's last two rows would land below the canvas; any write there shows up in these
  // bytes.
  for (size_t i = target.bytes.size() - 64; i < target.bytes.size(); ++i)
    ASSERT_EQ(target.bytes[i], 0x5A) << i;
}

// A JPEG decoder is asked for the wanted size over the whole picture: the result is a reduction,
// not the top-left corner; a two-pass PNG delivers the second pass last.
TEST_F(PublicDecodeTest, JpegIsReducedAndPngPassesAreAllRead) {
  dec_.id = CodecIdJpegDecoder;
  dec_.band = true;
  RegisterDecoder(CodecFormatJpeg, 16, 8);
  // From 16 x 8 down to 4 x 2, each target pixel stands for a 4 x 4 block. Target (3, 1) covers
  // source x 12 to 15 and y 4 to 7, whereas a top-left crop would give 3 and 1.
  OwnedImage target(CodecPixelBgr24, 4, 2, 3);
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatJpeg), 0, &target.image), CodecOk);
  EXPECT_GE(target.At(3, 1)[0], 12);  // blue = source x
  EXPECT_GE(target.At(3, 1)[1], 4);   // green = source y
  // Stream() below overwrites stream_, so the JPEG stream is closed first. The null keeps TearDown
  // from closing it again should nothing replace it.
  CodecStreamClose(stream_);
  stream_ = nullptr;

  // A second config in slot 1 leaves dec_ untouched for the JPEG decoder that is still registered.
  // It is a local object and TearDown clears slot 0 alone, hence the explicit reset at the end.
  fake::DecoderConfig png;
  png.id = 0x81001204;
  png.width = 2;
  png.height = 2;
  png.pixels = std::vector<uint8_t>(12, 1);
  // The passes are filled with 1 and 2 (2 x 2 x 3 = 12 bytes each). Reading 2 in both opposite
  // corners means the second pass was fetched and replaced the first.
  png.secondPass = std::vector<uint8_t>(12, 2);
  png.passes = 2;
  fake::g_decoders[1] = &png;
  ASSERT_EQ(CodecRegisterComponent(manager_, png.id, CodecMainTypeDecoder, CodecFormatSubType(CodecFormatPng),
                                   3, fake::DecoderFactory<1>),
            CodecOk);
  OwnedImage small(CodecPixelBgr24, 2, 2, 3);
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatPng), 0, &small.image), CodecOk);
  EXPECT_EQ(small.At(1, 1)[2], 2);
  EXPECT_EQ(small.At(0, 0)[0], 2);
  fake::g_decoders[1] = nullptr;
}

TEST_F(PublicDecodeTest, FailureAfterAllocationFreesThePlanes) {
  dec_.id = 0x81001003;
  dec_.hasFrame = false;  // the frame record cannot be read
  RegisterDecoder(CodecFormatGif, 2, 2);
  // No size and no plane, so the planes are the library's own and it must release them when the
  // decode fails.
  CodecImage image{CodecPixelBgr24, 0, 0, {}, {}};
  EXPECT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatGif), 0, &image), CodecUnsupported);
  EXPECT_EQ(image.plane[0], nullptr);
  // The format is reset as well, although the caller had set it; to retry with the same image the
  // caller has to fill it in again.
  EXPECT_EQ(image.format, 0u);
  EXPECT_EQ(CodecStreamTell(stream_), 3);
}

// An encoder that keeps the properties it is given.
std::vector<std::pair<uint16_t, int32_t>> g_encoderSets;
// Notes the id and the first four bytes as an integer, then hands the call on so that the fake
// behaves as usual. It reads four bytes whatever size says, so every property set through it must
// supply at least that many.
CodecStatus RecordingSet(CodecComponent* c, uint16_t id, const void* buf, int32_t size) {
  int32_t v = 0;
  std::memcpy(&v, buf, 4);
  g_encoderSets.emplace_back(id, v);
  return fake::EncSet(c, id, buf, size);
}
// The fake encoder's usual functions with the set slot alone replaced. The order of the entries is
// the order of the slots in the component table.
const CodecComponentSlots kRecordingSlots = {fake::EncOpen, fake::EncClose, fake::EncGetId,  nullptr,
                                             fake::EncGet,  RecordingSet,   fake::EncProcess};
// Builds the encoder around whatever slot 0 points at when the component is created, so enc_ must
// already be published there, as SetUp does.
CodecStatus RecordingFactory(CodecManager*, CodecComponent** out) {
  *out = &(new fake::Encoder{{&kRecordingSlots}, fake::g_encoders[0]})->base;
  return CodecOk;
}

TEST_F(PublicDecodeTest, EncodeQualityAndRows) {
  enc_.id = CodecIdJpegEncoder;
  // Two pixels of 3 bytes make 6, while the source's pitch is 8; the encoder must therefore be
  // handed rows without their padding.
  enc_.rowBytes = 6;
  ASSERT_EQ(CodecRegisterComponent(manager_, enc_.id, CodecMainTypeEncoder,
                                   CodecFormatSubType(CodecFormatJpeg), 3, RecordingFactory),
            CodecOk);
  OwnedImage source(CodecPixelBgr24, 2, 3, 3);
  // Each byte holds its own index, so a byte's value tells where in the 24-byte source it was
  // read.
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i);
  CodecStream* out = CodecStreamOpenMemory(nullptr, 0);
  struct Case {
    int32_t quality;
    CodecStatus status;
    int32_t written;
  };
  // Qualities 0 and 2 are raised to 3 and 100 passes unchanged. With 101 and -1 the call returns
  // status 2 and no quality is set, so written keeps its starting value of -1.
  for (const Case& c : {Case{0, CodecOk, 3}, Case{2, CodecOk, 3}, Case{100, CodecOk, 100}, Case{101, 2, -1},
                        Case{-1, 2, -1}}) {
    // Both records pile up across calls, so they are emptied before each case.
    g_encoderSets.clear();
    enc_.rows.clear();
    EXPECT_EQ(CodecEncodeImage(manager_, out, CodecFormatJpeg, &source.image, c.quality, CodecPixelBgr24),
              c.status)
        << c.quality;
    int32_t written = -1;
    for (auto& [id, v] : g_encoderSets)
      if (id == CodecPropJpegQuality) written = v;
    EXPECT_EQ(written, c.written) << c.quality;
    if (c.status == CodecOk) {
      // Three rows of 6 bytes. Byte 6 of the output is the first byte of the second row and must
      // equal source byte 8, which holds the value 8; a copy that ignored the pitch would yield 6.
      ASSERT_EQ(enc_.rows.size(), 18u);
      EXPECT_EQ(enc_.rows[6], source.bytes[source.image.pitch[0]]);
    }
  }
  EXPECT_EQ(enc_.params.width, 2);
  EXPECT_EQ(enc_.params.height, 3);
  // The caller supplies no resolution, so the 1000 in both directions is filled in by the encode
  // call.
  EXPECT_EQ(enc_.params.resolutionX, 1000);
  EXPECT_EQ(enc_.params.resolutionY, 1000);

  // There is no stream content to detect a format from when encoding, so 0 is refused here
  // although decoding accepts it.
  EXPECT_EQ(CodecEncodeImage(manager_, out, 0, &source.image, 90, CodecPixelBgr24), CodecBadArgument);
  // GIF and WBMP are refused as unsupported, while a format that merely lacks a registered
  // encoder, PNG below, gives CodecBadArgument. The two cases can be told apart by status.
  EXPECT_EQ(CodecEncodeImage(manager_, out, CodecFormatGif, &source.image, 90, CodecPixelBgr24),
            CodecUnsupported);
  EXPECT_EQ(CodecEncodeImage(manager_, out, CodecFormatWbmp, &source.image, 90, CodecPixelBgr24),
            CodecUnsupported);
  EXPECT_EQ(CodecEncodeImage(manager_, nullptr, CodecFormatJpeg, &source.image, 90, CodecPixelBgr24), 2);
  // No PNG encoder registered.
  EXPECT_EQ(CodecEncodeImage(manager_, out, CodecFormatPng, &source.image, 90, CodecPixelBgr24),
            CodecBadArgument);
  CodecStreamClose(out);
}

TEST(ImageHelpers, FillAndOffsetTable) {
  CodecImage yuv{0x50000811, 4, 4, {}, {}};
  // Allocation works from the format and size already in the image. For this format, planes 1 and
  // 2 are checked over 2 x 2 samples, half the 4 x 4 picture in each direction.
  ASSERT_EQ(CodecImageAllocPlanes(&yuv), CodecOk);
  ASSERT_EQ(CodecImageFill(7, &yuv), CodecOk);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(yuv.plane[1][y * yuv.pitch[1] + x], 7);
      EXPECT_EQ(yuv.plane[2][y * yuv.pitch[2] + x], 7);
    }
  EXPECT_EQ(yuv.plane[0][3 * yuv.pitch[0] + 3], 7);
  CodecImageFreePlanes(&yuv);
  CodecImage unknown{0x12345678, 4, 4, {}, {}};
  EXPECT_EQ(CodecImageFill(1, &unknown), CodecUnsupported);
  EXPECT_EQ(CodecImageFill(1, nullptr), CodecBadArgument);

  int32_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = i - 128;
  // Every second byte is a sample, matching the target step of 2; the zeros between them must stay
  // untouched.
  uint8_t target[6] = {10, 0, 250, 0, 100, 0};
  const uint8_t index[3] = {0, 255, 128};  // -128, +127, 0
  // Adds table[index] to each sample and clamps to a byte: 10 - 128 becomes 0, 250 + 127 becomes
  // 255, and 100 + 0 stays 100.
  EXPECT_EQ(CodecApplyOffsetTable(target, index, table, 3, 2, 1), CodecOk);
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(target[2], 255);
  EXPECT_EQ(target[4], 100);
  EXPECT_EQ(target[1], 0);
}

// --- Transform -------------------------------------------------------------------------------

// A BGR image whose pixel (x, y) has B = 10 * x + y (distinct values for small images).
OwnedImage Numbered(int32_t w, int32_t h) {
  OwnedImage img(CodecPixelBgr24, w, h, 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p =
          img.bytes.data() + static_cast<size_t>(y) * img.image.pitch[0] + static_cast<size_t>(x) * 3;
      // The largest image built this way is 20 x 12, where the top value is 190 + 11 = 201, so
      // nothing wraps. Above 10 rows values repeat, for example (0, 10) and (1, 0).
      p[0] = static_cast<uint8_t>(10 * x + y);
      p[1] = 50;
      p[2] = 60;
    }
  // Returning by value is fine here: at most the vector is moved, and a moved vector keeps its
  // buffer, so plane[0] stays valid.
  return img;
}

TEST(TransformImage, TurnsAndMirrors) {
  // Each case maps a target position back to the source value expected there. Flag 1 mirrors left
  // to right and 2 top to bottom; with 180 degrees both together cancel out and give the plain
  // copy. Quarter turns need a target with width and height swapped.
  struct Case {
    int32_t angle, flags;
    int32_t tw, th;
    // Source pixel expected at target (tx, ty) = f(tx, ty).
    int (*expected)(int tx, int ty);
  };
  // Source 3 x 2; B = 10 x + y.
  const Case cases[] = {
      {0, 0, 3, 2, [](int x, int y) { return 10 * x + y; }},
      {0, 1, 3, 2, [](int x, int y) { return 10 * (2 - x) + y; }},
      {0, 2, 3, 2, [](int x, int y) { return 10 * x + (1 - y); }},
      {180, 3, 3, 2, [](int x, int y) { return 10 * x + y; }},
      {180, 0, 3, 2, [](int x, int y) { return 10 * (2 - x) + (1 - y); }},
      // Clockwise: the source's left column becomes the target's top row, read bottom to top.
      {90, 0, 2, 3, [](int x, int y) { return 10 * y + (1 - x); }},
      {270, 0, 2, 3, [](int x, int y) { return 10 * (2 - y) + x; }},
  };
  for (const Case& c : cases) {
    OwnedImage source = Numbered(3, 2);
    OwnedImage target(CodecPixelBgr24, c.tw, c.th, 3);
    // Right and bottom are exclusive, so 0, 0, 3, 2 is the whole 3 x 2 picture.
    const CodecRect s{0, 0, 3, 2}, t{0, 0, c.tw, c.th};
    ASSERT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, &s, &t, c.angle, c.flags), CodecOk)
        << c.angle << "/" << c.flags;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x)
        EXPECT_EQ(target.At(x, y)[0], c.expected(x, y))
            << c.angle << "/" << c.flags << " at " << x << "," << y;
  }
  // The named example: after a turn of 90, the source's top-left pixel is the target's top-right.
  OwnedImage source = Numbered(3, 2);
  OwnedImage target(CodecPixelBgr24, 2, 3, 3);
  // The shorter call takes no rectangles and uses the whole of both images; the result must agree
  // with the 90 degree case in the table.
  ASSERT_EQ(CodecRotateImageRight(nullptr, &source.image, &target.image, 90), CodecOk);
  EXPECT_EQ(target.At(1, 0)[0], 0);
}

TEST(TransformImage, CropsAndConverts) {
  OwnedImage source = Numbered(20, 12);
  OwnedImage target(CodecPixelBgr24, 10, 5, 3);
  // Both rectangles are 10 x 5, so nothing is scaled and pixels must match exactly: target (0, 0)
  // is source (5, 4), blue 54, and target (9, 4) is source (14, 8), blue 148.
  const CodecRect s{5, 4, 15, 9}, t{0, 0, 10, 5};
  ASSERT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, &s, &t, 0, 0), CodecOk);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(target.At(x, y)[0], 10 * (x + 5) + (y + 4));

  // Into a rectangle of a larger target: only that rectangle is written.
  OwnedImage canvas(CodecPixelBgr24, 6, 6, 3, 0xEE);
  // The inner rectangle is 3 x 2 like the source, so (4, 4) receives source (2, 1), blue 21. The
  // neighbours checked to its left, right and below keep the 0xEE fill.
  const CodecRect whole{0, 0, 3, 2}, inner{2, 3, 5, 5};
  OwnedImage small = Numbered(3, 2);
  ASSERT_EQ(CodecTransformImage(nullptr, &small.image, &canvas.image, &whole, &inner, 0, 0), CodecOk);
  EXPECT_EQ(canvas.At(2, 3)[0], 0);
  EXPECT_EQ(canvas.At(4, 4)[0], 21);
  EXPECT_EQ(canvas.At(1, 3)[0], 0xEE);
  EXPECT_EQ(canvas.At(5, 4)[0], 0xEE);
  EXPECT_EQ(canvas.At(2, 5)[0], 0xEE);

  // A uniform image stays uniform through a bilinear reduction and through grey conversion.
  OwnedImage flat(CodecPixelBgr24, 40, 30, 3, 90);
  OwnedImage reduced(CodecPixelBgr24, 4, 3, 3);
  ASSERT_EQ(CodecResizeImage(nullptr, &flat.image, &reduced.image), CodecOk);
  for (uint8_t b : {reduced.At(0, 0)[0], reduced.At(3, 2)[2]}) EXPECT_EQ(b, 90);
  OwnedImage grey(CodecPixelGrey8, 4, 3, 1);
  ASSERT_EQ(CodecResizeImage(nullptr, &flat.image, &grey.image), CodecOk);
  // Video range maps 90 to about 16 + 90 * 219 / 255 = 93, which is why the comparison allows a
  // difference of 4.
  EXPECT_NEAR(grey.At(0, 0, 1)[0], 90, 4);  // grey is luma in the default video range
  EXPECT_EQ(grey.At(0, 0, 1)[0], grey.At(3, 2, 1)[0]);
}

TEST(TransformImage, RefusesBadArguments) {
  OwnedImage source = Numbered(4, 4);
  OwnedImage target(CodecPixelBgr24, 4, 4, 3, 0xEE);
  const CodecRect whole{0, 0, 4, 4};
  // This call takes quarter turns; 45 degrees is refused here, while CodecRotateImage below
  // accepts a free angle.
  EXPECT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, &whole, &whole, 45, 0),
            CodecBadArgument);
  EXPECT_EQ(CodecTransformImage(nullptr, nullptr, &target.image, &whole, &whole, 0, 0), CodecBadArgument);
  EXPECT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, nullptr, &whole, 0, 0),
            CodecBadArgument);
  // The first rectangle ends at x = 5 in a picture 4 wide, and the second has equal left and right
  // sides. Neither is clipped or treated as nothing to do: both are errors.
  const CodecRect wide{0, 0, 5, 4}, empty{2, 2, 2, 4};
  EXPECT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, &wide, &whole, 0, 0),
            CodecBadArgument);
  EXPECT_EQ(CodecTransformImage(nullptr, &source.image, &target.image, &whole, &empty, 0, 0),
            CodecBadArgument);
  // Copying the descriptor shares the pixel buffer, so each variant changes one field and would
  // still write to the same target.
  CodecImage flat = target.image;
  flat.height = 0;
  EXPECT_EQ(CodecResizeImage(nullptr, &source.image, &flat), CodecUnsupported);
  CodecImage noPlanes = target.image;
  noPlanes.plane[0] = nullptr;
  EXPECT_EQ(CodecResizeImage(nullptr, &source.image, &noPlanes), CodecBadArgument);
  CodecImage odd = target.image;
  odd.format = 0x12345678;
  EXPECT_EQ(CodecResizeImage(nullptr, &source.image, &odd), CodecUnsupported);
  EXPECT_EQ(CodecResizeImage(nullptr, nullptr, &target.image), CodecBadArgument);
  // Has to stand before the rotation, which does write to the target; it shows that the refused
  // calls left the first byte alone.
  EXPECT_EQ(target.bytes[0], 0xEE);
  // Free-angle rotation turns the picture about its centre pixel, which stays where it is.
  EXPECT_EQ(CodecRotateImage(nullptr, &source.image, &target.image, 30), CodecOk);
  // For a 4 x 4 picture the pixel that stays in place is (2, 2), half of each side.
  EXPECT_EQ(std::memcmp(target.At(2, 2), source.At(2, 2), 3), 0);
  // An angle of 0 is an error here and not a plain copy.
  EXPECT_EQ(CodecRotateImage(nullptr, &source.image, &target.image, 0), CodecBadArgument);
}

// A decoder that records the size of the stream it is opened on and, like a PNG decoder without
// scaling, reports its own size whatever output size is asked for.
int32_t g_openedStreamSize = -1;
bool g_fixedOutput = false;
// Records the size before passing the call on, so a failed open would be noted too. The size tells
// a test which of several streams the library chose to open.
CodecStatus TracingOpen(CodecComponent* c, void* stream) {
  g_openedStreamSize = CodecStreamGetSize(static_cast<CodecStream*>(stream));
  return fake::DecOpen(c, stream);
}
// Intercepts the output size alone, and that only for an 8-byte buffer (two 32-bit integers);
// every other query goes to the fake.
CodecStatus TracingGet(CodecComponent* c, uint16_t id, void* buf, int32_t size) {
  if (id == CodecPropOutputSize && g_fixedOutput && size == 8) {
    const int32_t v[2] = {fake::D(c)->cfg->width, fake::D(c)->cfg->height};
    std::memcpy(buf, v, 8);
    return CodecOk;
  }
  return fake::DecGet(c, id, buf, size);
}
const CodecComponentSlots kTracingSlots = {TracingOpen, fake::DecClose, fake::DecGetId,  nullptr,
                                           TracingGet,  fake::DecSet,   fake::DecProcess};
CodecStatus TracingFactory(CodecManager*, CodecComponent** out) {
  *out = &(new fake::Decoder{{&kTracingSlots}, fake::g_decoders[0]})->base;
  return CodecOk;
}

// Swaps in the tracing decoder but keeps the fixture's manager, stream and configs. Tests here
// call Register in place of RegisterDecoder.
class PublicTracingTest : public PublicDecodeTest {
 protected:
  void Register(CodecImageFormat format, int32_t w, int32_t h) {
    // The tracing switches are globals, so they are put back for every test. As a result
    // g_fixedOutput has to be set after this call, not before.
    g_openedStreamSize = -1;
    g_fixedOutput = false;
    dec_.width = w;
    dec_.height = h;
    dec_.pixels = Chart(w, h);
    ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, CodecFormatSubType(format), 3,
                                     TracingFactory),
              CodecOk);
  }
};

TEST_F(PublicTracingTest, DecoderOfAnotherSizeIsResampled) {
  Register(CodecFormatPng, 8, 4);
  g_fixedOutput = true;
  // A size with no plane: the library allocates 4 x 2, although the decoder insists on delivering
  // 8 x 4.
  CodecImage image{CodecPixelBgr24, 4, 2, {}, {}};
  ASSERT_EQ(CodecDecodeImage(manager_, Stream(CodecFormatPng), 0, &image), CodecOk);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(dec_.processCalls, 1);  // all 8 x 4 rows in one region call, then the resample
  // Blue runs 0..7 across the source; the halved row runs upward across 0..7 too.
  const uint8_t* row = image.plane[0];
  // Averaging neighbouring pairs of 0 to 7 gives 0.5, 2.5, 4.5 and 6.5. The bounds leave room for
  // rounding, and the two comparisons after them check that the order of the columns is kept.
  EXPECT_LE(row[0], 1);
  EXPECT_GE(row[9], 6);
  EXPECT_LT(row[0], row[3]);
  EXPECT_LT(row[3], row[6]);
  CodecImageFreePlanes(&image);
}

using exiftest::Bytes;
using exiftest::Cat;

// Builds a JPEG of the given size whose Exif block carries the thumbnail. The thumbnail's offset
// is unknown until the directory has been laid out, so tag 513 is first written as 0 and patched
// afterwards; tag 514 holds the length.
Bytes JpegWithThumbnail(uint16_t w, uint16_t h, const Bytes& thumb) {
  exiftest::Tiff t(false);
  t.Short(exiftest::Tiff::Ifd0, 274, 1)
      .Add(exiftest::Tiff::Ifd1, 513, 4, 1, t.U32(0))
      .Add(exiftest::Tiff::Ifd1, 514, 4, 1, t.U32(static_cast<uint32_t>(thumb.size())));
  Bytes tiff = t.Build();
  // The thumbnail is appended directly after the TIFF data, so its offset, counted from the start
  // of that data, equals the size of the data.
  const uint32_t at = static_cast<uint32_t>(tiff.size());
  for (size_t p = 0; p + 12 <= tiff.size(); ++p) {
    // Looks for the bytes 02 01 of tag 513 followed by type 4, in big-endian order. An entry is 12
    // bytes long with its value in the last four, hence the write at p + 8; the loop bound keeps
    // that inside the buffer.
    if (tiff[p] == 0x02 && tiff[p + 1] == 0x01 && tiff[p + 3] == 4) {
      const Bytes v = t.U32(at);
      std::copy(v.begin(), v.end(), tiff.begin() + static_cast<std::ptrdiff_t>(p + 8));
      break;
    }
  }
  return Cat({exiftest::Soi(), exiftest::ExifApp1(Cat({tiff, thumb})), exiftest::ImageTail(w, h)});
}

TEST_F(PublicTracingTest, ThumbnailServesOnlyWhenLargeEnough) {
  dec_.id = CodecIdJpegDecoder;
  dec_.band = true;
  // The fake delivers the same 16 x 12 chart whichever stream it is opened on, so the pixels
  // cannot show the source; the recorded stream size does.
  Register(CodecFormatJpeg, 16, 12);
  const Bytes thumb = Cat({exiftest::Soi(), exiftest::ImageTail(16, 12)});
  Bytes file = JpegWithThumbnail(32, 24, thumb);
  CodecStream* stream = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  CodecStreamSeek(stream, CodecSeekStart, 5);
  struct Case {
    int32_t w, h;
    int32_t openedSize;
  };
  // The 16 x 12 thumbnail serves a request for exactly that size and one that names no size. 32 x
  // 24 needs the file, and so does 16 x 13, where a single side is one pixel too large.
  for (const Case& c :
       {Case{16, 12, static_cast<int32_t>(thumb.size())}, Case{0, 0, static_cast<int32_t>(thumb.size())},
        Case{32, 24, static_cast<int32_t>(file.size())}, Case{16, 13, static_cast<int32_t>(file.size())}}) {
    CodecImage image{CodecPixelBgr24, c.w, c.h, {}, {}};
    EXPECT_EQ(CodecDecodeThumbnail(manager_, stream, 0, &image), CodecOk) << c.w << "x" << c.h;
    EXPECT_EQ(g_openedStreamSize, c.openedSize) << c.w << "x" << c.h;
    // The caller's stream must stand at byte 5 again whether the thumbnail or the file itself was
    // decoded.
    EXPECT_EQ(CodecStreamTell(stream), 5);
    CodecImageFreePlanes(&image);
  }
  // Without an Exif thumbnail the file itself is decoded.
  Bytes plain = Cat({exiftest::Soi(), exiftest::ImageTail(16, 12)});
  CodecStream* bare = CodecStreamOpenMemory(plain.data(), static_cast<int32_t>(plain.size()));
  CodecImage image{CodecPixelBgr24, 8, 6, {}, {}};
  EXPECT_EQ(CodecDecodeThumbnail(manager_, bare, 0, &image), CodecOk);
  EXPECT_EQ(g_openedStreamSize, static_cast<int32_t>(plain.size()));
  CodecImageFreePlanes(&image);
  CodecStreamClose(bare);
  CodecStreamClose(stream);
}

TEST_F(PublicDecodeTest, PluginFormatGetsThePublicPixelCode) {
  dec_.id = 0x81001050;
  dec_.acceptsOutput = true;
  RegisterDecoder(CodecFormatOther, 3, 2);
  CodecImage image{CodecPixelBgr24, 0, 0, {}, {}};
  ASSERT_EQ(CodecDecodeAnyImage(manager_, Stream(CodecFormatOther), 0, &image), CodecOk);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  ASSERT_FALSE(dec_.outputsOffered.empty());
  // The decoder is offered the public pixel code, not the internal row format number that
  // CodecToRowFormat would give.
  EXPECT_EQ(dec_.outputsOffered.back(), CodecPixelBgr24);
  // One pitch down and 3 bytes in is pixel (1, 1), whose blue equals its x of 1.
  EXPECT_EQ(image.plane[0][image.pitch[0] + 3], 1);  // B of (1, 1)
  CodecImageFreePlanes(&image);

  CodecImage other{CodecPixelBgr24, 0, 0, {}, {}};
  EXPECT_EQ(CodecDecodeAnyImage(manager_, stream_, 4096, &other), CodecBadArgument);
  EXPECT_EQ(CodecDecodeAnyImage(manager_, nullptr, 0, &other), CodecBadArgument);
}

}  // namespace
