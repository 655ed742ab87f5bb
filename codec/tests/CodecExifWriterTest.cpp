// Exif writer: the exact block layout, value placement, FlashPix segments, refusal of blocks that
// do not fit one APP1 segment, and round trips through our reader and through exiftool.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec/CodecExifReader.h"
#include "codec/CodecExifWriter.h"
#include "codec/CodecMemory.h"
#include "codec/jpeg/CodecJpegSegments.h"
#include "codec/tests/ExifTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

using namespace exiftest;

// Builds Exif blocks from records and checks them byte by byte, then by parsing them back and by
// reading them with exiftool. SmallRecord gives a block small enough to work out every offset by
// hand, while RichRecord covers many value forms for the two round trips. Build turns the writer's
// output into a Built, whose helpers look up directory entries by TIFF position. The expected
// numbers depend on each other: one more entry in a directory moves every offset after it by 12
// bytes.
struct RecordDeleter {
  void operator()(CodecExifRecord* r) const { CodecExifRecordDestroy(r); }
};
using RecordPtr = std::unique_ptr<CodecExifRecord, RecordDeleter>;

RecordPtr NewRecord() {
  CodecExifRecord* r = nullptr;
  EXPECT_EQ(CodecExifRecordCreate(&r, 1), CodecOk);
  return RecordPtr(r);
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void SetShort(CodecExifRecord* r, uint32_t tag, uint16_t v) {
  ASSERT_EQ(CodecExifSetTag(r, tag, &v, 2), CodecOk);
}

struct Built {
  Bytes bytes;
  CodecStatus status;
  // TIFF positions count from byte 10 of the block.
  uint32_t U16(size_t tiffPos) const { return bytes[10 + tiffPos] | (bytes[11 + tiffPos] << 8); }
  // Two little-endian halves, low half first, which matches the II byte order the writer puts in
  // the TIFF header. The position must lie inside the block.
  uint32_t U32(size_t tiffPos) const { return U16(tiffPos) | (U16(tiffPos + 2) << 16); }
  // The entry of `tag` in the directory at `dir`, or -1.
  long Entry(size_t dir, uint16_t tag) const {
    // A directory starts with a two-byte count, followed by 12-byte entries: tag at 0, type at 2,
    // count at 4 and value or offset at 8. The second entry of the directory at 8 is thus at 8 + 2
    // + 12 = 22.
    for (uint32_t k = 0; k < U16(dir); ++k) {
      if (U16(dir + 2 + 12 * k) == tag) return static_cast<long>(dir + 2 + 12 * k);
    }
    return -1;
  }
};

Built Build(CodecExifRecord* r, const Bytes* thumb = nullptr, const Bytes* fpx = nullptr) {
  CodecMetadataBlock* block = nullptr;
  int32_t size = 0;
  Built b;
  b.status =
      CodecExifBuild(r, thumb ? thumb->data() : nullptr, thumb ? static_cast<int32_t>(thumb->size()) : 0,
                     fpx ? fpx->data() : nullptr, fpx ? static_cast<int32_t>(fpx->size()) : 0, &block, &size);
  // The bytes are copied so that the writer's block can be released at once. When no block comes
  // back, bytes stays empty, which the refusal test relies on.
  if (block != nullptr) b.bytes.assign(block, block + size);
  CodecMemFree(nullptr, block);
  return b;
}

RecordPtr SmallRecord(const char* software) {
  RecordPtr r = NewRecord();
  SetShort(r.get(), 274, 1);
  SetShort(r.get(), 40962, 800);
  SetShort(r.get(), 40963, 600);
  // The length leaves out the NUL, so the record adds it and the written count is one more than
  // strlen.
  EXPECT_EQ(CodecExifSetTag(r.get(), 305, software, static_cast<int32_t>(std::strlen(software))), CodecOk);
  return r;
}

TEST(CodecExifWriter, MinimalRecordLayout) {
  RecordPtr r = SmallRecord("X");
  Built b = Build(r.get());
  ASSERT_EQ(b.status, CodecOk);
  // 10 bytes before the TIFF header plus 152 of TIFF data, which end right after the 6 zero bytes
  // checked last.
  ASSERT_EQ(b.bytes.size(), 162u);
  EXPECT_EQ(b.bytes[0], 0xFF);
  EXPECT_EQ(b.bytes[1], 0xE1);
  // The big-endian segment length counts itself but not the two marker bytes: 162 - 2 = 160.
  EXPECT_EQ((b.bytes[2] << 8) | b.bytes[3], 160);
  EXPECT_EQ(std::memcmp(b.bytes.data() + 4, "Exif\0\0II*\0\x08\0\0\0", 14), 0);
  EXPECT_EQ(b.U16(8), 3u);
  EXPECT_EQ(b.U32(8 + 2 + 36), 0u);  // no IFD1
  const long sw = b.Entry(8, 305);
  ASSERT_GE(sw, 0);
  EXPECT_EQ(b.U32(sw + 4), 2u);
  // X and its NUL fit in the four-byte value field, so the text stands there itself and the unused
  // bytes must be zero.
  EXPECT_EQ(b.U32(sw + 8), uint32_t('X'));
  const long exifPtr = b.Entry(8, 34665);
  ASSERT_GE(exifPtr, 0);
  // The first directory starts at 8 and takes 2 + 3 * 12 + 4 = 42 bytes, so the next one begins at
  // 50.
  EXPECT_EQ(b.U32(exifPtr + 8), 50u);
  EXPECT_EQ(b.U16(50), 6u);
  const uint16_t order[6] = {36864, 37121, 40960, 40961, 40962, 40963};
  // TIFF wants entries in ascending tag order. SmallRecord sets only the last two of these; the
  // other four are written from defaults.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(b.U16(52 + 12 * k), order[k]);
  EXPECT_EQ(b.Entry(8, 34853), -1);  // no GPS pointer...
  // ...and the 6 bytes where the GPS directory would begin stay zero.
  const size_t g = 26 + 12 * (3 + 6 + 1);
  // 26 is the 8-byte TIFF header plus 6 bytes of count and link for each of three directories.
  // With ten entries g is 26 + 120 = 146, and 146 + 6 = 152 is the end of the TIFF data.
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(b.bytes[10 + g + k], 0);
}

TEST(CodecExifWriter, ThumbnailDirectory) {
  RecordPtr r = SmallRecord("X");
  const Bytes thumb(5000, 0xAB);  // not a readable JPEG: embedded all the same
  r->thumbnailWidth = 40;
  Built b = Build(r.get(), &thumb);
  ASSERT_EQ(b.status, CodecOk);
  // The minimal block's 162 bytes, 150 more for the thumbnail directory and its data, and the 5000
  // thumbnail bytes.
  ASSERT_EQ(b.bytes.size(), 5312u);
  // The link at the end of the first directory, zero in the minimal block, now points to 152,
  // where that block's TIFF data ended.
  EXPECT_EQ(b.U32(8 + 2 + 36), 152u);
  EXPECT_EQ(b.U16(152), 9u);
  EXPECT_EQ(b.U32(b.Entry(152, 513) + 8), 282u);
  EXPECT_EQ(b.U32(b.Entry(152, 514) + 8), 5000u);
  EXPECT_EQ(b.U32(b.Entry(152, 256) + 8), 40u);  // the record's width stays
  // Nine entries take 2 + 108 + 4 = 114 bytes, so the directory ends at 266. Two 8-byte rationals
  // follow, and the thumbnail starts at 282.
  EXPECT_EQ(b.U32(266), 72u);
  EXPECT_EQ(std::memcmp(b.bytes.data() + 10 + 282, thumb.data(), thumb.size()), 0);
}

TEST(CodecExifWriter, TextAndIsoPlacement) {
  struct Case {
    const char* software;
    bool inField;
  } cases[] = {{"abc", true}, {"abcd", false}};
  for (const Case& c : cases) {
    RecordPtr r = SmallRecord(c.software);
    Built b = Build(r.get());
    const long sw = b.Entry(8, 305);
    const uint32_t len = static_cast<uint32_t>(std::strlen(c.software));
    EXPECT_EQ(b.U32(sw + 4), len + 1);
    // With its NUL, abc is 4 bytes and fits the value field. abcd needs 5, so the field holds the
    // TIFF position of the text instead.
    const size_t at = c.inField ? sw + 8 : b.U32(sw + 8);
    EXPECT_EQ(std::memcmp(b.bytes.data() + 10 + at, c.software, len + 1), 0);
  }
  RecordPtr r = NewRecord();
  const uint16_t iso[3] = {100, 200, 400};
  ASSERT_EQ(CodecExifSetTag(r.get(), 34855, iso, 2), CodecOk);
  Built one = Build(r.get());
  long e = one.Entry(one.U32(one.Entry(8, 34665) + 8), 34855);
  EXPECT_EQ(one.U16(e + 8), 100u);
  // Three values take 6 bytes and no longer fit the field, so it becomes an offset and the third
  // value lies 4 bytes after it.
  ASSERT_EQ(CodecExifSetTag(r.get(), 34855, iso, 6), CodecOk);
  Built three = Build(r.get());
  e = three.Entry(three.U32(three.Entry(8, 34665) + 8), 34855);
  const uint32_t at = three.U32(e + 8);
  EXPECT_EQ(three.U16(at + 4), 400u);
}

TEST(CodecExifWriter, FlashPixSegments) {
  RecordPtr r = NewRecord();
  Bytes fpx(65519);
  for (size_t i = 0; i < fpx.size(); ++i) fpx[i] = static_cast<uint8_t>(i * 7);
  Built app1 = Build(r.get());
  // 65518 bytes is the most one segment carries here. The segment adds 17 bytes, 15 of them
  // counted in its length: 65518 + 15 = 65533.
  Bytes exact(fpx.begin(), fpx.end() - 1);
  Built one = Build(r.get(), nullptr, &exact);
  ASSERT_EQ(one.bytes.size(), app1.bytes.size() + 65518 + 17);
  const uint8_t* s = one.bytes.data() + app1.bytes.size();
  EXPECT_EQ((s[2] << 8) | s[3], 65533);
  EXPECT_EQ(std::memcmp(s + 4, "FPXR\0\0\x02\0\0", 9), 0);

  Built two = Build(r.get(), nullptr, &fpx);
  // One byte over the limit opens a second segment with its own 17 bytes, hence 34. That segment's
  // length is 15 + 1 = 16, and its only data byte is at index 17.
  ASSERT_EQ(two.bytes.size(), app1.bytes.size() + 65519 + 34);
  const uint8_t* second = two.bytes.data() + app1.bytes.size() + 17 + 65518;
  EXPECT_EQ((second[2] << 8) | second[3], 16);
  EXPECT_EQ(second[11], 1);
  EXPECT_EQ(second[17], fpx.back());
}

TEST(CodecExifWriter, RefusesAnApp1BeyondItsLengthField) {
  RecordPtr r = NewRecord();
  const Bytes base = Build(r.get()).bytes;
  // APP1 size = base + 150 + thumbnail; the length field holds APP1 size - 2.
  const int32_t fits = 65537 - static_cast<int32_t>(base.size()) - 150;
  Bytes thumb(static_cast<size_t>(fits), 1);
  Built ok = Build(r.get(), &thumb);
  ASSERT_EQ(ok.status, CodecOk);
  EXPECT_EQ((ok.bytes[2] << 8) | ok.bytes[3], 65535);
  // One byte more would need a length of 65536, which the 16-bit field cannot hold. The writer
  // must refuse the block rather than shorten the thumbnail.
  thumb.push_back(1);
  Built refused = Build(r.get(), &thumb);
  EXPECT_EQ(refused.status, CodecBadArgument);
  EXPECT_TRUE(refused.bytes.empty());
}

RecordPtr RichRecord() {
  RecordPtr r = NewRecord();
  // The lambda returns nothing, so ASSERT compiles inside it although RichRecord returns a value.
  // A failure leaves only the lambda.
  auto set = [&](uint32_t tag, const void* v, int32_t n) {
    ASSERT_EQ(CodecExifSetTag(r.get(), tag, v, n), CodecOk);
  };
  set(271, "Velvet", 6);
  set(272, "Model Seven", 11);
  set(305, "Retoucher 1.0", 13);
  SetShort(r.get(), 274, 1);
  SetShort(r.get(), 40962, 800);
  SetShort(r.get(), 40963, 600);
  const uint32_t exposure[2] = {1, 125}, fnum[2] = {28, 10}, focal[2] = {50, 1};
  set(33434, exposure, 8);
  set(33437, fnum, 8);
  set(37386, focal, 8);
  // Signed, unlike the rationals above: -1/3 must come back from exiftool as -0.3333333333.
  const int32_t bias[2] = {-1, 3};
  set(37380, bias, 8);
  const uint16_t iso = 200;
  set(34855, &iso, 2);
  SetShort(r.get(), 37385, 0);  // present with value 0: still written
  set(36867, "2022:05:06 07:08:09", 20);
  set(37510, "a comment", 9);
  set(1, "S", 1);
  // Three rationals for degrees, minutes and seconds: 33 + 51/60 + 0 = 33.85, the value exiftool
  // is expected to report.
  const uint32_t lat[6] = {33, 1, 51, 1, 0, 1};
  set(2, lat, 24);
  set(CodecMetaInteropIndex, "R98", 3);
  return r;
}

TEST(CodecExifWriter, RoundTripThroughOurReader) {
  RecordPtr r = RichRecord();
  Built b = Build(r.get());
  ASSERT_EQ(b.status, CodecOk);
  CodecExifRecord* back = nullptr;
  ASSERT_EQ(CodecExifRecordCreate(&back, 1), CodecOk);
  // The parser takes the data from the TIFF header on, so the marker, length and Exif signature
  // are skipped.
  ASSERT_EQ(CodecExifParse(b.bytes.data() + 10, static_cast<int32_t>(b.bytes.size() - 10), back), 0);
  for (uint32_t tag : {271u, 272u, 305u, 274u, 40962u, 33434u, 33437u, 37380u, 37386u, 34855u, 37385u, 36867u,
                       37510u, 0u, 1u, 2u, CodecMetaInteropIndex, CodecMetaInteropVersion}) {
    SCOPED_TRACE(tag);
    uint8_t a[64] = {}, c[64] = {};
    int32_t sa = 0, sc = 0;
    ASSERT_EQ(CodecExifGetTag(r.get(), tag, nullptr, &sa), CodecOk);
    // back started with no tag present, so a successful read proves that the parser set the tag,
    // even where the value equals a default.
    ASSERT_EQ(CodecExifGetTag(back, tag, nullptr, &sc), CodecOk);
    ASSERT_EQ(sa, sc);
    ASSERT_EQ(CodecExifGetTag(r.get(), tag, a, &sa), CodecOk);
    ASSERT_EQ(CodecExifGetTag(back, tag, c, &sc), CodecOk);
    EXPECT_EQ(std::memcmp(a, c, static_cast<size_t>(sa)), 0);
  }
  CodecExifRecordDestroy(back);
}

TEST(CodecExifWriter, ExiftoolReadsWhatWeWrite) {
  if (!HaveExiftool()) SKIP_OR_FAIL_MISSING("exiftool not installed");
  RecordPtr r = RichRecord();
  const Bytes thumb = ReadFile(Fixture("orient-1.jpg"));
  Built b = Build(r.get(), &thumb);
  ASSERT_EQ(b.status, CodecOk);
  const std::string path = TempPath("written.jpg");
  // The metadata call gets only a path and a block, so a complete JPEG must already be there to
  // receive it.
  WriteFile(path, ReadFile(Fixture("orient-3.jpg")));
  const std::wstring wpath(path.begin(), path.end());
  ASSERT_EQ(CodecJpegWriteMetadataFile(wpath.c_str(), b.bytes.data(), static_cast<int32_t>(b.bytes.size())),
            CodecOk);
  const std::string json = Exiftool(path);
  std::remove(path.c_str());
  EXPECT_EQ(JsonValue(json, "IFD0:Make"), "Velvet");
  EXPECT_EQ(JsonValue(json, "IFD0:Model"), "Model Seven");
  EXPECT_EQ(JsonValue(json, "IFD0:Software"), "Retoucher 1.0");
  EXPECT_EQ(JsonValue(json, "IFD0:Orientation"), "1");
  EXPECT_EQ(JsonValue(json, "ExifIFD:ExposureTime"), "0.008");
  EXPECT_EQ(JsonValue(json, "ExifIFD:FNumber"), "2.8");
  EXPECT_EQ(JsonValue(json, "ExifIFD:FocalLength"), "50");
  EXPECT_EQ(JsonValue(json, "ExifIFD:ExposureCompensation"), "-0.3333333333");
  EXPECT_EQ(JsonValue(json, "ExifIFD:ISO"), "200");
  EXPECT_EQ(JsonValue(json, "ExifIFD:Flash"), "0");
  EXPECT_EQ(JsonValue(json, "ExifIFD:DateTimeOriginal"), "2022:05:06 07:08:09");
  EXPECT_EQ(JsonValue(json, "ExifIFD:UserComment"), "a comment");
  EXPECT_EQ(JsonValue(json, "ExifIFD:ExifVersion"), "0210");
  EXPECT_EQ(JsonValue(json, "ExifIFD:ColorSpace"), "1");
  // The pixel size is patched to the size of the image the block was written into.
  EXPECT_EQ(JsonValue(json, "ExifIFD:ExifImageWidth"), "24");
  // RichRecord stored 800 by 600, so 24 and 16 show that the values were replaced during writing.
  EXPECT_EQ(JsonValue(json, "ExifIFD:ExifImageHeight"), "16");
  EXPECT_EQ(JsonValue(json, "InteropIFD:InteropIndex"), "R98");
  EXPECT_EQ(JsonValue(json, "GPS:GPSLatitudeRef"), "S");
  EXPECT_EQ(JsonValue(json, "GPS:GPSLatitude"), "33.85");
  EXPECT_EQ(JsonValue(json, "GPS:GPSVersionID"), "2 2 0 0");
  EXPECT_EQ(JsonValue(json, "IFD1:ThumbnailLength"), std::to_string(thumb.size()));
  EXPECT_EQ(JsonValue(json, "IFD1:ImageWidth"), "24");
  // Any complaint from exiftool about the block's structure fails the test, even when every value
  // above reads correctly.
  EXPECT_EQ(json.find("Warning"), std::string::npos) << json;
  EXPECT_EQ(json.find("Error"), std::string::npos) << json;
}

}  // namespace
