// The metadata object: load, pseudo tags, set/get, build and write, and the save flow of the
// image file facade (source Exif carried over with orientation, size and software changed).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/CodecMetadata.h"
#include "codec/tests/ExifTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

using namespace exiftest;

// Owns one metadata object for a test. A block obtained from CodecMetadataBuild must not be used
// once its Meta is gone, because the destructor frees it. Copying is disabled, as two owners would
// destroy the same object.
class Meta {
 public:
  Meta() { EXPECT_EQ(CodecMetadataCreate(nullptr, &m_), CodecOk); }
  ~Meta() {
    // Has to come before the destroy call, which ends the life of the object this one needs.
    CodecMetadataFreeBuilt(m_);
    CodecMetadataDestroy(m_);
  }
  Meta(const Meta&) = delete;
  Meta& operator=(const Meta&) = delete;
  CodecMetadata* get() const { return m_; }
  // The stream ends with this call, so everything the tests read afterwards has to come from the
  // object itself.
  CodecStatus Load(const Bytes& file) {
    MemStream s(file);
    return CodecMetadataLoad(m_, s.get());
  }
  // A null buffer asks only for the byte count, which is returned through size.
  CodecStatus Size(uint32_t tag, int32_t* size) { return CodecMetadataGetTag(m_, tag, nullptr, size); }
  // The thumbnail size is a pair of 32-bit values, width at index 0 and height at index 1, and
  // needs 8 bytes; the other tags read this way hold a single value of 4 bytes.
  int32_t Int(uint32_t tag, int32_t index = 0) {
    int32_t v[2] = {-1, -1};
    int32_t size = tag == CodecMetaThumbnailSize ? 8 : 4;
    EXPECT_EQ(CodecMetadataGetTag(m_, tag, v, &size), CodecOk);
    return v[index];
  }

 private:
  CodecMetadata* m_ = nullptr;
};

// Serves both as a file without Exif and as a thumbnail of a format that is not accepted.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                    0,    0,   1,   0,   0,    0,    1,    8,    2, 0, 0, 0,  0,   0,   0,   0};

