// Exif reader: the segment search, both byte orders, the slot forms, and malformed blocks that
// must end the walk with what was read (never a read outside the block).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/CodecExifReader.h"
#include "codec/CodecExifWriter.h"
#include "codec/CodecMemory.h"
#include "codec/tests/ExifTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

using namespace exiftest;

// Builds Exif blocks and JPEG files in memory, or loads fixtures, runs the reader over them and
// checks the values by tag number. Parsed ties one record to one parse: the constructor creates
// and fills it, the destructor frees it, and copying is disabled so that it is freed once. Tests
// of the JPEG segment search go through ReadJpeg instead and destroy the record themselves. In tag
// reads, the size argument carries the buffer's capacity in and, where a test checks it, the
// value's length out.
struct Parsed {
  CodecExifRecord* r = nullptr;
  int32_t status = 0;
  explicit Parsed(const Bytes& block) {
    CodecExifRecordCreate(&r, 1);
    status = CodecExifParse(block.data(), static_cast<int32_t>(block.size()), r);
  }
  ~Parsed() { CodecExifRecordDestroy(r); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  bool Has(uint32_t tag) const { return CodecExifHasTag(r, tag); }
  std::string Text(uint32_t tag) const {
    char buf[256] = {};
    int32_t size = sizeof buf;
    return CodecExifGetTag(r, tag, buf, &size) == CodecOk ? std::string(buf) : "<none>";
  }
  // 0xFFFF stands for a failed read, so a stored value of 65535 would look the same.
  uint16_t Short(uint32_t tag) const {
    uint16_t v = 0;
    int32_t size = 2;
    return CodecExifGetTag(r, tag, &v, &size) == CodecOk ? v : 0xFFFF;
  }
};

// Pads the character code with zeros to the 8 bytes that open a UserComment; an empty code becomes
// eight zeros. Comment("ASCII", "hello") is 8 + 5 = 13 bytes, the count the corruption test
// passes.
Bytes Comment(const std::string& code, const std::string& text) {
  Bytes b = Str(code);
  b.resize(8, 0);
  return Cat({b, Str(text)});
}

TEST(CodecExifReader, BigEndianBlock) {
  // The flag is true for little-endian, so this block is big-endian. Add takes the directory, tag,
  // TIFF type, count and value bytes.
  Tiff t(false);
  t.Add(Tiff::Ifd0, 271, 2, 4, Str(std::string("Abc\0", 4)))
      .Short(Tiff::Ifd0, 274, 8)
      .Rational(Tiff::Ifd0, 282, 72, 1)
      .Add(Tiff::Exif, 41728, 7, 1, {3})
      .Add(Tiff::Exif, 41492, 3, 2, Cat({t.U16(100), t.U16(200)}))
      .Add(Tiff::Exif, 37383, 3, 1, t.U16(5))
      .Add(Tiff::Gps, 2, 5, 3, Cat({t.Rat(48, 1), t.Rat(30, 1), t.Rat(0, 1)}))
      .Add(Tiff::Gps, 1, 2, 2, Str(std::string("N\0", 2)))
      .Add(Tiff::Ifd1, 274, 3, 1, t.U16(6))
      .Add(Tiff::Ifd1, 513, 4, 1, t.U32(1234))
      .Add(Tiff::Ifd1, 514, 4, 1, t.U32(99))
      .Add(Tiff::Ifd1, 256, 3, 1, t.U16(160));
  Parsed p(t.Build());
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.Text(271), "Abc");
  EXPECT_EQ(p.Short(274), 8);
  uint32_t rat[2];
  int32_t size = 8;
  ASSERT_EQ(CodecExifGetTag(p.r, 282, rat, &size), CodecOk);
  EXPECT_EQ(rat[0], 72u);
  EXPECT_EQ(rat[1], 1u);
  uint8_t fs = 0;
  size = 1;
  ASSERT_EQ(CodecExifGetTag(p.r, 41728, &fs, &size), CodecOk);
  EXPECT_EQ(fs, 3);
  uint16_t xy[2];
  size = 4;
  ASSERT_EQ(CodecExifGetTag(p.r, 41492, xy, &size), CodecOk);
  EXPECT_EQ(xy[0], 100);
  EXPECT_EQ(xy[1], 200);
  // Stored as a two-byte SHORT but read as four bytes: the reader has to widen it, with the upper
  // half zero.
  uint32_t metering = 0;
  size = 4;
  ASSERT_EQ(CodecExifGetTag(p.r, 37383, &metering, &size), CodecOk);
  EXPECT_EQ(metering, 5u);
  // Three rationals as numerator and denominator pairs, so degrees are at index 0 and minutes at
  // index 2.
  uint32_t lat[6];
  size = 24;
  ASSERT_EQ(CodecExifGetTag(p.r, 2, lat, &size), CodecOk);
  EXPECT_EQ(lat[0], 48u);
  EXPECT_EQ(lat[2], 30u);
  char ref = 0;
  size = 1;
  ASSERT_EQ(CodecExifGetTag(p.r, 1, &ref, &size), CodecOk);
  EXPECT_EQ(ref, 'N');
  uint32_t word = 0;
  size = 4;
  ASSERT_EQ(CodecExifGetTag(p.r, 513, &word, &size), CodecOk);
  EXPECT_EQ(word, 1234u);
  ASSERT_EQ(CodecExifGetTag(p.r, 514, &word, &size), CodecOk);
  EXPECT_EQ(word, 99u);
  // Tag 274 occurs in both Ifd0 and Ifd1. The lookup by tag gave the main image's 8, so the
  // thumbnail's 6 is read from its own slot.
  EXPECT_EQ(CodecExifShortOf(p.r->slots[kExifThumbOrientation]), 6);
  EXPECT_EQ(p.r->thumbnailWidth, 160u);
}

