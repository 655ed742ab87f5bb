// Exif record: slots, present flags, defaults and the get/set rules per value form.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "codec/CodecExifRecord.h"

namespace {

// Checks how an Exif record in memory answers creation, CodecExifSetTag and CodecExifGetTag.
// Values go in through the setter and are read back through the getter, with SizeOf asking for the
// size and status alone. Defaults are read straight from r->slots, because the getter reports them
// as absent until something is set. Most tests hold the record in a RecordPtr, so it is destroyed
// even when a failed ASSERT ends the test early.
struct RecordDeleter {
  void operator()(CodecExifRecord* r) const { CodecExifRecordDestroy(r); }
};
using RecordPtr = std::unique_ptr<CodecExifRecord, RecordDeleter>;

// EXPECT is used because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one. A failed creation is therefore reported but does not stop the caller.
RecordPtr NewRecord() {
  CodecExifRecord* r = nullptr;
  EXPECT_EQ(CodecExifRecordCreate(&r, 1), CodecOk);
  return RecordPtr(r);
}

int32_t SizeOf(const CodecExifRecord* r, uint32_t tag, CodecStatus* status = nullptr) {
  // No real size is negative, so a getter that leaves the size unwritten shows up as -7 in the
  // comparison. The null buffer asks for the size without copying the value.
  int32_t size = -7;
  const CodecStatus st = CodecExifGetTag(r, tag, nullptr, &size);
  if (status != nullptr) *status = st;
  return size;
}

TEST(CodecExifRecord, CreateKindsAndArguments) {
  EXPECT_EQ(CodecExifRecordCreate(nullptr, 1), CodecBadArgument);
  CodecExifRecord* r = nullptr;
  // Kinds 0 and 1 are accepted in these tests. Kind 7 is refused with the no-memory status, and
  // the output pointer must stay null.
  EXPECT_EQ(CodecExifRecordCreate(&r, 7), CodecNoMemory);
  EXPECT_EQ(r, nullptr);
  ASSERT_EQ(CodecExifRecordCreate(&r, 0), CodecOk);
  EXPECT_EQ(CodecExifRationalPart(r->slots[kExifXResolution], 0, 0), 300u);
  EXPECT_EQ(CodecExifWordOf(r->slots[kExifResolutionUnit]), 2u);
  CodecExifRecordDestroy(r);
  CodecExifRecordDestroy(nullptr);
}

TEST(CodecExifRecord, DefaultsAreHeldButReportedAbsent) {
  RecordPtr r = NewRecord();
  CodecStatus st;
  // The present flag decides, not the stored bytes: tag 36864 reads as absent although its slot
  // already holds 0210.
  SizeOf(r.get(), 36864, &st);
  EXPECT_EQ(st, CodecTagNotPresent);
  EXPECT_EQ(std::memcmp(r->slots[kExifExifVersion].value, "0210", 4), 0);
  EXPECT_EQ(std::memcmp(r->slots[kExifComponentsConfiguration].value, "0021", 4), 0);
  EXPECT_EQ(std::memcmp(r->slots[kExifFlashpixVersion].value, "0100", 4), 0);
  EXPECT_EQ(CodecExifShortOf(r->slots[kExifColorSpace]), 1);
  EXPECT_EQ(CodecExifShortOf(r->slots[kExifPixelX]), 1);
  EXPECT_EQ(CodecExifShortOf(r->slots[kExifPixelY]), 1);
  EXPECT_FALSE(CodecExifHasGps(r.get()));
  EXPECT_FALSE(CodecExifHasInterop(r.get()));
}

TEST(CodecExifRecord, FixedFormsNeedTheirExactSize) {
  struct Case {
    uint32_t tag;
    int32_t size;
  } cases[] = {{274, 2},  {296, 4},    {282, 8}, {37377, 8}, {36864, 4}, {41728, 1},
               {306, 20}, {42016, 33}, {2, 24},  {1, 1},     {41492, 4}, {CodecMetaInteropVersion, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    RecordPtr r = NewRecord();
    // The largest case is 33 bytes, so the oversized set passes 34 and 40 is enough. The input
    // bytes run from 3 to 42, so none can match the zeroed output by chance.
    uint8_t in[40], out[40] = {};
    for (int i = 0; i < 40; ++i) in[i] = static_cast<uint8_t>(i + 3);
    EXPECT_EQ(CodecExifSetTag(r.get(), c.tag, in, c.size + 1), CodecBadArgument);
    EXPECT_EQ(CodecExifSetTag(r.get(), c.tag, nullptr, c.size), CodecBadArgument);
    EXPECT_FALSE(CodecExifHasTag(r.get(), c.tag));
    ASSERT_EQ(CodecExifSetTag(r.get(), c.tag, in, c.size), CodecOk);
    EXPECT_EQ(SizeOf(r.get(), c.tag), c.size);
    int32_t size = c.size + 2;
    EXPECT_EQ(CodecExifGetTag(r.get(), c.tag, out, &size), CodecBadArgument);
    // The size argument is both input and output, so it is set again after the refused call.
    size = c.size;
    ASSERT_EQ(CodecExifGetTag(r.get(), c.tag, out, &size), CodecOk);
    EXPECT_EQ(std::memcmp(in, out, static_cast<size_t>(c.size)), 0);
  }
}

TEST(CodecExifRecord, TextsGetANulAndRemoveOnEmptySet) {
  RecordPtr r = NewRecord();
  ASSERT_EQ(CodecExifSetTag(r.get(), 271, "Maker", 6), CodecOk);
  EXPECT_EQ(SizeOf(r.get(), 271), 6);
  ASSERT_EQ(CodecExifSetTag(r.get(), 271, "Maker", 5), CodecOk);  // no NUL given: one is added
  EXPECT_EQ(SizeOf(r.get(), 271), 6);
  char buf[6];
  int32_t size = 5;
  EXPECT_EQ(CodecExifGetTag(r.get(), 271, buf, &size), CodecBadArgument);
  size = 6;
  ASSERT_EQ(CodecExifGetTag(r.get(), 271, buf, &size), CodecOk);
  EXPECT_STREQ(buf, "Maker");
  // Null with size 0 removes a text, whereas null with a nonzero size is refused for the fixed
  // forms above.
  ASSERT_EQ(CodecExifSetTag(r.get(), 271, nullptr, 0), CodecOk);
  CodecStatus st;
  SizeOf(r.get(), 271, &st);
  EXPECT_EQ(st, CodecTagNotPresent);
}

TEST(CodecExifRecord, GpsAndInteropDefaultsFollowTheFirstSet) {
  RecordPtr r = NewRecord();
  // Tag 1 takes exactly one byte, and a refused set must not switch the GPS group on.
  EXPECT_EQ(CodecExifSetTag(r.get(), 1, "NS", 2), CodecBadArgument);
  EXPECT_FALSE(CodecExifHasGps(r.get()));
  ASSERT_EQ(CodecExifSetTag(r.get(), 1, "N", 1), CodecOk);
  EXPECT_TRUE(CodecExifHasGps(r.get()));
  uint8_t version[4];
  int32_t size = 4;
  // Tag 0 was never set here; the first accepted GPS tag makes its default readable. Its bytes are
  // the numbers 2, 2, 0, while the interop version below is made of text digits.
  ASSERT_EQ(CodecExifGetTag(r.get(), 0, version, &size), CodecOk);
  EXPECT_EQ(version[0], 2);
  EXPECT_EQ(version[1], 2);
  EXPECT_EQ(version[2], 0);

  ASSERT_EQ(CodecExifSetTag(r.get(), CodecMetaInteropIndex, "R98", 3), CodecOk);
  EXPECT_TRUE(CodecExifHasInterop(r.get()));
  size = 4;
  ASSERT_EQ(CodecExifGetTag(r.get(), CodecMetaInteropVersion, version, &size), CodecOk);
  EXPECT_EQ(std::memcmp(version, "0100", 4), 0);
}

TEST(CodecExifRecord, ShortsAndBlobs) {
  RecordPtr r = NewRecord();
  const uint16_t iso[3] = {100, 200, 400};
  ASSERT_EQ(CodecExifSetTag(r.get(), 34855, iso, 4), CodecOk);
  EXPECT_EQ(SizeOf(r.get(), 34855), 4);
  // The setter accepts three values and only the getter refuses them. The record still holds all
  // three, as the writer test TextAndIsoPlacement shows by finding the third one in the block.
  ASSERT_EQ(CodecExifSetTag(r.get(), 34855, iso, 6), CodecOk);
  CodecStatus st;
  SizeOf(r.get(), 34855, &st);
  EXPECT_EQ(st, CodecBadArgument);  // more than two values are refused as a whole

  std::vector<uint8_t> note(3000, 0x5A), out(3000);
  ASSERT_EQ(CodecExifSetTag(r.get(), 37500, note.data(), 3000), CodecOk);
  int32_t size = 2999;
  EXPECT_EQ(CodecExifGetTag(r.get(), 37500, out.data(), &size), CodecBadArgument);
  size = 3000;
  ASSERT_EQ(CodecExifGetTag(r.get(), 37500, out.data(), &size), CodecOk);
  EXPECT_EQ(out, note);
  std::vector<uint8_t> huge(70000);
  EXPECT_EQ(CodecExifSetTag(r.get(), 37500, huge.data(), 70000), CodecBadArgument);
  EXPECT_EQ(SizeOf(r.get(), 37500), 3000);  // the old value stays
}

TEST(CodecExifRecord, UnsupportedAndReadOnlyTags) {
  RecordPtr r = NewRecord();
  const uint32_t v = 5;
  // The writer tests find 513, 514 and 34665 in built blocks although no caller sets them: such
  // offsets and lengths depend on the layout, so the record does not take them.
  for (uint32_t tag : {513u, 514u, 34665u, 40965u, 34853u, 999u}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(CodecExifSetTag(r.get(), tag, &v, 4), CodecUnsupported);
  }
  CodecStatus st;
  SizeOf(r.get(), 999, &st);
  EXPECT_EQ(st, CodecUnsupported);
  SizeOf(r.get(), 34853, &st);
  EXPECT_EQ(st, CodecUnsupported);

  const uint16_t o = 3;
  ASSERT_EQ(CodecExifSetTag(r.get(), CodecMetaThumbnailOrientation, &o, 2), CodecOk);
  SizeOf(r.get(), CodecMetaThumbnailOrientation, &st);
  EXPECT_EQ(st, CodecUnsupported);
  // No refused set may leave a present flag behind. The one slot that was set successfully is left
  // out by comparing addresses.
  for (const auto& slot : r->slots) {
    if (&slot != &r->slots[kExifThumbOrientation]) {
      EXPECT_EQ(slot.present, 0u);
    }
  }
  EXPECT_EQ(CodecExifGetTag(nullptr, 274, nullptr, nullptr), CodecBadArgument);
}

}  // namespace
