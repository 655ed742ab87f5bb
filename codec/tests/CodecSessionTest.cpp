/*
 * Tests the session layer, which finds a component for a stream or an image format, opens it, and
 * answers or forwards property calls. When the wanted output rows differ from the component's own,
 * the session puts a row bridge in between; later tests drive that bridge and the converter below
 * it directly. The fixture publishes several configs through global slots, so that rival
 * components can be registered and made to fail separately. The last test checks the tables that
 * map statuses and formats to internal numbers.
 */
#include "codec/CodecSession.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/CodecRowBridge.h"
#include "codec/tests/FakeComponents.h"

namespace {

// Four decoders and two encoders can be configured at once, and slot i belongs to config i. Since
// the slots hold pointers, a test can change a config between two opens, for instance to make a
// component fail that has just worked.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    for (int i = 0; i < 4; ++i) fake::g_decoders[i] = &dec_[i];
    for (int i = 0; i < 2; ++i) fake::g_encoders[i] = &enc_[i];
  }
  void TearDown() override {
    if (stream_ != nullptr) CodecStreamClose(stream_);
    CodecManagerDestroy(manager_);
    // Clears every slot, because the configs they point to are about to be destroyed with the
    // fixture.
    for (auto*& d : fake::g_decoders) d = nullptr;
    for (auto*& e : fake::g_encoders) e = nullptr;
  }
  CodecStream* Stream(CodecImageFormat format) {
    // The buffer is a member so that it lasts as long as the stream. Calling this again replaces
    // the stream, so the previous one has to be closed first.
    bytes_ = fake::Signature(format);
    stream_ = CodecStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    return stream_;
  }

  CodecManager* manager_ = nullptr;
  CodecStream* stream_ = nullptr;
  std::vector<uint8_t> bytes_;
  fake::DecoderConfig dec_[4];
  fake::EncoderConfig enc_[2];
};

TEST_F(SessionTest, DecoderSearchTriesPrioritiesInOrderAndReturnsTheLastFailure) {
  dec_[0] = {};
  dec_[0].id = 0x81001301;
  dec_[0].width = 4, dec_[0].height = 3;
  // Copies the config so that the two decoders differ in id alone; the id in the session then
  // tells which one was chosen.
  dec_[1] = dec_[0];
  dec_[1].id = 0x81001302;
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_[0].id, CodecMainTypeDecoder, 4, 3, fake::DecoderFactory<0>),
            0);
  // Registered second but with priority 5 against 3, so being tried first cannot be due to the
  // order of registration.
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_[1].id, CodecMainTypeDecoder, 4, 5, fake::DecoderFactory<1>),
            0);

  CodecSession* s = nullptr;
  ASSERT_EQ(CodecSessionOpenDecoder(manager_, Stream(CodecFormatPng), 0, &s), CodecOk);
  EXPECT_EQ(s->componentId, 0x81001302u);  // priority 5 first
  EXPECT_EQ(s->imageWidth, 4);
  EXPECT_EQ(s->imageHeight, 3);
  EXPECT_EQ(s->nativeRowFormat, 2);
  EXPECT_EQ(s->outputRowFormat, 2u);
  // Once the decoder of priority 5 has opened, the one of priority 3 is not touched.
  EXPECT_EQ(dec_[0].opens, 0);
  CodecSessionClose(s);

  // The decoder of higher priority now fails with 0x1006, and the search carries on instead of
  // reporting it.
  dec_[1].openStatus = 0x1006;
  s = nullptr;
  ASSERT_EQ(CodecSessionOpenDecoder(manager_, stream_, 0, &s), CodecOk);
  EXPECT_EQ(s->componentId, 0x81001301u);  // fell back to priority 3
  CodecSessionClose(s);

  dec_[0].openStatus = 0x1005;
  s = nullptr;
  // Both fail, in the order 0x1006 and then 0x1005. The caller gets the status of the last one
  // tried, and the session pointer stays null.
  EXPECT_EQ(CodecSessionOpenDecoder(manager_, stream_, 0, &s), 0x1005);
  EXPECT_EQ(s, nullptr);
}

