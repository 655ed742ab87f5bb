/*
 * Drives wrap sessions, and ordinary sessions opened by format, against a fake plugin decoder
 * whose behaviour is set in dec_. The fixture puts dec_ into slot 0 of fake::g_decoders, and the
 * tests register the factories numbered 0 under dec_.id, so the id must be set before registering.
 * Afterwards dec_ also holds what the decoder was told, such as the offered output formats and the
 * opened name. Sessions are closed in the test body, before TearDown closes their streams and the
 * manager.
 */
#include "codec/CodecWrapSession.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/tests/FakeComponents.h"

namespace {

class WrapSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    fake::g_decoders[0] = &dec_;
    dec_.width = 2, dec_.height = 2;
    // Two rows of two pixels at three bytes each make the 12 bytes.
    dec_.pixels.assign(12, 5);
    dec_.acceptsOutput = true;
  }
  void TearDown() override {
    for (CodecStream* s : streams_) CodecStreamClose(s);
    CodecManagerDestroy(manager_);
    // The slot points into the fixture, so it must be emptied before dec_ goes away.
    fake::g_decoders[0] = nullptr;
  }
  CodecStream* Stream(CodecImageFormat format) {
    // Each signature stays in bytes_ while its stream is open. When the outer vector grows, the
    // inner ones are moved and keep their buffers, so addresses given to earlier streams stay
    // valid.
    bytes_.push_back(fake::Signature(format));
    streams_.push_back(
        CodecStreamOpenMemory(bytes_.back().data(), static_cast<int32_t>(bytes_.back().size())));
    return streams_.back();
  }

  CodecManager* manager_ = nullptr;
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<CodecStream*> streams_;
  fake::DecoderConfig dec_;
};

TEST_F(WrapSessionTest, WithoutAPluginDecoderOpeningFindsNoComponentButRegistersTheRawSource) {
  CodecWrapSession* w = nullptr;
  EXPECT_EQ(CodecWrapSessionOpen(manager_, Stream(CodecFormatOther), nullptr, 0, 0, nullptr, 0, &w),
            CodecNoComponent);
  EXPECT_EQ(w, nullptr);
  CodecComponent* raw = nullptr;
  // Nothing in this test registers the raw source itself, so creating it works only because the
  // failed open above did.
  ASSERT_EQ(CodecCreateComponent(manager_, CodecIdRawImageSource, &raw), CodecOk);
  CodecSlotsOf(raw)->Close(raw);
  EXPECT_EQ(CodecWrapSessionOpen(manager_, Stream(CodecFormatJpeg), nullptr, 0, 0, nullptr, 0, &w),
            CodecUnsupported);
  EXPECT_EQ(CodecWrapSessionOpen(nullptr, Stream(CodecFormatOther), nullptr, 0, 0, nullptr, 0, &w),
            CodecBadArgument);
  EXPECT_EQ(CodecWrapSessionClose(nullptr), CodecOk);
}

TEST_F(WrapSessionTest, PluginsHearPublicCodesAndTwoWrapsShareOneRawSourceRegistration) {
  dec_.id = 0x81001e01;
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, 8, 3, fake::DecoderFactory<0>),
            0);
  CodecWrapSession* first = nullptr;
  CodecWrapSession* second = nullptr;
  // The second open must succeed although the first has already registered the raw source with the
  // same manager.
  ASSERT_EQ(CodecWrapSessionOpen(manager_, Stream(CodecFormatOther), nullptr, 0, 0, nullptr, 0, &first),
            CodecOk);
  ASSERT_EQ(CodecWrapSessionOpen(manager_, Stream(CodecFormatOther), nullptr, 0, 0, nullptr, 0, &second),
            CodecOk);

  const uint32_t code = CodecPixelBgr24;
  ASSERT_EQ(CodecWrapSessionSetProperty(first, CodecPropOutputRowFormat, &code, 4), CodecOk);
  ASSERT_EQ(dec_.outputsOffered.size(), 1u);
  EXPECT_EQ(dec_.outputsOffered[0], CodecPixelBgr24) << "the public code, not a row format";
  uint32_t back = 0;
  ASSERT_EQ(CodecWrapSessionGetProperty(first, CodecPropOutputRowFormat, &back, 4), CodecOk);
  EXPECT_EQ(back, CodecPixelBgr24);

  // Six bytes of pixels sit in a pitch of 8, so rows[8] is the first byte of the second row. It
  // reads 5 only if the row was placed by the pitch and not packed.
  std::vector<uint8_t> rows(2 * 8, 0);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {8, 0, 0};
  int32_t firstRow = 0, count = 2;
  ASSERT_EQ(CodecWrapSessionReadRows(first, planes, pitches, &firstRow, &count), CodecOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rows[8], 5);
  EXPECT_EQ(CodecWrapSessionReadRows(nullptr, planes, pitches, &firstRow, &count), CodecBadArgument);
  EXPECT_EQ(CodecWrapSessionClose(first), CodecOk);
  EXPECT_EQ(CodecWrapSessionClose(second), CodecOk);
}