// Both byte orders matter here: 4000 as a big-endian LONG is 00 00 0F A0, so copying its first two
// bytes into a SHORT slot would give 0, while the little-endian form would pass by luck.
TEST(CodecExifReader, ValuesInAnotherTypeThanTheirSlotsInBothByteOrders) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "little-endian" : "big-endian");
    Tiff t(le);
    t.Add(Tiff::Exif, 40962, 4, 1, t.U32(4000))  // ExifImageWidth as LONG
        .Add(Tiff::Exif, 40963, 4, 1, t.U32(3000))
        .Add(Tiff::Exif, 36867, 2, 19, Str("2021:03:04 05:06:07"));  // without its NUL
    Parsed p(t.Build());
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.Short(40962), 4000);
    EXPECT_EQ(p.Short(40963), 3000);
    // Room for 19 characters and the NUL that the stored value lacks.
    char date[20] = {};
    int32_t size = 20;
    ASSERT_EQ(CodecExifGetTag(p.r, 36867, date, &size), CodecOk);
    EXPECT_EQ(std::string(date), "2021:03:04 05:06:07");
  }
}

TEST(CodecExifReader, CommentsAndCharacterCodes) {
  struct Case {
    Bytes value;
    std::string expected;
  } cases[] = {
      {Comment("ASCII", "hello"), "hello"},
      {Comment("UNICODE", "hello"), "<none>"},
      {Comment("", "plain"), "plain"},
      {Str("ASCII\0\0"), "<none>"},  // 7 bytes: shorter than the code
  };
  for (const Case& c : cases) {
    Tiff t(true);
    // Type 7 counts single bytes, so the count is the value's size, character code included.
    t.Add(Tiff::Exif, 37510, 7, static_cast<uint32_t>(c.value.size()), c.value);
    Parsed p(t.Build());
    EXPECT_EQ(p.Text(37510), c.expected);
  }
}

// Tag 0x02A0 is 0xA002 (40962, the image width) with its bytes swapped; its value is expected
// under the proper tag.
TEST(CodecExifReader, DatesSwappedTagsAndEmptyCounts) {
  Tiff t(true);
  t.Add(Tiff::Exif, 36867, 2, 19, Str("2020:01:02 03:04:06"))
      .Add(Tiff::Exif, 36868, 2, 20, Str(std::string("2021:01:02 03:04:05\0", 20)))
      .Add(Tiff::Exif, 0x02A0, 3, 1, t.U16(640))
      .Add(Tiff::Exif, 34855, 3, 0, {})
      .Short(Tiff::Exif, 40961, 1);
  Parsed p(t.Build());
  uint8_t date[20];
  int32_t size = 20;
  ASSERT_EQ(CodecExifGetTag(p.r, 36867, date, &size), CodecOk);  // 19 characters without their NUL
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date)), "2020:01:02 03:04:06");
  // size is not reset after the first date, so that call has to leave it large enough for this
  // one.
  ASSERT_EQ(CodecExifGetTag(p.r, 36868, date, &size), CodecOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date)), "2021:01:02 03:04:05");
  EXPECT_EQ(p.Short(40962), 640);
  EXPECT_FALSE(p.Has(34855));
  EXPECT_EQ(p.Short(40961), 1);  // the walk went on after the empty ISO entry
}