TEST_F(SessionTest, OpeningFailsWithoutAComponentOrAKnownFormat) {
  CodecSession* s = nullptr;
  // The signature is recognised but nothing is registered; the unknown signature below gives
  // CodecUnsupported instead, so the two causes can be told apart.
  EXPECT_EQ(CodecSessionOpenDecoder(manager_, Stream(CodecFormatPng), 0, &s), CodecNoComponent);
  CodecStreamClose(stream_);
  EXPECT_EQ(CodecSessionOpenDecoder(manager_, Stream(0), 0, &s), CodecUnsupported);
  EXPECT_EQ(s, nullptr);
  CodecEncodeParams params{nullptr, 4, 4, 2, 1000, 1000};
  EXPECT_EQ(CodecSessionOpenEncoder(manager_, &params, CodecFormatBmp, 0, &s), CodecNoComponent);
  EXPECT_EQ(CodecSessionOpenEncoder(manager_, &params, 0x40000, 0, &s), CodecUnsupported);
  params.width = 0;
  // There is no BMP encoder either, so this status shows that the sizes are checked before a
  // component is looked up.
  EXPECT_EQ(CodecSessionOpenEncoder(manager_, &params, CodecFormatBmp, 0, &s), CodecBadArgument);
}

TEST_F(SessionTest, EncoderSearchUsesOnlyTheHighestPriorityAndTakesItsRowFormat) {
  enc_[0].id = 0x81002101;
  enc_[1].id = 0x81002102;
  enc_[1].accepts = 37;
  ASSERT_EQ(CodecRegisterComponent(manager_, enc_[0].id, CodecMainTypeEncoder, 1, 3, fake::EncoderFactory<0>),
            0);
  ASSERT_EQ(CodecRegisterComponent(manager_, enc_[1].id, CodecMainTypeEncoder, 1, 5, fake::EncoderFactory<1>),
            0);
  // Asks for row format 36 while the encoder of higher priority accepts 37.
  CodecEncodeParams params{nullptr, 4, 4, 36, 1000, 1000};
  CodecSession* s = nullptr;
  ASSERT_EQ(CodecSessionOpenEncoderEx(manager_, &params, CodecFormatBmp, 0, &s), CodecOk);
  // The Ex call writes the row format the encoder settled on back into the caller's parameters.
  // The caller has to supply rows in that format, not in the one first asked for.
  EXPECT_EQ(params.rowFormat, static_cast<uint32_t>(CodecRowBgra32));
  EXPECT_EQ(s->nativeRowFormat, CodecRowBgra32);
  EXPECT_EQ(enc_[1].params.rowFormat, static_cast<uint32_t>(CodecRowBgra32));
  EXPECT_EQ(s->targetCode, CodecPixelBgra32);
  int32_t three = CodecRowBgr24;
  // The value itself is a real row format; it is refused because the session encodes.
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &three, 4),
            CodecUnsupported);  // no output format on encoders
  CodecSessionClose(s);

  enc_[1].openStatus = CodecWriteError;
  s = nullptr;
  EXPECT_EQ(CodecSessionOpenEncoder(manager_, &params, CodecFormatBmp, 0, &s), CodecWriteError);
  // Unlike the decoder search, a failed open ends the search, although an encoder of priority 3 is
  // registered and would work.
  EXPECT_EQ(enc_[0].opens, 0);  // never retried with another encoder
}