TEST_F(WrapSessionTest, FrameFieldsAndFixedAnswers) {
  dec_.id = 0x81001e01;
  dec_.hasFrame = true;
  // The words are stored low byte first: 0x34, 0x12 reads back as 0x1234.
  dec_.frame[10] = 0x34, dec_.frame[11] = 0x12;
  dec_.frame[12] = 0x78, dec_.frame[13] = 0x56;
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, 7, 3, fake::DecoderFactory<0>),
            0);
  CodecWrapSession* w = nullptr;
  ASSERT_EQ(
      CodecWrapSessionOpen(manager_, Stream(CodecFormatOther), nullptr, CodecFormatSwf, 0, nullptr, 0, &w),
      CodecOk);
  uint32_t v = 0;
  ASSERT_EQ(CodecWrapSessionGetProperty(w, CodecPropWrapFrameWord10, &v, 4), CodecOk);
  EXPECT_EQ(v, 0x1234u);
  ASSERT_EQ(CodecWrapSessionGetProperty(w, CodecPropWrapFrameWord12, &v, 4), CodecOk);
  EXPECT_EQ(v, 0x5678u);
  // The size must match the four-byte value exactly, even though the field is a 16-bit word.
  EXPECT_EQ(CodecWrapSessionGetProperty(w, CodecPropWrapFrameWord12, &v, 2), CodecBadArgument);
  uint8_t region[16] = {};
  EXPECT_EQ(CodecWrapSessionGetProperty(w, CodecPropOutputRegion, region, 16),
            CodecOk);  // whatever the component says
  EXPECT_EQ(CodecWrapSessionGetProperty(w, CodecPropHasAlpha, &v, 4), CodecOk);
  uint8_t frame[32] = {};
  ASSERT_EQ(CodecWrapSessionGetProperty(w, CodecPropFrameInfo, frame, 32), CodecOk);
  // The frame bytes must also be present in the session's own record, not only in the caller's
  // buffer.
  EXPECT_EQ(w->frame[10], 0x34);
  CodecWrapSessionClose(w);
}

TEST_F(WrapSessionTest, NamedPluginIsOpenedWithItsNameAndTheProperty1Value) {
  dec_.id = CodecIdNamedPluginDecoder;
  ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, 0xFFFF, 3,
                                   fake::NamedDecoderFactory<0>),
            0);
  const wchar_t* name = L"picture.bin";
  CodecSession* s = nullptr;
  // The stream has a WBMP signature but the name ends in .bin, so the plugin is told 0xFFFFFFFF
  // instead of the WBMP code.
  ASSERT_EQ(CodecSessionOpenForFormat(manager_, Stream(CodecFormatWbmp), name, 0, 42, nullptr, 0, &s),
            CodecOk);
  EXPECT_EQ(dec_.property1, 42u);
  EXPECT_EQ(dec_.openedName, name);
  EXPECT_EQ(dec_.openedFormat, 0xFFFFFFFFu) << "a WBMP without its extension";
  CodecSessionClose(s);

  ASSERT_EQ(
      CodecSessionOpenForFormat(manager_, Stream(CodecFormatWbmp), L"PICTURE.wbmp", 0, 0, nullptr, 0, &s),
      CodecOk);
  EXPECT_EQ(dec_.openedFormat, CodecFormatWbmp) << "the extension matches without regard to case";
  CodecSessionClose(s);

  // Excluding the one decoder registered here leaves nothing to open the stream with.
  const uint32_t excluded[] = {CodecIdNamedPluginDecoder};
  EXPECT_EQ(CodecSessionOpenForFormat(manager_, Stream(CodecFormatOther), nullptr, CodecFormatOther, 0,
                                      excluded, 1, &s),
            CodecUnsupported);
}

}  // namespace