TEST(CodecMetadata, CreateAndNullArguments) {
  EXPECT_EQ(CodecMetadataCreate(nullptr, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecMetadataLoad(nullptr, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecMetadataClear(nullptr), CodecBadArgument);
  // Destroying null succeeds, while the other calls given a null object here report a bad
  // argument.
  EXPECT_EQ(CodecMetadataDestroy(nullptr), CodecOk);
  EXPECT_EQ(CodecMetadataSetTag(nullptr, 274, nullptr, 0), CodecBadArgument);
  Meta m;
  EXPECT_EQ(CodecMetadataGetTag(m.get(), 274, nullptr, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecMetadataLoad(m.get(), nullptr), CodecBadArgument);
}

TEST(CodecMetadata, LoadingSomethingWithoutExifGivesAnEmptyObject) {
  // A PNG, a JPEG without Exif and an empty file: loading succeeds for each, so success does not
  // mean that metadata was found.
  for (const Bytes& file : {kPng, Cat({Soi(), ImageTail()}), Bytes{}}) {
    Meta m;
    EXPECT_EQ(m.Load(file), CodecOk);
    int32_t size = 2;
    uint16_t v;
    EXPECT_EQ(CodecMetadataGetTag(m.get(), 274, &v, &size), CodecRefused);
    EXPECT_EQ(m.Int(CodecMetaHasExif), 0);
    // A bogus pointer and a size of -1 show that the build really resets both outputs when there
    // is nothing to write.
    CodecMetadataBlock* block = reinterpret_cast<CodecMetadataBlock*>(1);
    int32_t blockSize = -1;
    EXPECT_EQ(CodecMetadataBuild(m.get(), &block, &blockSize), CodecOk);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(blockSize, 0);
    MemStream target(Cat({Soi(), ImageTail()}));
    // The empty result of a build cannot be passed on to the writer, so callers have to check for
    // it first.
    EXPECT_EQ(CodecMetadataWrite(target.get(), block, blockSize), CodecBadArgument);
  }
}

TEST(CodecMetadata, SetWithoutLoadBuildsDefaults) {
  Meta m;
  const uint16_t one = 1;
  ASSERT_EQ(CodecMetadataSetTag(m.get(), 274, &one, 2), CodecOk);
  EXPECT_EQ(m.Int(CodecMetaHasExif), 1);
  CodecMetadataBlock* block = nullptr;
  int32_t size = 0;
  ASSERT_EQ(CodecMetadataBuild(m.get(), &block, &size), CodecOk);
  ASSERT_NE(block, nullptr);
  // 274 and the Exif pointer in IFD0; the five defaults and ComponentsConfiguration: S = 12 * 9.
  EXPECT_EQ(size, 12 * 9 + 42);

  Meta back;
  // The built block goes directly behind the start marker, which shows that it is a complete
  // segment with its own header.
  ASSERT_EQ(back.Load(Cat({Soi(), Bytes(block, block + size), ImageTail()})), CodecOk);
  uint8_t version[4];
  int32_t n = 4;
  ASSERT_EQ(CodecMetadataGetTag(back.get(), 36864, version, &n), CodecOk);
  // The version is four characters without a terminator, hence a byte comparison.
  EXPECT_EQ(std::memcmp(version, "0210", 4), 0);
  uint16_t o = 0;
  n = 2;
  ASSERT_EQ(CodecMetadataGetTag(back.get(), 274, &o, &n), CodecOk);
  EXPECT_EQ(o, 1);
  // Preset to -1 so that the 0 below must have been written: a missing thumbnail counts as success
  // with size 0.
  n = -1;
  EXPECT_EQ(back.Size(CodecMetaThumbnail, &n), CodecOk);
  EXPECT_EQ(n, 0);
}

TEST(CodecMetadata, ThumbnailPseudoTags) {
  Meta m;
  ASSERT_EQ(m.Load(ReadFile(Fixture("le-camera.jpg"))), CodecOk);
  EXPECT_EQ(m.Int(CodecMetaThumbnailSize, 0), 16);
  EXPECT_EQ(m.Int(CodecMetaThumbnailSize, 1), 12);
  int32_t n = 0;
  ASSERT_EQ(m.Size(CodecMetaThumbnail, &n), CodecOk);
  EXPECT_GT(n, 100);
  Bytes thumb(static_cast<size_t>(n));
  // One byte too few is refused rather than filled with a truncated thumbnail.
  int32_t small = n - 1;
  EXPECT_EQ(CodecMetadataGetTag(m.get(), CodecMetaThumbnail, thumb.data(), &small), CodecBadArgument);
  ASSERT_EQ(CodecMetadataGetTag(m.get(), CodecMetaThumbnail, thumb.data(), &n), CodecOk);
  EXPECT_EQ(thumb[0], 0xFF);

  const Bytes big(70000, 0);
  // A JPEG segment stores its length in 16 bits, at most 65535, so 70000 bytes could not be
  // written.
  EXPECT_EQ(CodecMetadataSetTag(m.get(), CodecMetaThumbnail, big.data(), 70000), CodecBadArgument);
  EXPECT_EQ(CodecMetadataSetTag(m.get(), CodecMetaThumbnail, kPng.data(), int32_t(kPng.size())),
            CodecUnsupported);
  ASSERT_EQ(m.Size(CodecMetaThumbnail, &n), CodecOk);
  // After the refused sets the loaded thumbnail is gone, so callers must not count on a failed set
  // keeping the old one.
  EXPECT_EQ(n, 0);
  const Bytes jpeg = ReadFile(Fixture("orient-1.jpg"));
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaThumbnail, jpeg.data(), int32_t(jpeg.size())), CodecOk);
  // The dimensions follow from the JPEG just stored; the size tag itself cannot be set, as the
  // last check of this group shows.
  EXPECT_EQ(m.Int(CodecMetaThumbnailSize, 0), 24);
  EXPECT_EQ(m.Int(CodecMetaThumbnailSize, 1), 16);
  EXPECT_EQ(CodecMetadataSetTag(m.get(), CodecMetaThumbnailSize, jpeg.data(), 8), CodecUnsupported);

  const uint16_t six = 6;
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaThumbnailOrientation, &six, 2), CodecOk);
  n = 2;
  uint16_t v;
  // This tag can be set but not read back.
  EXPECT_EQ(CodecMetadataGetTag(m.get(), CodecMetaThumbnailOrientation, &v, &n), CodecUnsupported);
}

TEST(CodecMetadata, App10Record) {
  Meta m;
  int32_t n = 0;
  // Without a record even the size query fails, unlike the thumbnail, which reports 0.
  EXPECT_EQ(m.Size(CodecMetaApp10Data, &n), CodecBadArgument);
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaApp10Data, "hello", 5), CodecOk);
  char buf[8] = {};
  // On input n is the capacity of the buffer, on return the number of bytes delivered, here 5 of
  // 8.
  n = 8;
  ASSERT_EQ(CodecMetadataGetTag(m.get(), CodecMetaApp10Data, buf, &n), CodecOk);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(m.Int(CodecMetaApp10Length), 5);
  // A length field set beyond the payload never reads past the payload.
  const int32_t hundred = 100;
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaApp10Length, &hundred, 4), CodecOk);
  ASSERT_EQ(m.Size(CodecMetaApp10Data, &n), CodecOk);
  EXPECT_EQ(n, 5);
}