TEST_F(SessionTest, PropertyTable) {
  dec_[0].width = 2, dec_[0].height = 2;
  dec_[0].rowFormat = CodecRowIndex8;
  dec_[0].bytesPerPixel = 1;
  // Sixteen entries of 4 bytes, numbered 1 to 64, so that any byte read back shows its position
  // and a 0 means it was not supplied by the decoder.
  dec_[0].palette.assign(16 * 4, 0);
  for (int i = 0; i < 16 * 4; ++i) dec_[0].palette[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_[0].id, CodecMainTypeDecoder, 4, 3, fake::DecoderFactory<0>),
            0);
  CodecSession* s = nullptr;
  ASSERT_EQ(CodecSessionOpenDecoder(manager_, Stream(CodecFormatPng), 0, &s), CodecOk);

  int32_t native = CodecRowIndex8;
  // Asking for the format the component already delivers succeeds without building a bridge.
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &native, 4),
            CodecOk);  // unchanged: nothing happens
  EXPECT_EQ(s->bridge, nullptr);
  uint32_t fill4 = 0;
  // The size must match the property exactly: the fill byte takes 1 byte and refuses 4, while the
  // colour and alpha values below refuse 2.
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropFillByte, &fill4, 4), CodecBadArgument);
  uint8_t fill1 = 7;
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropFillByte, &fill1, 1), CodecOk);
  EXPECT_EQ(s->fillByte, 7u);
  uint32_t variant = 0x1800;
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropYuvVariant, &variant, 4), CodecBadArgument);
  uint32_t colour = 0;
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropBackground, &colour, 2), CodecBadArgument);
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropAlphaValue, &colour, 2), CodecBadArgument);
  EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, nullptr, 4), CodecBadArgument);
  EXPECT_EQ(CodecSessionSetProperty(nullptr, CodecPropOutputRowFormat, &native, 4), CodecBadArgument);

  // The palette comes from the session's copy, at most 1024 bytes of it.
  std::vector<uint8_t> big(2000, 0xEE);
  // The buffer is larger than a full palette of 256 x 4 = 1024 bytes. Bytes 0 to 63 come from the
  // decoder, 64 to 1023 are zero, and from 1024 on the caller's 0xEE stays.
  EXPECT_EQ(CodecSessionGetProperty(s, CodecPropPalette, big.data(), 2000), CodecOk);
  EXPECT_EQ(big[0], 1);
  EXPECT_EQ(big[63], 64);
  EXPECT_EQ(big[64], 0);  // the rest of the 1024-byte palette
  EXPECT_EQ(big[1023], 0);
  EXPECT_EQ(big[1024], 0xEE);  // never beyond it

  // Passed through, and the session's own answers.
  int32_t size[2] = {};
  EXPECT_EQ(CodecSessionGetProperty(s, CodecPropImageSize, size, 8), CodecOk);
  EXPECT_EQ(size[0], 2);
  uint32_t out = 0;
  EXPECT_EQ(CodecSessionGetProperty(s, CodecPropOutputRowFormat, &out, 4), CodecOk);
  // Without a conversion the output format is the decoder's own, here the 25 of 8-bit palette
  // rows.
  EXPECT_EQ(out, 25u);
  EXPECT_EQ(CodecSessionGetProperty(s, 0x7777, &out, 4), CodecUnsupported);
  CodecSessionClose(s);
  EXPECT_EQ(CodecSessionClose(nullptr), CodecBadArgument);
}

TEST_F(SessionTest, FrameDescriptionSetsTransparencyAndLocalPalette) {
  dec_[0].width = 4, dec_[0].height = 4;
  dec_[0].rowFormat = CodecRowIndex8;
  dec_[0].bytesPerPixel = 1;
  dec_[0].palette.assign(8, 9);
  dec_[0].hasFrame = true;
  // The frame record is a raw byte array; each field is set through its lowest byte, which is
  // enough for these small values.
  dec_[0].frame[4] = 3;   // row width 3
  dec_[0].frame[6] = 2;   // row height 2
  dec_[0].frame[16] = 1;  // a local palette
  dec_[0].frame[24] = 1;  // transparent index in use
  dec_[0].frame[28] = 7;
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_[0].id, CodecMainTypeDecoder, 3, 3, fake::DecoderFactory<0>),
            0);
  CodecSession* s = nullptr;
  ASSERT_EQ(CodecSessionOpenDecoder(manager_, Stream(CodecFormatGif), 0, &s), CodecOk);
  uint8_t frame[32] = {};
  // Reading the frame record does more than copy it: the session also takes its row size,
  // transparent index and local palette from it. Code that relies on those fields must make this
  // query first.
  EXPECT_EQ(CodecSessionGetProperty(s, CodecPropFrameInfo, frame, 32), CodecOk);
  EXPECT_EQ(s->rowWidth, 3);
  EXPECT_EQ(s->rowHeight, 2);
  EXPECT_EQ(s->transparentIndex, 7u);
  EXPECT_EQ(s->transparencyEnabled, 1);
  ASSERT_NE(s->localPalette, nullptr);
  EXPECT_EQ(s->localPalette[0], 9);
  // The record takes 32 bytes, and a 16-byte buffer is refused outright and not filled in part.
  EXPECT_EQ(CodecSessionGetProperty(s, CodecPropFrameInfo, frame, 16),
            CodecBadArgument);  // too small for the record
  CodecSessionClose(s);
}