// 34665 is the tag in Ifd0 that points to the Exif directory. Its absence must not keep the walk
// from reaching the GPS and Ifd1 directories.
TEST(CodecExifReader, GpsAndIfd1AreReadWithoutAnExifDirectory) {
  Tiff t(false);
  t.Short(Tiff::Ifd0, 274, 3).Add(Tiff::Gps, 5, 1, 1, {1}).Add(Tiff::Ifd1, 514, 4, 1, t.U32(77));
  Parsed p(t.Build());
  EXPECT_FALSE(p.Has(34665));
  EXPECT_TRUE(p.Has(5));
  EXPECT_TRUE(p.Has(514));
}

TEST(CodecExifReader, ValueEndingAtTheBlockEndIsRead) {
  // The ExposureTime rational is the last 8 bytes of the block.
  Tiff t(true);
  t.Rational(Tiff::Exif, 33434, 1, 250);
  Bytes block = t.Build();
  Parsed p(block);
  uint32_t v[2] = {};
  int32_t size = 8;
  ASSERT_EQ(CodecExifGetTag(p.r, 33434, v, &size), CodecOk);
  EXPECT_EQ(v[1], 250u);
  // One byte less and the rational no longer fits: the walk stops, keeping the slots before it.
  Tiff t2(true);
  // The SHORT is added first and its two bytes fit inside its directory entry, so dropping the
  // block's last byte damages just the rational.
  t2.Short(Tiff::Exif, 40961, 1).Rational(Tiff::Exif, 33434, 1, 250);
  Bytes cut = t2.Build();
  cut.pop_back();
  Parsed q(cut);
  // A block that ends early is not an error: the status stays 0 and the missing tag is the sign of
  // it.
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(q.Short(40961), 1);
  EXPECT_FALSE(q.Has(33434));
}

TEST(CodecExifReader, EveryTruncationAndCorruptionEndsCleanly) {
  Tiff t(false);
  t.Ascii(Tiff::Ifd0, 271, "A long maker name")
      .Short(Tiff::Ifd0, 274, 6)
      .Rational(Tiff::Exif, 33437, 28, 10)
      .Add(Tiff::Exif, 37500, 7, 12, Bytes(12, 7))
      .Add(Tiff::Exif, 34855, 3, 3, Cat({t.U16(1), t.U16(2), t.U16(3)}))
      .Add(Tiff::Exif, 37510, 7, 13, Comment("ASCII", "hello"))
      .Add(Tiff::Interop, 1, 2, 4, Str(std::string("R98\0", 4)))
      .Add(Tiff::Gps, 4, 5, 3, Bytes(24, 1))
      .Add(Tiff::Ifd1, 513, 4, 1, t.U32(5));
  const Bytes block = t.Build();
  // Runs from the empty block up to the whole one. Each cut is a vector of its own, so a read past
  // its end does not land in the rest of the original block.
  for (size_t n = 0; n <= block.size(); ++n) {
    Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    Parsed p(cut);
    EXPECT_EQ(p.status, 0);
  }
  for (size_t i = 0; i < block.size(); ++i) {
    // One byte is replaced at a time. In a big-endian count or offset, 0x7F as the top byte gives
    // a value above two billion, and 0xFF gives one that is negative when taken as signed.
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F)}) {
      Bytes bad = block;
      bad[i] = v;
      Parsed p(bad);
      EXPECT_EQ(p.status, 0);
    }
  }
  // The undamaged block must still yield its values; otherwise the loops above could pass on a
  // block the reader ignores.
  Parsed whole(block);
  EXPECT_EQ(whole.Text(271), "A long maker name");
  // The interoperability index is also tag 1 in its directory, a number that lookups here use for
  // the GPS latitude reference, so it is asked for by a separate constant.
  EXPECT_EQ(whole.Text(CodecMetaInteropIndex), "R98");
  EXPECT_EQ(whole.Text(37510), "hello");
}