TEST(CodecMetadata, FlashPixPseudoTags) {
  Meta m;
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaFlashPix, "abc", 3), CodecOk);
  char buf[3];
  int32_t n = 3;
  // The copy tag reads the bytes stored under CodecMetaFlashPix but refuses to be set.
  ASSERT_EQ(CodecMetadataGetTag(m.get(), CodecMetaFlashPixCopy, buf, &n), CodecOk);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(CodecMetadataSetTag(m.get(), CodecMetaFlashPixCopy, "abc", 3), CodecUnsupported);
  // A negative length reports success yet leaves the three bytes in place; removing them takes a
  // length of 0, as below.
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaFlashPix, "zz", -1), CodecOk);  // changes nothing
  ASSERT_EQ(m.Size(CodecMetaFlashPix, &n), CodecOk);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaFlashPix, nullptr, 0), CodecOk);
  ASSERT_EQ(m.Size(CodecMetaFlashPix, &n), CodecOk);
  EXPECT_EQ(n, 0);
}

// What the image file facade does after saving a JPEG: the source's metadata, orientation reset,
// the saved size and the software recorded, written into the new file.
TEST(CodecMetadata, SaveFlowCarriesTheSourceOver) {
  Meta m;
  ASSERT_EQ(m.Load(ReadFile(Fixture("le-camera.jpg"))), CodecOk);
  const uint16_t one = 1, w = 24, h = 16;
  ASSERT_EQ(CodecMetadataSetTag(m.get(), 274, &one, 2), CodecOk);
  ASSERT_EQ(CodecMetadataSetTag(m.get(), 40962, &w, 2), CodecOk);
  ASSERT_EQ(CodecMetadataSetTag(m.get(), 40963, &h, 2), CodecOk);
  // The length of 8 leaves out the terminator.
  ASSERT_EQ(CodecMetadataSetTag(m.get(), 305, "Lumetrix", 8), CodecOk);
  ASSERT_EQ(CodecMetadataSetTag(m.get(), CodecMetaFlashPix, "fpx", 3), CodecOk);
  CodecMetadataBlock* block = nullptr;
  int32_t size = 0;
  ASSERT_EQ(CodecMetadataBuild(m.get(), &block, &size), CodecOk);

  const std::string path = TempPath("saved.jpg");
  // The target already has Exif of its own, so the write has to replace a segment and not merely
  // insert one.
  WriteFile(path, ReadFile(Fixture("orient-8.jpg")));  // a big-endian Exif to replace
  const std::wstring wpath(path.begin(), path.end());
  ASSERT_EQ(CodecMetadataWriteFile(wpath.c_str(), block, size), CodecOk);

  Meta back;
  ASSERT_EQ(back.Load(ReadFile(path)), CodecOk);
  uint16_t o = 0;
  int32_t n = 2;
  ASSERT_EQ(CodecMetadataGetTag(back.get(), 274, &o, &n), CodecOk);
  EXPECT_EQ(o, 1);
  // Zero-filled, so the text compares as a string whether or not the stored value ends in a
  // terminator.
  char text[32] = {};
  n = sizeof text;
  ASSERT_EQ(CodecMetadataGetTag(back.get(), 305, text, &n), CodecOk);
  EXPECT_STREQ(text, "Lumetrix");
  n = sizeof text;
  // Tag 271 is never set in this test, so its value can only come from the loaded source.
  ASSERT_EQ(CodecMetadataGetTag(back.get(), 271, text, &n), CodecOk);
  EXPECT_STREQ(text, "LeMaker");
  int32_t a = 0, b = 0;
  ASSERT_EQ(m.Size(CodecMetaThumbnail, &a), CodecOk);
  ASSERT_EQ(back.Size(CodecMetaThumbnail, &b), CodecOk);
  EXPECT_EQ(a, b);
  // Still the source thumbnail's width; the 24 set above belongs to the main picture.
  EXPECT_EQ(back.Int(CodecMetaThumbnailSize, 0), 16);
  char fpx[3];
  n = 3;
  ASSERT_EQ(CodecMetadataGetTag(back.get(), CodecMetaFlashPix, fpx, &n), CodecOk);
  EXPECT_EQ(std::string(fpx, 3), "fpx");

  if (!HaveExiftool()) SKIP_OR_FAIL_MISSING("exiftool is not installed");
  {
    const std::string json = Exiftool(path);
    // The target started out big-endian, so "II" shows that its old block was replaced.
    EXPECT_EQ(JsonValue(json, "File:ExifByteOrder"), "II");
    EXPECT_EQ(JsonValue(json, "IFD0:Orientation"), "1");
    EXPECT_EQ(JsonValue(json, "IFD0:Software"), "Lumetrix");
    // The ISO and GPS values were not touched here either; they show that the nested directories
    // survive the rebuild.
    EXPECT_EQ(JsonValue(json, "ExifIFD:ISO"), "400");
    EXPECT_EQ(JsonValue(json, "GPS:GPSLongitude"), "2.25");
    EXPECT_EQ(JsonValue(json, "IFD1:ImageWidth"), "16");
    // The test's FlashPix bytes are no real FlashPix stream, which exiftool notes; nothing else.
    const std::string warning = JsonValue(json, "ExifTool:Warning");
    EXPECT_TRUE(warning == "<absent>" || warning.find("FPXR") != std::string::npos) << json;
    EXPECT_EQ(json.find("Error"), std::string::npos) << json;
  }
  std::remove(path.c_str());
}

}  // namespace