TEST_F(SessionTest, OutputFormatBuildsTheRightBridge) {
  // The choice depends on both row formats and on the number of passes. The pair 2 to 37 shows it:
  // with 0 passes it gets the general converter, with 7 the simple one.
  struct Case {
    CodecRowFormat native, output;
    int32_t passes;
    int32_t simple;  // -1: no bridge
  } cases[] = {
      {2, 37, 0, 0},                  // colour into alpha rows, one pass: general converter
      {2, 37, 7, 1},                  // interlaced: the row converter
      {25, 37, 0, 1},                 // palette rows: the row converter either way
      {25, 37, 7, 1}, {17, 2, 0, 0},  // 4-4-4 rows always take the general converter
      {2, 1, 0, 1},   {2, 15, 0, 0},  // planar output
  };
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_[0].id, CodecMainTypeDecoder, 4, 3, fake::DecoderFactory<0>),
            0);
  for (const Case& c : cases) {
    // Starts each case from the default config, which also restores the default id the decoder was
    // registered under before the loop.
    dec_[0] = {};
    dec_[0].width = 4, dec_[0].height = 4;
    dec_[0].rowFormat = c.native;
    dec_[0].passes = c.passes;
    // Format 25 is the one native format here that consists of palette indices, so it alone gets a
    // full table of 1024 bytes.
    dec_[0].palette.assign(c.native == 25 ? 1024 : 0, 0);
    CodecSession* s = nullptr;
    ASSERT_EQ(CodecSessionOpenDecoder(manager_, Stream(CodecFormatPng), 0, &s), CodecOk);
    // The next round opens a new stream, so this one is closed now; the null stops TearDown from
    // closing it again.
    CodecStreamClose(stream_);
    stream_ = nullptr;
    const int32_t out = c.output;
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &out, 4), CodecOk)
        << c.native << "->" << c.output;
    ASSERT_NE(s->bridge, nullptr);
    EXPECT_EQ(s->bridge->simple, c.simple) << c.native << "->" << c.output << " passes " << c.passes;
    EXPECT_EQ(s->nativeRowFormat, c.native);  // the component keeps its own rows
    CodecSessionClose(s);
  }
}

TEST(RowBridgeTest, ConverterOpeningGivesGreySourcesADefaultPaletteAndAlways255Alpha) {
  CodecConvertImageDesc target{CodecPixelBgra32, 2, 1, 0, nullptr};
  CodecConvertImageDesc source{CodecPixelGrey8, 2, 1, 0, nullptr};
  CodecConvertOptions options{};
  // Values chosen to differ from what opening must leave behind: alpha goes from 3 to 255 and the
  // pass mode from 1 to 256. The options are thus an output of the call as well as an input.
  options.alpha = 3;
  options.passMode = 1;
  CodecConverterHandle* handle = nullptr;
  CodecConverter* conv = nullptr;
  ASSERT_EQ(CodecConverterOpen(nullptr, &handle, &target, &source, &options, &conv), CodecOk);
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle->defaultPalette, nullptr);
  // Opening also changes the source description: it had no palette and now points at the handle's
  // own table.
  EXPECT_EQ(source.palette, handle->defaultPalette);
  // Entries are 4 bytes long, so index 0 is entry 0 and index 4 begins entry 1.
  EXPECT_EQ(handle->defaultPalette[0], 255);  // white, then black
  EXPECT_EQ(handle->defaultPalette[4], 0);
  EXPECT_EQ(options.alpha, 255u);
  EXPECT_EQ(options.passMode, 256);
  EXPECT_EQ(conv, handle->converter);

  const uint8_t grey[2] = {10, 200};
  // Zeroed so that the 255 found in bytes 3 and 7, the alpha of the two pixels, must have been
  // written by the conversion.
  uint8_t bgra[8] = {};
  uint8_t* dst[3] = {bgra, nullptr, nullptr};
  const uint8_t* src[3] = {grey, nullptr, nullptr};
  const int32_t dp[3] = {8, 0, 0}, sp[3] = {2, 0, 0};
  ASSERT_EQ(CodecConverterRun(conv, dst, nullptr, dp, src, sp), CodecOk);
  EXPECT_EQ(bgra[3], 255);
  EXPECT_EQ(bgra[7], 255);
  EXPECT_EQ(CodecConverterClose(handle), CodecOk);

  EXPECT_EQ(CodecConverterOpen(nullptr, &handle, nullptr, &source, &options, &conv), CodecBadArgument);
  // The variable still held the closed handle, so null here means a failed open clears it.
  EXPECT_EQ(handle, nullptr);
  CodecConvertImageDesc bad{0x12345678, 2, 1, 0, nullptr};
  EXPECT_NE(CodecConverterOpen(nullptr, &handle, &bad, &source, &options, &conv), CodecOk);
  EXPECT_EQ(handle, nullptr);
}