// On success the caller owns the record and has to destroy it.
int32_t ReadJpeg(const Bytes& file, CodecExifRecord** r) {
  MemStream s(file);
  return CodecExifReadFromJpeg(s.get(), r, 1);
}

// The search must pass over APP0, COM and an XMP APP1, and give up at the image tables: Exif
// placed after DQT counts as not found. A JPEG segment length includes its own two bytes, which
// makes a length of 1 malformed.
TEST(CodecExifReader, SegmentSearch) {
  Tiff t(true);
  t.Short(Tiff::Ifd0, 274, 6);
  const Bytes exif = ExifApp1(t.Build());
  const Bytes jfif = Segment(0xE0, Str(std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
  struct Case {
    const char* name;
    Bytes file;
    // Two kinds of failure are kept apart: -1 where no usable Exif is found, CodecBadData where
    // the data runs out when the next marker is due.
    int32_t status;
  } cases[] = {
      {"plain", Cat({Soi(), exif, ImageTail()}), 0},
      {"after APP0 and COM", Cat({Soi(), jfif, Segment(0xFE, Str("note")), exif, ImageTail()}), 0},
      {"after XMP", Cat({Soi(), XmpApp1(), exif, ImageTail()}), 0},
      {"DQT first", Cat({Soi(), ImageTail(), exif}), -1},
      {"no Exif", Cat({Soi(), jfif, ImageTail()}), -1},
      {"not a JPEG", Cat({Str("PNGx"), exif}), -1},
      {"length below 2", Cat({Soi(), Bytes{0xFF, 0xE0, 0x00, 0x01}, exif, ImageTail()}), -1},
      {"empty payload", Cat({Soi(), Segment(0xE1, Cat({Str("Exif"), Bytes{0, 0}})), ImageTail()}), -1},
      {"cut inside the payload", Bytes(exif.begin(), exif.end() - 3), -1},
      {"cut before a marker", Cat({Soi(), jfif}), CodecBadData},
  };
  // Puts the start-of-image marker before the row "cut inside the payload". The index is fixed, so
  // it has to change if a row is inserted above that one.
  cases[8].file.insert(cases[8].file.begin(), {0xFF, 0xD8});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy, so the null check below proves that the reader itself clears the
    // pointer on failure.
    CodecExifRecord* r = reinterpret_cast<CodecExifRecord*>(1);
    EXPECT_EQ(ReadJpeg(c.file, &r), c.status);
    if (c.status == 0) {
      ASSERT_NE(r, nullptr);
      uint16_t o = 0;
      int32_t size = 2;
      EXPECT_EQ(CodecExifGetTag(r, 274, &o, &size), CodecOk);
      EXPECT_EQ(o, 6);
    } else {
      EXPECT_EQ(r, nullptr);
    }
    CodecExifRecordDestroy(r);
  }
}

TEST(CodecExifReader, OrientationsWrittenByExiftool) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    CodecExifRecord* r = nullptr;
    // The number in the fixture's name is the orientation it is expected to hold.
    ASSERT_EQ(ReadJpeg(ReadFile(Fixture("orient-" + std::to_string(n) + ".jpg")), &r), 0);
    uint16_t o = 0;
    int32_t size = 2;
    EXPECT_EQ(CodecExifGetTag(r, 274, &o, &size), CodecOk);
    EXPECT_EQ(o, n);
    char make[16] = {};
    size = sizeof make;
    EXPECT_EQ(CodecExifGetTag(r, 271, make, &size), CodecOk);
    EXPECT_STREQ(make, "Maker");
    CodecExifRecordDestroy(r);
  }
}

TEST(CodecExifReader, LittleEndianCameraFileFromExiftool) {
  CodecExifRecord* r = nullptr;
  ASSERT_EQ(ReadJpeg(ReadFile(Fixture("le-camera.jpg")), &r), 0);
  auto text = [&](uint32_t tag) {
    char buf[64] = {};
    int32_t size = sizeof buf;
    return CodecExifGetTag(r, tag, buf, &size) == CodecOk ? std::string(buf) : "<none>";
  };
  EXPECT_EQ(text(271), "LeMaker");
  EXPECT_EQ(text(272), "LE Model 9");
  EXPECT_EQ(text(305), "Tool");
  char date[20];
  int32_t size = 20;
  ASSERT_EQ(CodecExifGetTag(r, 36867, date, &size), CodecOk);
  EXPECT_STREQ(date, "2021:03:04 05:06:07");
  // Six words because the latitude read further down reuses the array; the f-number takes the
  // first two.
  uint32_t rat[6];
  size = 8;
  ASSERT_EQ(CodecExifGetTag(r, 33437, rat, &size), CodecOk);
  // Compares the quotient, since 28/10 and 14/5 are equally valid ways to store 2.8.
  EXPECT_DOUBLE_EQ(double(rat[0]) / rat[1], 2.8);
  uint16_t iso = 0;
  size = 2;
  ASSERT_EQ(CodecExifGetTag(r, 34855, &iso, &size), CodecOk);
  EXPECT_EQ(iso, 400);
  uint16_t flash = 0;
  // size still holds 2 from the ISO read.
  ASSERT_EQ(CodecExifGetTag(r, 37385, &flash, &size), CodecOk);
  EXPECT_EQ(flash, 16);
  size = 24;
  ASSERT_EQ(CodecExifGetTag(r, 2, rat, &size), CodecOk);
  // Degrees, minutes and seconds are joined into decimal degrees; 48, 30 and 0 would give 48 +
  // 30/60 = 48.5.
  EXPECT_DOUBLE_EQ(rat[0] / double(rat[1]) + rat[2] / (60.0 * rat[3]) + rat[4] / (3600.0 * rat[5]), 48.5);
  char ref = 0;
  size = 1;
  ASSERT_EQ(CodecExifGetTag(r, 3, &ref, &size), CodecOk);
  EXPECT_EQ(ref, 'W');
  uint32_t len = 0;
  size = 4;
  ASSERT_EQ(CodecExifGetTag(r, 514, &len, &size), CodecOk);
  EXPECT_EQ(len, 310u);
  CodecExifRecordDestroy(r);
}