TEST(RowBridgeTest, AlphaReachesPixelsOnlyThroughSimpleBridges) {
  CodecRowFormatDescription out{37, 32, 0, 0, 0, {}}, native{25, 8, 0, 0, 0, {}};
  CodecConvertOptions options{};
  options.alpha = 0;
  CodecRowBridge* simple = CodecRowBridgeCreate(nullptr, &options, 2, 1, &out, 2, 1, &native, 0, 0, 1);
  ASSERT_NE(simple, nullptr);
  ASSERT_EQ(simple->simple, 1);
  uint8_t palette[1024] = {};
  // Entry 1 starts at byte 4: blue 10, green 20, red 30. Both source pixels use index 1 and
  // therefore get these colours.
  palette[4] = 10, palette[5] = 20, palette[6] = 30, palette[7] = 0;
  ASSERT_EQ(CodecRowBridgeSetPalette(simple, palette, nullptr), CodecOk);
  ASSERT_EQ(CodecRowBridgeSetAlpha(simple, 1, 0), CodecOk);
  const uint8_t idx[2] = {1, 1};
  uint8_t px[8] = {};
  // The calls take three pointers and pitches, one per plane; packed rows use the first and leave
  // the rest null and 0.
  uint8_t* dst[3] = {px, nullptr, nullptr};
  const uint8_t* src[3] = {idx, nullptr, nullptr};
  const int32_t dp[3] = {8, 0, 0}, sp[3] = {2, 0, 0};
  const CodecRect row{0, 0, 2, 1};
  ASSERT_EQ(CodecRowBridgeConvert(simple, dst, &row, dp, src, sp), CodecOk);
  EXPECT_EQ(px[0], 10);
  EXPECT_EQ(px[2], 30);
  EXPECT_EQ(px[3], 0);  // alpha value 0 written to the session
  // A simple bridge knows passes but refuses number 2, whereas the general one below answers
  // CodecUnsupported because it has no passes at all.
  EXPECT_EQ(CodecRowBridgeNextPass(simple, 2), CodecBadArgument);
  CodecRowBridgeDestroy(simple);

  // Format 2 into alpha rows in a single pass selects the general converter, which accepts neither
  // a palette nor an alpha value afterwards.
  CodecRowFormatDescription rgb{2, 24, 0, 0, 0, {}};
  CodecRowBridge* general = CodecRowBridgeCreate(nullptr, &options, 2, 1, &out, 2, 1, &rgb, 0, 0, 1);
  ASSERT_NE(general, nullptr);
  ASSERT_EQ(general->simple, 0);
  EXPECT_EQ(CodecRowBridgeSetAlpha(general, 1, 0), CodecUnsupported);
  EXPECT_EQ(CodecRowBridgeSetPalette(general, palette, nullptr), CodecUnsupported);
  EXPECT_EQ(CodecRowBridgeNextPass(general, 1), CodecUnsupported);
  const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
  src[0] = bgr;
  ASSERT_EQ(CodecRowBridgeConvert(general, dst, &row, dp, src, sp), CodecOk);
  EXPECT_EQ(px[0], 1);
  // The second pixel starts at byte 4, so byte 6 is its red, taken from the last source byte.
  EXPECT_EQ(px[6], 6);
  EXPECT_EQ(CodecRowBridgeConvertMasked(general, dst, &row, dp, src, sp, bgr, 1), CodecBadArgument);
  CodecRowBridgeDestroy(general);
  // Destroying a null bridge is allowed, so cleanup code needs no check.
  CodecRowBridgeDestroy(nullptr);
}

TEST(SessionHelpersTest, CoreStatusesAndSubTypes) {
  // The second column says whether a decoder reported the status. It matters for 0x8010, which
  // becomes 0x1006 for a decoder and 0x1007 otherwise. 0x8FFF becomes the general failure 1, and
  // 0x8040 is passed through unchanged.
  const struct {
    int32_t core, decoder;
    CodecStatus want;
  } statuses[] = {{0, 1, 0},      {0x8001, 1, 2},      {0x8004, 0, 2},      {0x8002, 1, 4},
                  {0x8008, 1, 3}, {0x8010, 1, 0x1006}, {0x8010, 0, 0x1007}, {0x8020, 1, 0x1007},
                  {0x8FFF, 0, 1}, {0x8040, 1, 0x8040}};
  for (const auto& c : statuses)
    EXPECT_EQ(CodecMapCoreStatus(c.core, c.decoder), c.want) << std::hex << c.core;
  // Sub types do not follow the position of the format's bit: 1024 gives 6 while the smaller 128
  // gives 7, and 16 has none and yields 0 like format 0. The mapping therefore needs a table or
  // switch, not arithmetic.
  const int32_t subTypes[][2] = {{1, 1},   {2, 2},   {4, 3},    {8, 4},     {32, 5}, {1024, 6},
                                 {128, 7}, {256, 8}, {2048, 9}, {4096, 10}, {16, 0}, {0, 0}};
  for (const auto& c : subTypes) EXPECT_EQ(CodecFormatSubType(static_cast<uint32_t>(c[0])), c[1]) << c[0];
}

}  // namespace