// Values that are not in the form their slot expects read as they stand, never past the value:
// a short GPSVersionID, blank and short texts in fixed-size slots, GPS positions written as text
// or with fewer rationals, a comment whose character code is unknown. exiftool reads the same.
TEST(CodecExifReader, ValuesReadAsTheyStand) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "little-endian" : "big-endian");
    Tiff t(le);
    const Bytes blank = Str(std::string(12, ' ') + std::string(1, '\0'));
    t.Add(Tiff::Ifd0, 306, 2, 11, Str(std::string("2020:01:02\0", 11)))  // a date without its time
        .Add(Tiff::Exif, 42016, 2, 13, blank)                            // ImageUniqueID of spaces
        .Add(Tiff::Exif, 37510, 7, 16, Str(std::string("JIS\0\0\0\0\0ab\0cd\0\0\0", 16)))
        .Add(Tiff::Gps, 0, 1, 3, {2, 3, 0})
        .Add(Tiff::Gps, 1, 2, 2, Str(std::string("N\0", 2)))
        .Add(Tiff::Gps, 2, 2, 14, Str(std::string("48 30 15.25\0\0\0", 14)))
        .Add(Tiff::Gps, 4, 5, 1, t.Rat(11, 1));  // degrees only
    const Bytes block = t.Build();
    Parsed p(block);
    ASSERT_EQ(p.status, 0);

    int32_t size = 0;
    // A null buffer with size 0 asks for the length: 3 here, although the slot can be read as four
    // bytes.
    ASSERT_EQ(CodecExifGetTag(p.r, 0, nullptr, &size), CodecOk);
    EXPECT_EQ(size, 3);
    // Filled with nines so that a write beyond the three bytes asked for would show in the last
    // one.
    uint8_t version[4] = {9, 9, 9, 9};
    ASSERT_EQ(CodecExifGetTag(p.r, 0, version, &size), CodecOk);
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{2, 3, 0, 9}));
    size = 4;
    ASSERT_EQ(CodecExifGetTag(p.r, 0, version, &size), CodecOk) << "four bytes may still be asked for";
    // With four bytes asked for, the one the file does not hold comes back as zero.
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{2, 3, 0, 0}));

    char date[20] = {};
    size = 20;
    ASSERT_EQ(CodecExifGetTag(p.r, 306, date, &size), CodecOk);
    EXPECT_STREQ(date, "2020:01:02");
    char id[33] = {};
    size = 33;
    ASSERT_EQ(CodecExifGetTag(p.r, 42016, id, &size), CodecOk);
    // All 12 spaces must survive; a blank text is neither trimmed nor treated as absent.
    EXPECT_STREQ(id, "            ");

    char comment[32] = {};
    size = sizeof comment;
    ASSERT_EQ(CodecExifGetTag(p.r, 37510, comment, &size), CodecOk);
    // Compared by the returned size because the text contains a NUL. The 8 bytes after the code
    // are "ab", NUL, "cd" and three NULs; 6 come back, so the run at the end shrinks to one.
    EXPECT_EQ(std::string(comment, size_t(size)), std::string("ab\0cd\0", 6)) << "not cut at its NUL";

    uint32_t rat[6] = {};
    size = 24;
    ASSERT_EQ(CodecExifGetTag(p.r, 2, rat, &size), CodecOk);
    // The text "48 30 15.25" becomes three rationals, the decimals turning into a denominator:
    // 15.25 is 1525/100.
    EXPECT_EQ(std::vector<uint32_t>(rat, rat + 6), (std::vector<uint32_t>{48, 1, 30, 1, 1525, 100}));
    ASSERT_EQ(CodecExifGetTag(p.r, 4, rat, &size), CodecOk);
    // rat still holds the latitude, so the reader itself must write the missing minutes and
    // seconds, as 0/1 and not 0/0.
    EXPECT_EQ(std::vector<uint32_t>(rat, rat + 6), (std::vector<uint32_t>{11, 1, 0, 1, 0, 1}));

    // The comment goes back out with its own character code.
    CodecMetadataBlock* out = nullptr;
    int32_t outSize = 0;
    ASSERT_EQ(CodecExifBuild(p.r, &out, &outSize), CodecOk);
    {
      CodecExifRecord* again = nullptr;
      CodecExifRecordCreate(&again, 1);
      // Keeps the length passed to the parser below positive; the ten bytes skipped are 2 + 2 + 6.
      ASSERT_GT(outSize, 10);
      CodecExifParse(out + 10, outSize - 10, again);  // past the marker, length and "Exif\0\0"
      char back[32] = {};
      int32_t n = sizeof back;
      EXPECT_EQ(CodecExifGetTag(again, 37510, back, &n), CodecOk);
      EXPECT_EQ(std::string(back, size_t(n)), std::string("ab\0cd\0", 6));
      CodecExifRecordDestroy(again);
    }
    // The built block belongs to the caller and goes back through the codec's own allocator.
    CodecMemFree(nullptr, out);

    // The comparison with the tool comes last, so the checks above have already run for this byte
    // order when it is not installed.
    if (!HaveExiftool()) SKIP_OR_FAIL_MISSING("exiftool is not installed");
    const std::string path = TempPath(le ? "asis-le.jpg" : "asis-be.jpg");
    WriteFile(path, Cat({Soi(), ExifApp1(block), ImageTail()}));
    const std::string json = Exiftool(path);
    // Removed before the expectations, so a failing one leaves no file behind.
    std::remove(path.c_str());
    EXPECT_EQ(JsonValue(json, "GPS:GPSVersionID"), "2 3 0");
    EXPECT_EQ(JsonValue(json, "ExifIFD:ImageUniqueID"), "            ");
    EXPECT_EQ(JsonValue(json, "IFD0:ModifyDate"), "2020:01:02");
    // 48 + 0.5 + 0.004236 degrees, which shows that the tool also accepts a position stored as
    // text.
    EXPECT_DOUBLE_EQ(std::stod(JsonValue(json, "GPS:GPSLatitude")), 48 + 30 / 60.0 + 15.25 / 3600);
    EXPECT_DOUBLE_EQ(std::stod(JsonValue(json, "GPS:GPSLongitude")), 11);
  }
}

}  // namespace
